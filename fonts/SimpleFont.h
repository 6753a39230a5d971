#pragma once
// What Type 1, MMType1 and TrueType fonts share: the BaseFont name, the
// Encoding, the embedded program and the TZ line that re-encodes the font
// under its resource name.
#include <memory>
#include <span>
#include <string>

#include "base/Status.h"
#include "fonts/FontEncoding.h"
#include "fonts/FontResource.h"

namespace velpra {

// Which descriptor entry holds the program.
enum FontFileKind : uint32_t {
    kNoFontFile = 0,
    kType1FontFile = 1,     // FontFile
    kTrueTypeFontFile = 2,  // FontFile2
    kCompactFontFile = 3,   // FontFile3: CFF, or an OpenType container
};

class SimpleFont : public FontResource {
public:
    Status Output() override;

    bool Embedded() const { return fontFileKind_ != kNoFontFile; }
    uint32_t FontFileKind() const { return fontFileKind_; }
    const FontEncoding* Encoding() const { return encoding_.get(); }

    // The TZ call for this font; selfEncoded: the written program's own
    // Encoding already maps the PDF's codes.
    std::string TzLine(bool selfEncoded) const;
    // The TW call that gives the font the document's advance widths where
    // its own differ; empty without a Widths array.
    std::string WidthsLine() const;

protected:
    // programKeys: the descriptor entries this class takes, in preference order.
    SimpleFont(Document& doc, PdfObject reference, uint32_t kind, OwnedObject fontDict,
               std::span<const NameId> programKeys);

private:
    Status WriteType1Program();
    Status WriteCompactProgram(bool* selfEncoded);
    Status WriteTrueTypeProgram(std::span<const uint8_t> program);

    std::unique_ptr<FontEncoding> encoding_;
    uint32_t fontFileKind_ = kNoFontFile;
    PdfObject fontFile_;
    bool symbolic_ = false;
    int32_t firstChar_ = 0;
    int32_t lastChar_ = 255;
    float missingWidth_ = 0;  // the descriptor's MissingWidth
};

}  // namespace velpra
