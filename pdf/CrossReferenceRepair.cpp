#include "pdf/CrossReferenceRepair.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/Document.h"
#include "pdf/Limits.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectParser.h"
#include "pdf/ObjectResolver.h"
#include "pdf/ObjectStreamCache.h"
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

// Every "n g obj" header of the file, the last one of a number winning;
// at most kMaxRepairedObjects numbers.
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
        if (found.size() >= kMaxRepairedObjects && found.find(static_cast<uint32_t>(number)) == found.end()) {
            break;
        }
        found[static_cast<uint32_t>(number)] = Found{numStart, static_cast<uint16_t>(generation)};
    }
    return found;
}

bool HasName(const Document& doc, PdfObject dict, NameId key, NameId value) {
    PdfObject v = DictGet(doc, dict, key);
    return IsDirect(v, kName) && static_cast<NameId>(PayloadOf(v)) == value;
}

bool IsNameByte(uint8_t c) { return !IsWhite(c) && !IsDelimiter(c); }

// Whether text holds "/Type /Page" (not /Pages): the page objects of an
// object stream, found without parsing each of them.
bool HoldsPageType(const uint8_t* text, size_t size) {
    static const char kType[] = "/Type";
    const size_t typeLength = sizeof(kType) - 1;
    for (size_t i = 0; i + typeLength <= size; ++i) {
        if (std::memcmp(text + i, kType, typeLength) != 0) continue;
        size_t p = i + typeLength;
        while (p < size && IsWhite(text[p])) ++p;
        if (p + 5 <= size && std::memcmp(text + p, "/Page", 5) == 0 && (p + 5 == size || !IsNameByte(text[p + 5]))) {
            return true;
        }
    }
    return false;
}

struct CompressedFound {
    uint32_t number, stream, index;
};

// The objects of an object stream, from its header; tells whether the
// stream holds page objects.
bool ListObjectStream(Document& doc, uint32_t streamNumber, PdfObject stream,
                      std::vector<CompressedFound>& out, uint64_t& decoded) {
    PdfObject dict = StreamDict(doc, stream);
    PdfObject first = DictGet(doc, dict, LookupOrAddName(doc, "First"));
    if (!IsDirect(first, kInteger) || PayloadOf(first) <= 0) return false;
    std::vector<uint8_t> data;
    if (DecodeStreamOf(doc, ObjectRef{streamNumber, 0}, stream, data) != 0) return false;
    decoded += data.size();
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
            out.push_back({static_cast<uint32_t>(numbers[i]), streamNumber, static_cast<uint32_t>(i / 2)});
        }
    }
    return HoldsPageType(data.data() + headerEnd, data.size() - headerEnd);
}

// The last classic trailer of the file with a Root, or null.
OwnedObject LastTrailerWithRoot(Document& doc) {
    const uint8_t* data = doc.view;
    for (uint32_t at = doc.fileSize; at >= 7;) {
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
            return dict;
        }
        at = position + 6;
        if (position == 0) break;
    }
    return {};
}

// Whether the body of the object whose header is at offset begins with
// "<<" (a dictionary or a stream).
bool BeginsWithDictionary(const Document& doc, uint32_t offset) {
    const uint8_t* data = doc.view;
    const uint32_t size = doc.fileSize;
    uint32_t p = offset;
    while (p + 3 <= size && std::memcmp(data + p, "obj", 3) != 0 && p - offset < 32) ++p;
    p += 3;
    while (p < size && IsWhite(data[p])) ++p;
    return size - std::min(p, size) >= 2 && data[p] == '<' && data[p + 1] == '<';
}

struct OldEntry {
    ObjectRef ref;
    XrefEntry entry;
};

}  // namespace

bool HoldsObjectHeader(const Document& doc, uint32_t offset, ObjectRef ref) {
    const uint8_t* data = doc.view;
    const uint32_t size = doc.fileSize;
    if (data == nullptr || offset >= size) return false;
    uint32_t p = offset;
    while (p < size && IsWhite(data[p])) ++p;
    auto number = [&](uint64_t& value) {
        uint32_t start = p;
        value = 0;
        while (p < size && p - start < 10 && IsDigit(data[p])) value = value * 10 + (data[p++] - '0');
        if (p == start || p >= size || !IsWhite(data[p])) return false;
        while (p < size && IsWhite(data[p])) ++p;
        return true;
    };
    uint64_t n = 0, g = 0;
    if (!number(n) || !number(g) || n != ref.number || g != ref.generation) return false;
    return size - p >= 3 && std::memcmp(data + p, "obj", 3) == 0 &&
           (size - p == 3 || !IsNameByte(data[p + 3]));
}

