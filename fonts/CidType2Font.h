#pragma once
// CIDFontType2: an embedded TrueType program written as a CIDFont of
// FontType 42, whose CIDMap maps each CID to a glyph.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/Status.h"
#include "fonts/CidFont.h"
#include "fonts/IdentityCMap.h"

namespace velpra {

class CidType2Font : public CidFont {
public:
    CidType2Font(Document& doc, PdfObject reference, OwnedObject dict, PdfObject holder);
    Status Output() override;

    // The CMap for Identity-H / Identity-V over the glyph table of the last
    // Output (code 0 only before it).
    Status WriteGeneratedCMap(uint32_t wMode);

    // "CMap-D<number>" or "CMap-D<number>-<generation>".
    const std::string& CMapName() const { return cmapName_; }
    const std::vector<GidEntry>& GidTable() const { return gidTable_; }
    int32_t CidCount() const { return static_cast<int32_t>(gidTable_.size()); }

private:
    Status WriteCidFontResource(std::span<const uint8_t> program, const class TrueTypeParser& parser);

    std::vector<GidEntry> gidTable_;
    int32_t gdBytes_ = 2;
    std::array<int16_t, 4> bbox_{};
    std::string cmapName_;
};

}  // namespace velpra
