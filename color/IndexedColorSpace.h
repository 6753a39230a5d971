#pragma once
// An Indexed colour space: a base space and a lookup table of hival + 1
// colours.
#include <vector>

#include "base/Status.h"
#include "color/NestedColorSpace.h"

namespace velpra {

class IndexedColorSpace : public ColorSpaceResource {
public:
    // object: the array [/Indexed base hival lookup].
    IndexedColorSpace(Document& doc, PdfObject naming, OwnedObject object);
    Status Output(const std::string& prefix) override;

    // The highest index written: hival clamped to 0..255 (-1 when hival is
    // not an integer or is negative).
    int32_t HighIndex() const;

private:
    // The lookup table's bytes, cut or padded with zeros to exactly
    // (hival + 1) x base components; -4095 when it is no string or stream.
    Status ReadLookup(std::vector<uint8_t>& table, size_t expected) const;

    NestedColorSpace base_;
};

}  // namespace velpra