RebuiltTable RebuildCrossReference(Document& doc, bool requirePages) {
    RebuiltTable result;
    if (doc.xref.Scanned() || doc.view == nullptr) {
        return result;
    }
    doc.xref.MarkScanned();
    const uint32_t size = doc.fileSize;
    std::unordered_map<uint32_t, Found> found = ScanObjectHeaders(doc.view, size);

    std::vector<OldEntry> old;
    doc.xref.ForEach([&](ObjectRef ref, const XrefEntry& entry) { old.push_back({ref, entry}); });
    std::sort(old.begin(), old.end(), [](const OldEntry& a, const OldEntry& b) {
        return a.ref.number != b.ref.number ? a.ref.number < b.ref.number : a.ref.generation < b.ref.generation;
    });

    // Where the kept table would find each object stream, to check that it
    // really begins there.
    auto inFileBefore = [&](uint32_t number) -> int64_t {
        auto it = std::lower_bound(old.begin(), old.end(), number,
                                   [](const OldEntry& e, uint32_t n) { return e.ref.number < n; });
        if (it != old.end() && it->ref.number == number && it->ref.generation == 0 &&
            it->entry.kind == XrefEntry::kInFile && HoldsObjectHeader(doc, it->entry.offset, it->ref)) {
            return it->entry.offset;
        }
        auto f = found.find(number);
        return f != found.end() && f->second.generation == 0 ? static_cast<int64_t>(f->second.offset) : -1;
    };

    // The new table, first definition winning: the entries of the sections
    // read that lead to their objects, then the objects found by the scan.
    const uint32_t oldSize = doc.xref.Size();
    uint32_t maxNumber = oldSize;
    for (const auto& [number, where] : found) maxNumber = std::max(maxNumber, number);
    doc.xref.Reset(maxNumber, size / 8 + 64);
    for (const OldEntry& e : old) {
        if (e.entry.kind == XrefEntry::kInFile &&
            (HoldsObjectHeader(doc, e.entry.offset, e.ref) ||
             (found.find(e.ref.number) == found.end() && e.entry.offset < size))) {
            doc.xref.Add(e.ref, e.entry.offset);
        } else if (e.entry.kind == XrefEntry::kCompressed && inFileBefore(e.entry.offset) >= 0) {
            doc.xref.AddCompressed(e.ref.number, e.entry.offset, e.entry.streamIndex);
        }
    }
    for (const auto& [number, where] : found) {
        doc.xref.Add(ObjectRef{number, where.generation}, where.offset);
    }
    // Object streams decoded through the old table no longer hold.
    doc.objectStreams.reset();

    // Objects in object streams, the catalog, page objects, and the trailer
    // values of cross-reference streams. Only dictionaries and streams can
    // be any of these.
    OwnedObject streamTrailer;
    ObjectRef catalog;
    bool pages = false;
    std::vector<CompressedFound> compressed;
    // What the object streams may decode to in all, in proportion to the
    // file: a scan never inflates more than the file could plausibly hold.
    const uint64_t decodeBudget = 64ull * size + (64ull << 20);
    const uint32_t streamLimit = doc.limits.decodedStreamBytes;
    uint64_t decoded = 0;
    const NameId objStm = LookupOrAddName(doc, "ObjStm"), xrefType = LookupOrAddName(doc, "XRef");
    std::vector<std::pair<uint32_t, Found>> ordered(found.begin(), found.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second.offset < b.second.offset; });
    for (const auto& [number, where] : ordered) {
        if (!BeginsWithDictionary(doc, where.offset)) {
            continue;
        }
        OwnedObject object = ParseObjectAt(doc, where.offset);
        if (object.Is(kStream)) {
            PdfObject dict = StreamDict(doc, object.Get());
            if (HasName(doc, dict, nm::Type, objStm) && decoded < decodeBudget) {
                // Each stream may decode to what is left of the budget.
                doc.limits.decodedStreamBytes =
                    static_cast<uint32_t>(std::min<uint64_t>(streamLimit, decodeBudget - decoded));
                pages |= ListObjectStream(doc, number, object.Get(), compressed, decoded);
                doc.limits.decodedStreamBytes = streamLimit;
            } else if (HasName(doc, dict, nm::Type, xrefType) && DictHas(doc, dict, nm::Root)) {
                streamTrailer = DeepCopy(doc, dict);
            }
        } else if (object.Is(kDictionary)) {
            if (HasName(doc, object.Get(), nm::Type, nm::Catalog) && catalog.number == 0) {
                catalog = ObjectRef{number, where.generation};
            }
            pages |= HasName(doc, object.Get(), nm::Type, nm::Page);
        }
    }
    if (requirePages && !pages) {
        // Nothing to gain: the table goes back to what the sections said.
        doc.xref.Reset(oldSize, size / 8 + 64);
        for (const OldEntry& e : old) {
            if (e.entry.kind == XrefEntry::kInFile) {
                doc.xref.Add(e.ref, e.entry.offset);
            } else {
                doc.xref.AddCompressed(e.ref.number, e.entry.offset, e.entry.streamIndex);
            }
        }
        doc.objectStreams.reset();
        return result;
    }
    for (const CompressedFound& c : compressed) {
        doc.xref.AddCompressed(c.number, c.stream, c.index);
    }
    doc.objectStreams.reset();

    // The last classic trailer with a Root wins over the streams.
    result.done = true;
    result.trailer = LastTrailerWithRoot(doc);
    if (!result.trailer.Is(kDictionary)) {
        result.trailer = std::move(streamTrailer);
    }
    if (!result.trailer.Is(kDictionary) && catalog.number != 0) {
        result.trailer = MakeDictionary(doc, 1);
        DictSet(doc, result.trailer.Get(), nm::Root, MakeReference(catalog.number, catalog.generation));
    }
    return result;
}

