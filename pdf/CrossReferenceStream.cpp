/*
 * Turns a cross-reference stream into two lists of entries, objects at a byte offset and objects
 * inside object streams, and hands back a copy of its dictionary. ReadCrossReferenceStreamInto
 * parses the object, gathers the field widths and number ranges into a layout, decodes the data
 * and passes both to ParseCrossReferenceData, which cuts it into fixed-size records. Entries are
 * appended in data order and nothing here drops duplicates, so precedence is left to whoever
 * consumes the lists.
 */
#include "pdf/CrossReferenceStream.h"

#include <algorithm>

#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectParser.h"
#include "pdf/WholeStream.h"

namespace velpra {

namespace {

// Field widths above this cannot hold a 32-bit value and mark damaged data.
constexpr uint32_t kMaxFieldWidth = 8;

bool IsXrefStream(Document& doc, PdfObject object) {
    if (!IsDirect(object, kStream)) {
        return false;
    }
    PdfObject type = DictGet(doc, StreamDict(doc, object), nm::Type);
    return IsDirect(type, kName) && static_cast<NameId>(PayloadOf(type)) == LookupOrAddName(doc, "XRef");
}

// Big-endian: the bytes 01 F4 give 1 * 256 + 244 = 500. A width of 0 gives 0, and widths up to 8
// fit the result without losing bits.
uint64_t ReadField(const uint8_t* p, uint32_t width) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

int64_t IntegerOf(PdfObject object, int64_t fallback) {
    return IsDirect(object, kInteger) ? PayloadOf(object) : fallback;
}

}  // namespace

bool IsCrossReferenceStreamAt(Document& doc, uint32_t offset) {
    if (offset == 0 || offset >= doc.fileSize) {
        return false;
    }
    OwnedObject object = ParseObjectAt(doc, offset);
    return IsXrefStream(doc, object.Get());
}

// With widths 1, 2, 1 the record 01 01 F4 00 puts generation 0 of the current number at offset
// 500. Entries appended before an early return stay in the lists.
void ParseCrossReferenceData(std::span<const uint8_t> data, const XrefStreamLayout& layout,
                             std::vector<std::pair<ObjectRef, uint32_t>>& inFile,
                             std::vector<CompressedEntry>& compressed) {
    const uint32_t* w = layout.widths;
    if (w[0] > kMaxFieldWidth || w[1] > kMaxFieldWidth || w[2] > kMaxFieldWidth) {
        return;
    }
    const uint32_t entrySize = w[0] + w[1] + w[2];
    if (entrySize == 0) {
        return;
    }
    size_t position = 0;
    for (const auto& [first, count] : layout.subsections) {
        for (uint64_t i = 0; i < count; ++i) {
            // position never passes data.size(), so the subtraction cannot wrap; this check also
            // stops a huge count from looping past the data.
            if (data.size() - position < entrySize) {
                return;  // entries beyond the decoded data are not read
            }
            const uint8_t* e = data.data() + position;
            position += entrySize;
            // Without a type field each record counts as type 1, an object in the file.
            uint64_t type = w[0] == 0 ? 1 : ReadField(e, w[0]);
            uint64_t f2 = ReadField(e + w[0], w[1]);
            uint64_t f3 = ReadField(e + w[0] + w[1], w[2]);
            // Added in 64 bits so that a range running past the 32-bit limit is noticed instead of
            // wrapping to low numbers.
            uint64_t number = uint64_t{first} + i;
            if (number > 0xFFFFFFFFull) {
                return;
            }
            // For type 1 the fields are offset and generation; for type 2 they are the object
            // stream's number and the index in it. A type 2 entry naming itself as its container
            // is dropped.
            if (type == 1 && f2 <= 0xFFFFFFFFull && f3 <= 0xFFFF) {
                inFile.push_back({ObjectRef{static_cast<uint32_t>(number), static_cast<uint16_t>(f3)},
                                  static_cast<uint32_t>(f2)});
            } else if (type == 2 && f2 <= 0xFFFFFFFFull && f3 <= 0xFFFFFFFFull && f2 != number) {
                compressed.push_back({static_cast<uint32_t>(number), static_cast<uint32_t>(f2),
                                      static_cast<uint32_t>(f3)});
            }
            // Type 0 (free) and unknown types define nothing.
        }
    }
}

OwnedObject ReadCrossReferenceStreamInto(Document& doc, uint32_t offset,
                                         std::vector<std::pair<ObjectRef, uint32_t>>& inFile,
                                         std::vector<CompressedEntry>& compressed) {
    if (offset == 0 || offset >= doc.fileSize) {
        return {};
    }
    OwnedObject stream = ParseObjectAt(doc, offset);
    if (!IsXrefStream(doc, stream.Get())) {
        return {};
    }
    PdfObject dict = StreamDict(doc, stream.Get());
    XrefStreamLayout layout;
    PdfObject widths = DictGet(doc, dict, LookupOrAddName(doc, "W"));
    for (uint32_t i = 0; i < 3; ++i) {
        int64_t width = IntegerOf(ArrayAt(doc, widths, i), 0);
        // A negative width becomes 9, which makes ParseCrossReferenceData reject the whole table;
        // the cap of 64 is also over its limit and keeps the sum of widths small.
        layout.widths[i] = width < 0 ? kMaxFieldWidth + 1 : static_cast<uint32_t>(std::min<int64_t>(width, 64));
    }
    int64_t size = IntegerOf(DictGet(doc, dict, nm::Size), 0);
    PdfObject index = DictGet(doc, dict, LookupOrAddName(doc, "Index"));
    // Index [0 3 10 2] covers objects 0 to 2 and 10 to 11. An odd last number is ignored. Size is
    // used only when Index is not an array, as a single range from 0.
    if (IsDirect(index, kArray)) {
        for (uint32_t i = 0; i + 1 < ArrayCount(doc, index); i += 2) {
            int64_t firstNumber = IntegerOf(ArrayAt(doc, index, i), -1);
            int64_t count = IntegerOf(ArrayAt(doc, index, i + 1), -1);
            if (firstNumber >= 0 && count > 0) {
                layout.subsections.push_back({static_cast<uint32_t>(firstNumber), static_cast<uint32_t>(count)});
            }
        }
    } else if (size > 0) {
        layout.subsections.push_back({0, static_cast<uint32_t>(size)});
    }

    // The table itself is never encrypted.
    std::vector<uint8_t> data;
    // If decoding fails no entries are added, yet the dictionary is still returned, so a non-null
    // result does not mean entries were read.
    if (DecodeStreamUnencrypted(doc, stream.Get(), data) == 0) {
        ParseCrossReferenceData(data, layout, inFile, compressed);
    }
    return DeepCopy(doc, dict);
}

}  // namespace velpra
