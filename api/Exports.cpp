// The eight exported functions. Each body catches everything: no exception
// crosses into the host; running out of memory becomes -4088 (or -1 where
// the interface says so).
#include <new>

#include "api/FileJob.h"
#include "api/PsDocumentWriter.h"
#include "api/Session.h"
#include "pdf/PdfOpener.h"
#include "velpra.h"

using namespace velpra;

namespace {

// Closes the open file of session: trailer only when writeTrailer.
void EndFile(Session& session, bool writeTrailer) {
    FileJob* file = session.fileJob.get();
    if (file == nullptr) {
        return;
    }
    if (file->documentWriter) {
        if (writeTrailer) {
            file->documentWriter->End();
        }
        file->documentWriter.reset();
    }
    ClosePdfFile(*file);
    session.fileJob.reset();
}

void EndSession() {
    Session* session = CurrentSession();
    if (session == nullptr) {
        return;
    }
    EndFile(*session, false);
    session->nameTable.Clear();
    session->objectPool.FreeAll();
    session->codecLibrary.Unload();
    SetCurrentSession(nullptr);
    delete session;
}

int32_t FailureCode(bool memory) {
    if (memory) {
        RecordError(kErrMemory, MakeNull());
        return kErrMemory;
    }
    RecordError(kErrApplication, MakeNull());
    return kErrApplication;
}

}  // namespace

extern "C" {

VELPRA_API int32_t VELJOB_Begin(const char* moduleDirectory) {
    try {
        // A second Begin ends the running session cleanly first.
        EndSession();
        Session* session = new (std::nothrow) Session();
        if (session == nullptr) {
            return -1;
        }
        SetCurrentSession(session);
        int32_t result = session->codecLibrary.Load(moduleDirectory ? moduleDirectory : "");
        if (result != 0) {
            return result;
        }
        session->nameTable.Build();
        return 0;
    } catch (const std::bad_alloc&) {
        return CurrentSession() ? FailureCode(true) : -1;
    } catch (...) {
        return CurrentSession() ? FailureCode(false) : -1;
    }
}

VELPRA_API void VELJOB_End(void) {
    try {
        EndSession();
    } catch (...) {
        SetCurrentSession(nullptr);
    }
}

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
    try {
        // A second open completes the previous document first.
        EndFile(*session, true);
        FileJob* file = new (std::nothrow) FileJob(*session, pdfPath, callback);
        if (file == nullptr) {
            return -1;
        }
        session->fileJob.reset(file);
        int32_t result = OpenPdfFile(*file, password);
        if (result != 0) {
            EndFile(*session, false);
            return result;
        }
        file->documentWriter = std::make_unique<PsDocumentWriter>(*file);
        return file->documentWriter->Begin();
    } catch (const std::bad_alloc&) {
        return FailureCode(true);
    } catch (...) {
        return FailureCode(false);
    }
}

VELPRA_API uint32_t VELPRA_GetTotalPages(void) {
    FileJob* file = CurrentFile();
    if (file == nullptr || !file->documentWriter) {
        return 0;
    }
    return file->documentWriter->PageCount();
}

VELPRA_API int32_t VELPRA_OutputGlobalResources(void) {
    FileJob* file = CurrentFile();
    if (file == nullptr || !file->documentWriter) {
        return 0;
    }
    try {
        return file->documentWriter->OutputGlobalResources();
    } catch (const std::bad_alloc&) {
        return FailureCode(true);
    } catch (...) {
        return FailureCode(false);
    }
}

VELPRA_API int32_t VELPRA_OutputOnePage(uint32_t pageNumber) {
    FileJob* file = CurrentFile();
    if (file == nullptr || !file->documentWriter) {
        return 0;
    }
    try {
        return file->documentWriter->OutputPage(pageNumber);
    } catch (const std::bad_alloc&) {
        return FailureCode(true);
    } catch (...) {
        return FailureCode(false);
    }
}

VELPRA_API void VELPRA_OneFileEnd(void) {
    Session* session = CurrentSession();
    if (session == nullptr) {
        return;
    }
    try {
        EndFile(*session, true);
    } catch (...) {
        session->fileJob.reset();
    }
}

}  // extern "C"
