/*
 * Constructor and destructor stand here because unique_ptr needs FileJob complete.
 */
#include "api/Session.h"

#include "api/FileJob.h"

namespace velpra {

Session::Session() = default;

Session::~Session() = default;

}  // namespace velpra
