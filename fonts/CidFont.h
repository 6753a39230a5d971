#pragma once
// The descendant of a Type 0 font: a CIDFont keyed by CFF (CIDFontType0) or
// TrueType (CIDFontType2) glyph programs, embedded or left to the printer.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Status.h"
#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// The advance widths of W and DW, in thousandths of the em.
struct CidWidths {
    struct Range {
        uint16_t low = 0;
        uint16_t high = 0;
        float width = 0;
    };
    float defaultWidth = 1000;
    std::vector<std::pair<uint16_t, float>> singles;  // by CID, each once
    std::vector<Range> ranges;                        // in the order given
    // The width of each CID below count (at most 65536): its single entry,
    // else the first range holding it, else the default.
    std::vector<float> WidthsBelow(uint32_t count) const;
};

class CidFont {
public:
    CidFont(const CidFont&) = delete;
    CidFont& operator=(const CidFont&) = delete;
    virtual ~CidFont();

    // Writes the descendant's program when it is embedded.
    virtual Status Output() = 0;
    // The real number the TZzero line carries for this descendant.
    virtual float ExtraValue() const { return 0; }

    uint32_t CidKind() const { return cidKind_; }
    PdfObject Reference() const { return reference_; }
    PdfObject Dict() const { return dict_.Get(); }
    // The font's name without the slash.
    const std::string& FontName() const { return fontName_; }
    const std::string& Registry() const { return registry_; }
    const std::string& Ordering() const { return ordering_; }
    // "Serif", "SansSerif" or empty.
    const std::string& SubstituteFamily() const { return substituteFamily_; }
    bool Embedded() const { return embedded_; }
    // Glyph-space units per thousandth of the em, known once Output has
    // read the embedded program (1 before and for other programs).
    float GlyphScale() const { return glyphScale_; }
    // CID -> Unicode from the composite font's ToUnicode (see
    // ReadCidUnicodes); the evidence for programs whose glyphs are not
    // indexed by CID.
    void SetCidUnicodes(std::vector<uint32_t> unicodes) { cidUnicodes_ = std::move(unicodes); }

    // A CDevProc that gives each CID the advance width of W and DW and,
    // with vertical, the vertical metrics of DW2 and W2 (advance and
    // position vector). scale: glyph-space units per thousandth of the em.
    std::string MetricsProc(float scale, bool vertical) const;
    // The procedure alone ("[...] cvx").
    std::string MetricsBody(float scale, bool vertical) const;
    CidWidths ReadWidths() const;
    // Stack w0x ... vy cid to w0x' ... vy cid: the width of W and DW.
    std::string HorizontalMetricsBody(float scale) const;
    // Stack w0x ... vy cid to w0x ... vy': the vertical metrics.
    std::string VerticalMetricsBody(float scale) const;

protected:
    // reference: the descendant's reference, or null for a direct one;
    // holder: the object holding dict (its strings are decrypted as it is read).
    CidFont(Document& doc, uint32_t cidKind, PdfObject reference, OwnedObject dict, PdfObject holder,
            NameId programKey);

    // The decoded CIDToGIDMap stream; empty without one (a name such as
    // Identity, or no entry). 0 or the decode error.
    Status ReadCidToGidMap(std::vector<uint8_t>& bytes) const;
    // Whether the dictionary says in so many words that CIDs are glyph
    // indexes (CIDToGIDMap /Identity): ToUnicode is then no evidence.
    bool NamesIdentityMap() const;

    Document& doc_;
    uint32_t cidKind_ = 0;
    PdfObject reference_;
    OwnedObject dict_;
    std::string fontName_;
    std::string registry_;
    std::string ordering_;
    std::string substituteFamily_;
    bool embedded_ = false;
    // Glyph-space units per thousandth of the em of the embedded program.
    float glyphScale_ = 1;
    PdfObject fontFile_;
    std::vector<uint32_t> cidUnicodes_;
};

// CIDFontType0: the CFF program becomes a font set (which names the font).
class CidType0Font : public CidFont {
public:
    CidType0Font(Document& doc, PdfObject reference, OwnedObject dict, PdfObject holder);
    Status Output() override;
};

// The descendant that element (of DescendantFonts) designates, or null.
// holder: the object holding the element (decrypts direct dictionaries).
std::unique_ptr<CidFont> CreateCidFont(Document& doc, PdfObject element, PdfObject holder);

// Text of a name in raw form (blanks as "$"), at most limit characters.
std::string RawNameText(const Document& doc, NameId id, size_t limit);

}  // namespace velpra
