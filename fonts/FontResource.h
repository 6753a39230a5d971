#pragma once
// The abstract font resource: what the registry and the text operators need
// of every font kind.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Status.h"
#include "pdf/PdfObject.h"
#include "resources/Resource.h"

namespace velpra {

class Document;

// Font kinds, one bit each.
enum FontKind : uint32_t {
    kType1FontKind = 1,
    kType3FontKind = 4,
    kTrueTypeFontKind = 8,
    kType0FontKind = 16,
};

class FontResource : public Resource {
public:
    FontResource(Document& doc, PdfObject reference);
    // fontDict: the resolved font dictionary.
    FontResource(Document& doc, PdfObject reference, uint32_t kind, OwnedObject fontDict);
    ~FontResource() override;

    // The definition (Output), the operand text (FontOperandName) and
    // sharing (IsShareable).
    Status WriteDefinition(uint32_t contentContext) override;
    void AppendOperandText(std::string& out, OperandInfo* info) const override;
    bool ShareAcrossPages() const override;

    // Writes the font's complete definition.
    virtual Status Output() = 0;
    // May be defined once for the whole document (every kind but Type 3).
    virtual bool IsShareable() const { return kind_ != kType3FontKind; }
    virtual void ResourceName(std::string& out) const { AppendResourceName(out, reference_); }
    // The resource name and a blank.
    virtual void FontOperandName(std::string& out) const {
        ResourceName(out);
        out += ' ';
    }
    Document& Doc() const { return doc_; }
    PdfObject Reference() const { return reference_; }
    uint32_t Kind() const { return kind_; }
    PdfObject FontDict() const { return fontDict_.Get(); }
    // The PostScript font name (without slash): the BaseFont, or the name the
    // embedded program defines once it has been written.
    const std::string& FontName() const { return fontName_; }
    void SetFontName(std::string name) { fontName_ = std::move(name); }

protected:
    Document& doc_;
    PdfObject reference_;
    uint32_t kind_ = 0;
    OwnedObject fontDict_;
    std::string fontName_;
};

// The font object for the font dictionary reference designates, or null.
std::unique_ptr<FontResource> CreateFont(Document& doc, PdfObject reference);
// The font object for a font dictionary given directly (borrowed, copied),
// named after key as a referenced one is after its reference.
std::unique_ptr<FontResource> CreateDirectFont(Document& doc, PdfObject key, PdfObject dict);

}  // namespace velpra