bool IsPageTreeNode(Document& doc, ObjectRef ref) {
    if (ref.number == 0) {
        return false;
    }
    OwnedObject node = ResolveObject(doc, ref);
    // A node without its Type but with Kids is what it seems; the walk
    // judges it, a scan could not find a better one.
    return node.Is(kDictionary) && (HasName(doc, node.Get(), nm::Type, nm::Pages) ||
                                    HasName(doc, node.Get(), nm::Type, nm::Page) ||
                                    DictHas(doc, node.Get(), nm::Kids));
}

void AdoptRebuiltRoot(Document& doc, PdfObject trailer) {
    auto pagesOf = [&](ObjectRef root, bool& catalog) {
        OwnedObject dict = root.number != 0 ? ResolveObject(doc, root) : OwnedObject{};
        catalog = dict.Is(kDictionary);
        return catalog ? RefKey(DictGet(doc, dict.Get(), nm::Pages)) : ObjectRef{};
    };
    const ObjectRef rebuiltRoot = RefKey(DictGet(doc, trailer, nm::Root));
    bool rebuiltCatalog = false, currentCatalog = false;
    const ObjectRef rebuiltPages = pagesOf(rebuiltRoot, rebuiltCatalog);
    const ObjectRef currentPages = pagesOf(doc.rootRef, currentCatalog);
    if (rebuiltCatalog && (IsPageTreeNode(doc, rebuiltPages) || !currentCatalog)) {
        doc.rootRef = rebuiltRoot;
        doc.pagesRef = rebuiltPages;
    } else if (currentCatalog) {
        doc.pagesRef = currentPages;
    }
}

bool RepairMissingPages(Document& doc) {
    doc.xref.NoteTrigger(kRepairNoPages);
    ObjectCache::Suspension uncached(doc.objectCache);
    RebuiltTable rebuilt = RebuildCrossReference(doc, true);
    if (!rebuilt.done) {
        return false;
    }
    AdoptRebuiltRoot(doc, rebuilt.trailer.Get());
    return true;
}

}  // namespace velpra
