#include "api/FileJob.h"

#include "api/PsDocumentWriter.h"
#include "api/Session.h"

namespace velpra {

OutputSinkFunction SinkOfCallback(OutputCallback callback) {
    if (callback == nullptr) {
        return {};
    }
    return [callback](const uint8_t* bytes, uint32_t length) { return callback(bytes, length); };
}

FileJob::FileJob(Session& session, const char* pdfPath, OutputCallback callback)
    : Document(session.Services(), pdfPath ? pdfPath : "", SinkOfCallback(callback)) {}

// The writer goes first: it refers to the document.
FileJob::~FileJob() { documentWriter.reset(); }

}  // namespace velpra
