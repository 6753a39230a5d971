#pragma once
// transitional: until every caller passes its document
// What the old forms without a document work on. The only place below the C
// interface that reaches the current session and file.
#include <memory>

#include "pdf/Document.h"

namespace velpra {

// The current file, or nullptr.
Document* CurrentFileDocument();
// The current session's services; all null without a session.
SessionServices CurrentSessionServices();

// The current file, or, while no file is open, a document over the current
// session's services alone (no file bytes, an empty cross-reference table),
// made for the life of this object. Get() is nullptr without a session.
class TransitionalDocument {
public:
    TransitionalDocument();
    TransitionalDocument(const TransitionalDocument&) = delete;
    TransitionalDocument& operator=(const TransitionalDocument&) = delete;
    ~TransitionalDocument();

    Document* Get() const { return doc_; }

private:
    std::unique_ptr<Document> own_;
    Document* doc_ = nullptr;
};

}  // namespace velpra
