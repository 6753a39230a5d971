#pragma once
// Translates content streams (of a page, form, tiling pattern or Type 3
// glyph) into PostScript for the prolog to execute.
#include <cstdint>

#include "pdf/PdfObject.h"

namespace velpra {

class ResourceScope;

class ContentTranslator {
public:
    // scope: borrowed, may be null. contents: a reference, a stream or an
    // array of references (borrowed; what is kept is resolved or copied).
    ContentTranslator(ResourceScope* scope, ObjectRef owner, PdfObject contents, uint32_t contentContext);
    ContentTranslator(const ContentTranslator&) = delete;
    ContentTranslator& operator=(const ContentTranslator&) = delete;
    virtual ~ContentTranslator();

    int32_t Translate();
};

}  // namespace velpra
