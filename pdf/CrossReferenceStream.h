#pragma once
// Cross-reference streams: the compact binary form of the table (PDF 1.5).
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

struct CompressedEntry {
    uint32_t number, stream, index;
};

// Whether the object at offset is a stream whose Type is XRef.
bool IsCrossReferenceStreamAt(Document& doc, uint32_t offset);

// Reads the cross-reference stream at offset: appends its entries (in file
// and compressed) and returns its dictionary, or null.
template <typename InFile, typename Compressed>
OwnedObject ReadCrossReferenceStream(Document& doc, uint32_t offset, InFile& inFile,
                                     Compressed& compressed);

// The entries of decoded cross-reference data, given the W widths and the
// Index pairs; bounded by the data. Exposed for tests.
struct XrefStreamLayout {
    uint32_t widths[3] = {0, 0, 0};
    std::vector<std::pair<uint32_t, uint32_t>> subsections;  // (first, count)
};
void ParseCrossReferenceData(std::span<const uint8_t> data, const XrefStreamLayout& layout,
                             std::vector<std::pair<ObjectRef, uint32_t>>& inFile,
                             std::vector<CompressedEntry>& compressed);

OwnedObject ReadCrossReferenceStreamInto(Document& doc, uint32_t offset,
                                         std::vector<std::pair<ObjectRef, uint32_t>>& inFile,
                                         std::vector<CompressedEntry>& compressed);

template <typename InFile, typename Compressed>
OwnedObject ReadCrossReferenceStream(Document& doc, uint32_t offset, InFile& inFile,
                                     Compressed& compressed) {
    std::vector<CompressedEntry> found;
    OwnedObject dict = ReadCrossReferenceStreamInto(doc, offset, inFile, found);
    for (const CompressedEntry& e : found) {
        compressed.push_back({e.number, e.stream, e.index});
    }
    return dict;
}

}  // namespace velpra
