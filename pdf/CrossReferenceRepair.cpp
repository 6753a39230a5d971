#include "pdf/CrossReferenceRepair.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectParser.h"
#include "pdf/Tokenizer.h"
#include "pdf/WholeStream.h"

namespace velpra {

namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsWhite(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool IsDelimiter(uint8_t c) {
    return std::strchr("()<>[]{}/%", c) != nullptr && c != 0;
}

struct Found {
    uint32_t offset;
    uint16_t generation;
};

// Reads the decimal digits that end just before end (exclusive); returns the
// position of the first digit, or end when there are none.
uint32_t DigitsBefore(const uint8_t* data, uint32_t end, uint64_t& value) {
    uint32_t start = end;
    while (start > 0 && end - start < 10 && IsDigit(data[start - 1])) --start;
    value = 0;
    for (uint32_t i = start; i < end; ++i) value = value * 10 + (data[i] - '0');
    return start;
}

// Every "n g obj" header of the file, the last one of a number winning.
std::unordered_map<uint32_t, Found> ScanObjectHeaders(const uint8_t* data, uint32_t size) {
    std::unordered_map<uint32_t, Found> found;
    for (uint32_t i = 4; i + 3 <= size; ++i) {
        if (data[i] != 'o' || data[i + 1] != 'b' || data[i + 2] != 'j') continue;
        if (i + 3 < size && !IsWhite(data[i + 3]) && !IsDelimiter(data[i + 3])) continue;
        uint32_t p = i;
        if (p == 0 || !IsWhite(data[p - 1])) continue;
        while (p > 0 && IsWhite(data[p - 1])) --p;
        uint64_t generation = 0, number = 0;
        uint32_t genStart = DigitsBefore(data, p, generation);
        if (genStart == p || genStart == 0 || !IsWhite(data[genStart - 1])) continue;
        p = genStart;
        while (p > 0 && IsWhite(data[p - 1])) --p;
        uint32_t numStart = DigitsBefore(data, p, number);
        if (numStart == p) continue;
        if (numStart > 0 && !IsWhite(data[numStart - 1]) && !IsDelimiter(data[numStart - 1])) continue;
        if (number == 0 || number > 0xFFFFFFFFull || generation > 0xFFFF) continue;
        found[static_cast<uint32_t>(number)] = Found{numStart, static_cast<uint16_t>(generation)};
    }
    return found;
}

bool HasName(const Document& doc, PdfObject dict, NameId key, NameId value) {
    PdfObject v = DictGet(doc, dict, key);
    return IsDirect(v, kName) && static_cast<NameId>(PayloadOf(v)) == value;
}

// Adds the objects of an object stream, from its header, as compressed entries.
void AddObjectStreamEntries(Document& doc, uint32_t streamNumber, PdfObject stream) {
    PdfObject dict = StreamDict(doc, stream);
    PdfObject first = DictGet(doc, dict, LookupOrAddName(doc, "First"));
    if (!IsDirect(first, kInteger) || PayloadOf(first) <= 0) return;
    std::vector<uint8_t> data;
    if (DecodeStreamOf(doc, ObjectRef{streamNumber, 0}, stream, data) != 0) return;
    uint32_t headerEnd = static_cast<uint32_t>(std::min<size_t>(data.size(), static_cast<size_t>(PayloadOf(first))));
    const uint8_t* p = data.data();
    uint32_t left = headerEnd;
    std::vector<int32_t> numbers;
    while (left > 0) {
        PdfObject token;
        uint32_t used = 0;
        uint32_t flags = Scan(doc, p, left, &token, &used);
        used = std::min(used, left);
        p += used;
        left -= used;
        if ((flags & kScanError) == kScanError) break;
        if (flags & kScanToken) {
            if (!IsDirect(token, kInteger)) {
                Release(doc, token);
                break;
            }
            numbers.push_back(PayloadOf(token));
        }
        if ((flags & kScanEnd) || used == 0) break;
    }
    for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
        if (numbers[i] > 0 && static_cast<uint32_t>(numbers[i]) != streamNumber) {
            doc.xref.AddCompressed(static_cast<uint32_t>(numbers[i]), streamNumber, static_cast<uint32_t>(i / 2));
        }
    }
}

}  // namespace

OwnedObject RebuildCrossReference(Document& doc) {
    const uint8_t* data = doc.view;
    const uint32_t size = doc.fileSize;
    std::unordered_map<uint32_t, Found> found = ScanObjectHeaders(data, size);
    uint32_t maxNumber = 0;
    for (const auto& [number, where] : found) maxNumber = std::max(maxNumber, number);
    doc.xref.Reset(maxNumber, size / 8 + 64);
    for (const auto& [number, where] : found) {
        doc.xref.Add(ObjectRef{number, where.generation}, where.offset);
    }

    // Objects in object streams, and the trailer values of xref streams.
    OwnedObject trailer;
    ObjectRef catalog;
    const NameId objStm = LookupOrAddName(doc, "ObjStm"), xrefType = LookupOrAddName(doc, "XRef");
    std::vector<std::pair<uint32_t, Found>> ordered(found.begin(), found.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second.offset < b.second.offset; });
    for (const auto& [number, where] : ordered) {
        OwnedObject object = ParseObjectAt(doc, where.offset);
        if (object.Is(kStream)) {
            PdfObject dict = StreamDict(doc, object.Get());
            if (HasName(doc, dict, nm::Type, objStm)) {
                AddObjectStreamEntries(doc, number, object.Get());
            } else if (HasName(doc, dict, nm::Type, xrefType) && DictHas(doc, dict, nm::Root)) {
                trailer = DeepCopy(doc, dict);
            }
        } else if (object.Is(kDictionary) && HasName(doc, object.Get(), nm::Type, nm::Catalog) &&
                   catalog.number == 0) {
            catalog = ObjectRef{number, where.generation};
        }
    }

    // The last classic trailer with a Root wins over the streams.
    for (uint32_t at = size; at >= 7;) {
        const uint8_t* hit = nullptr;
        for (uint32_t i = at - 7 + 1; i-- > 0;) {
            if (std::memcmp(data + i, "trailer", 7) == 0) {
                hit = data + i;
                break;
            }
        }
        if (hit == nullptr) break;
        uint32_t position = static_cast<uint32_t>(hit - data);
        OwnedObject dict = ParseTrailerAt(doc, position + 7);
        if (dict.Is(kDictionary) && DictHas(doc, dict.Get(), nm::Root)) {
            trailer = std::move(dict);
            break;
        }
        at = position + 6;
        if (position == 0) break;
    }
    if (!trailer.Is(kDictionary) && catalog.number != 0) {
        trailer = MakeDictionary(doc, 1);
        DictSet(doc, trailer.Get(), nm::Root, MakeReference(catalog.number, catalog.generation));
    }
    return trailer;
}

}  // namespace velpra
