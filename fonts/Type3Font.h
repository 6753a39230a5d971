#pragma once
// Type 3 fonts: every glyph is a content stream of the PDF, written as a
// PostScript Type 3 font whose glyph procedures are the translated streams.
// The font is always defined with the page that uses it.
#include <memory>
#include <string>

#include "base/Status.h"
#include "fonts/FontEncoding.h"
#include "fonts/FontResource.h"

namespace velpra {

class ResourceScope;

class Type3Font : public FontResource {
public:
    Type3Font(Document& doc, PdfObject reference, OwnedObject fontDict);
    ~Type3Font() override;

    // Glyph procedures that reach Type 3 fonts again (through their own
    // resources, forms or patterns) nest at most the document's glyph depth
    // while written.
    Status Output() override;

private:
    Status WriteFontDefinition();
    Status WriteGlyphProcs();
    // Writes the translated content of one glyph procedure.
    Status TranslateGlyph(PdfObject procedure);

    std::unique_ptr<FontEncoding> encoding_;
    bool hasResources_ = false;
    std::unique_ptr<ResourceScope> ownScope_;  // from Resources
    ResourceScope* scope_ = nullptr;  // ownScope_, or the page's scope while written
    bool active_ = false;             // being written: a second entry is a cycle
};

}  // namespace velpra
