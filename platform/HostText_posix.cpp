/*
 * Copies the bytes up to the NUL unchanged, without checking that they are UTF-8.
 */
#include "platform/HostText.h"

namespace velpra {

std::string HostTextToUtf8(const char* text) { return text; }

}  // namespace velpra
