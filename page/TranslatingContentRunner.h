#pragma once
// The content runner of a document: content held by resources is translated
// like a page's.
#include "resources/ContentRunner.h"

namespace velpra {

class Document;

class TranslatingContentRunner : public ContentRunner {
public:
    explicit TranslatingContentRunner(Document& doc) : doc_(doc) {}

    std::unique_ptr<ContentProgram> Make(ResourceScope* scope, ObjectRef owner, PdfObject contents,
                                         uint32_t contentContext) override;

private:
    Document& doc_;
};

}  // namespace velpra
