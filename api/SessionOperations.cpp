/*
 * Runs a session from loading the codec module to unloading it, with the open file held in
 * session.fileJob between calls. StartSession comes first, OpenSessionFile builds the FileJob and
 * its writer, and the write functions go through that writer. Failed opens, reopening and
 * StopSession all end in CloseSessionFile, so teardown has a single order. SessionCall marks the
 * session busy while a host call runs.
 */
#include "api/SessionOperations.h"

#include <new>

#include "api/FileJob.h"
#include "api/PsDocumentWriter.h"
#include "api/Session.h"
#include "pdf/PdfOpener.h"

namespace velpra {

Status StartSession(Session& session, const std::string& directory) {
    int32_t result = session.codecLibrary.Load(directory, session.errorInfo);
    if (result != 0) {
        return result;
    }
    // Optional: without it transparency is painted opaque.
    (void)session.flattenLibrary.Load(directory);
    session.nameTable.Build();
    return 0;
}

// Does nothing when no file is open, so it can be called again. The writer was built on *file, so
// it is destroyed before the PDF file is closed and the job freed.
void CloseSessionFile(Session& session, bool writeTrailer) {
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

Status OpenSessionFile(Session& session, const char* path, OutputSinkFunction output,
                       const FileOpenSettings& settings) {
    // A second open completes the previous document first.
    CloseSessionFile(session, true);
    FileJob* file = new (std::nothrow) FileJob(session, path, nullptr);
    if (file == nullptr) {
        return -1;
    }
    file->output = std::move(output);
    // The session owns the job before the PDF is opened, so a failure below can be undone by
    // CloseSessionFile, which skips the writer if there is none yet.
    session.fileJob.reset(file);
    file->tolerant = settings.tolerant;
    file->flatten = settings.flatten;
    file->flattenDpi = settings.flattenDpi;
    // Only 2 is kept as given; any other value, such as 1 or 4, becomes 3.
    file->languageLevel = settings.languageLevel == 2 ? 2 : 3;
    int32_t result = OpenPdfFile(*file, settings.password);
    if (result != 0) {
        CloseSessionFile(session, false);
        return result;
    }
    file->documentWriter = std::make_unique<PsDocumentWriter>(*file, settings.frame);
    // A document whose header did not go out whole cannot become a valid
    // job: it is closed, and later calls find no file to write to.
    result = file->documentWriter->Begin();
    if (result != 0) {
        CloseSessionFile(session, false);
    }
    return result;
}

uint32_t SessionPageCount(const Session& session) {
    const FileJob* file = session.fileJob.get();
    return file != nullptr && file->documentWriter ? file->documentWriter->PageCount() : 0;
}

Status WriteSessionGlobalResources(Session& session) {
    FileJob* file = session.fileJob.get();
    return file != nullptr && file->documentWriter ? file->documentWriter->OutputGlobalResources() : Status(0);
}

// With no file open this writes nothing and returns 0.
Status WriteSessionPage(Session& session, uint32_t pageNumber) {
    FileJob* file = session.fileJob.get();
    return file != nullptr && file->documentWriter ? file->documentWriter->OutputPage(pageNumber) : Status(0);
}

void StopSession(Session& session) {
    // The file goes first, while the names, pooled objects and codec functions it was opened with
    // still exist.
    CloseSessionFile(session, false);
    session.nameTable.Clear();
    session.objectPool.FreeAll();
    session.codecLibrary.Unload();
    session.flattenLibrary.Unload();
}

// A nested call finds busy set and keeps a null session_, so its destructor leaves the flag to the
// outer call.
SessionCall::SessionCall(Session& session) : session_(session.busy ? nullptr : &session) {
    if (session_ != nullptr) session_->busy = true;
}

SessionCall::~SessionCall() {
    if (session_ != nullptr) session_->busy = false;
}

Status RecordEscapedFailure(Session& session, bool memory) {
    const int32_t code = memory ? kErrMemory : kErrApplication;
    if (FileJob* file = session.fileJob.get()) {
        RecordError(*file, code, MakeNull());
    } else {
        session.errorInfo.Record(code);
    }
    return code;
}

}  // namespace velpra
