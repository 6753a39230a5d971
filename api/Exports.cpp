// The eight exported functions: a thin shim that keeps the one current
// session of the C interface and runs the session's steps on it. Each body
// catches everything: no exception crosses into the host; running out of
// memory becomes -4088 (or -1 where the interface says so).
#include <new>

#include "api/CurrentSession.h"
#include "api/FileJob.h"
#include "api/Session.h"
#include "api/SessionOperations.h"
#include "platform/HostText.h"
#include "velpra.h"

using namespace velpra;

namespace velpra {

namespace {
// Owned here: VELJOB_Begin creates the session and EndCurrentSession deletes it.
Session* gCurrentSession = nullptr;
}  // namespace

Session* CurrentSession() { return gCurrentSession; }

void SetCurrentSession(Session* session) { gCurrentSession = session; }

}  // namespace velpra

namespace {

void EndCurrentSession() {
    Session* session = CurrentSession();
    if (session == nullptr) {
        return;
    }
    // The session is stopped while it is still current, so that code run by the stop can find it
    // through CurrentSession. The pointer is cleared before the delete, so nothing can reach a
    // session that is being destroyed.
    StopSession(*session);
    SetCurrentSession(nullptr);
    delete session;
}

}  // namespace

extern "C" {

VELPRA_API int32_t VELJOB_Begin(const char* moduleDirectory) {
    // A busy session is left alone, since going on would delete it under the call that is using
    // it.
    if (CurrentSession() != nullptr && CurrentSession()->busy) {
        return -1;
    }
    try {
        // A second Begin ends the running session cleanly first.
        EndCurrentSession();
        Session* session = new (std::nothrow) Session();
        if (session == nullptr) {
            return -1;
        }
        // Made current before it is started, so that RecordError and the handlers below have a
        // session to record in. It stays current when the start fails, which lets the host read
        // the reason with VELJOB_GetErrInfo.
        SetCurrentSession(session);
        return StartSession(*session, moduleDirectory ? HostTextToUtf8(moduleDirectory) : std::string());
    } catch (const std::bad_alloc&) {
        // When Session's own constructor throws, no session is current and there is nowhere to
        // record, hence the plain -1.
        return CurrentSession() ? RecordEscapedFailure(*CurrentSession(), true) : Status(-1);
    } catch (...) {
        return CurrentSession() ? RecordEscapedFailure(*CurrentSession(), false) : Status(-1);
    }
}

VELPRA_API void VELJOB_End(void) {
    // An End refused here reports nothing; the session stays current and has to be ended by a
    // later call.
    if (CurrentSession() != nullptr && CurrentSession()->busy) {
        return;
    }
    try {
        EndCurrentSession();
    } catch (...) {
        SetCurrentSession(nullptr);
    }
}

// Any of the out pointers may be null. The message and excerpt handed out point into the session's
// own record, so the host must copy them before that record changes or the session ends. Without a
// session the result is 0 and the outputs are left untouched.
VELPRA_API int32_t VELJOB_GetErrInfo(const char** message, uint32_t* fileOffset,
                                     const uint8_t** excerpt, uint32_t* excerptLength) {
    Session* session = CurrentSession();
    if (session == nullptr) {
        return 0;
    }
    const ErrorInfo& info = session->errorInfo;
    if (message) {
        *message = info.message.c_str();
    }
    if (fileOffset) {
        *fileOffset = info.fileOffset;
    }
    if (excerpt) {
        *excerpt = info.excerpt;
    }
    if (excerptLength) {
        *excerptLength = info.excerptLength;
    }
    return info.code;
}

VELPRA_API int32_t VELPRA_OneFileBegin(const char* pdfPath, OutputCallback callback,
                                       const PasswordRecord* password) {
    Session* session = CurrentSession();
    if (session == nullptr) {
        return -1;
    }
    SessionCall call(*session);
    if (!call.Entered()) {
        return -1;
    }
    try {
        FileOpenSettings settings;
        if (password != nullptr) {
            // The count comes from the host, so it is cut to the size of the array to keep the
            // read inside the record.
            settings.password = {password->bytes, std::min<size_t>(password->count, sizeof password->bytes)};
        }
        // The converted path is a temporary that lives until the whole call returns, so its c_str
        // stays valid throughout OpenSessionFile. A null path is passed on as null.
        return OpenSessionFile(*session, pdfPath ? HostTextToUtf8(pdfPath).c_str() : nullptr,
                               SinkOfCallback(callback), settings);
    } catch (const std::bad_alloc&) {
        return RecordEscapedFailure(*session, true);
    } catch (...) {
        return RecordEscapedFailure(*session, false);
    }
}

VELPRA_API uint32_t VELPRA_GetTotalPages(void) {
    Session* session = CurrentSession();
    // No SessionCall is made here, so a busy session does not refuse the question.
    return session ? SessionPageCount(*session) : 0;
}

VELPRA_API int32_t VELPRA_OutputGlobalResources(void) {
    Session* session = CurrentSession();
    // Without a session the two output functions return 0, where VELPRA_OneFileBegin returns -1.
    if (session == nullptr) {
        return 0;
    }
    SessionCall call(*session);
    if (!call.Entered()) {
        return -1;
    }
    try {
        return WriteSessionGlobalResources(*session);
    } catch (const std::bad_alloc&) {
        return RecordEscapedFailure(*session, true);
    } catch (...) {
        return RecordEscapedFailure(*session, false);
    }
}

VELPRA_API int32_t VELPRA_OutputOnePage(uint32_t pageNumber) {
    Session* session = CurrentSession();
    if (session == nullptr) {
        return 0;
    }
    SessionCall call(*session);
    if (!call.Entered()) {
        return -1;
    }
    try {
        return WriteSessionPage(*session, pageNumber);
    } catch (const std::bad_alloc&) {
        return RecordEscapedFailure(*session, true);
    } catch (...) {
        return RecordEscapedFailure(*session, false);
    }
}

VELPRA_API void VELPRA_OneFileEnd(void) {
    Session* session = CurrentSession();
    if (session == nullptr) {
        return;
    }
    SessionCall call(*session);
    if (!call.Entered()) {
        return;
    }
    try {
        CloseSessionFile(*session, true);
    } catch (...) {
        // There is no result to carry a failure, so the file job is dropped and the session is
        // left without an open file.
        session->fileJob.reset();
    }
}

}  // extern "C"
