#include "api/Session.h"

#include "api/FileJob.h"

namespace velpra {

namespace {
Session* gCurrentSession = nullptr;
}  // namespace

Session::Session() = default;

Session::~Session() = default;

Session* CurrentSession() { return gCurrentSession; }

void SetCurrentSession(Session* session) { gCurrentSession = session; }

FileJob* CurrentFile() {
    return gCurrentSession ? gCurrentSession->fileJob.get() : nullptr;
}

}  // namespace velpra
