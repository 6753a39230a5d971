#include "pdf/TransitionalDocument.h"

#include "codec/CodecLibrary.h"
// transitional: until every caller passes its document
#include "api/FileJob.h"
#include "api/Session.h"

namespace velpra {

Document* CurrentFileDocument() { return CurrentFile(); }

SessionServices CurrentSessionServices() {
    Session* session = CurrentSession();
    return session != nullptr ? session->Services() : SessionServices{};
}

TransitionalDocument::TransitionalDocument() {
    if (FileJob* file = CurrentFile()) {
        doc_ = file;
    } else if (Session* session = CurrentSession()) {
        own_ = std::make_unique<Document>(session->Services(), std::string(), OutputSinkFunction());
        doc_ = own_.get();
    }
}

TransitionalDocument::~TransitionalDocument() = default;

// transitional: until every caller passes its error record. The codec
// module's loading on the current session's record.
int32_t CodecLibrary::Load(const std::string& directory) {
    if (Session* session = CurrentSession()) {
        return Load(directory, session->errorInfo);
    }
    ErrorInfo unrecorded;
    return Load(directory, unrecorded);
}

}  // namespace velpra
