#include "pdf/CrossReferenceReader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/CrossReferenceRepair.h"
#include "pdf/CrossReferenceStream.h"
#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectParser.h"

namespace velpra {

namespace {

bool IsWhite(uint8_t c) { return c <= 32; }

// Entries of one section, gathered before they enter the table so that the
// newest trailer can size the table first.
struct SectionEntries {
    std::vector<std::pair<ObjectRef, uint32_t>> inFile;
    struct Compressed {
        uint32_t number, stream, index;
    };
    std::vector<Compressed> compressed;
};

// Whether the 20 bytes at e have the shape of a table entry: ten digits, a
// blank, five digits, a blank and the type letter.
bool IsEntry(const uint8_t* e) {
    for (int k = 0; k < 10; ++k) {
        if (e[k] < '0' || e[k] > '9') return false;
    }
    for (int k = 11; k < 16; ++k) {
        if (e[k] < '0' || e[k] > '9') return false;
    }
    return e[17] == 'n' || e[17] == 'f';
}

class SectionReader {
public:
    explicit SectionReader(const Document& doc) : data_(doc.view), size_(doc.fileSize) {}

    // Position after the "trailer" keyword found from offset, or size_.
    uint32_t SearchTrailer(uint32_t offset) const {
        uint32_t p = offset;
        while (p < size_) {
            uint32_t window = std::min<uint32_t>(1024, size_ - p);
            const uint8_t* w = data_ + p;
            const void* nul = std::memchr(w, 0, window);
            uint32_t searchable = nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - w) : window;
            for (uint32_t i = 0; i + 7 <= searchable; ++i) {
                if (std::memcmp(w + i, "trailer", 7) == 0) {
                    return p + i + 7;
                }
            }
            if (window <= 7) {
                break;
            }
            p += window - 7;
        }
        return size_;
    }

    uint32_t SkipWhite(uint32_t p) const {
        while (p < size_ && IsWhite(data_[p])) ++p;
        return p;
    }

    uint32_t SkipWhiteAndComments(uint32_t p) const {
        for (;;) {
            p = SkipWhite(p);
            if (p < size_ && data_[p] == '%') {
                while (p < size_ && data_[p] != '\r' && data_[p] != '\n') ++p;
                continue;
            }
            return p;
        }
    }

    bool At(uint32_t p, const char* word) const {
        size_t n = std::strlen(word);
        return p <= size_ && size_ - p >= n && std::memcmp(data_ + p, word, n) == 0;
    }

    bool IsClassicAt(uint32_t offset) const { return At(SkipWhite(offset), "xref"); }

    // A run of at most 32 non-white bytes read as a decimal number, then the
    // white space after it. False when no digit was there.
    bool ReadNumber(uint32_t& p, uint64_t& value) const {
        value = 0;
        uint32_t start = p;
        bool digits = false;
        while (p < size_ && !IsWhite(data_[p]) && p - start < 32) {
            uint8_t c = data_[p];
            if (c >= '0' && c <= '9') {
                value = std::min<uint64_t>(value * 10 + (c - '0'), 0xFFFFFFFFull);
                digits = true;
            } else if (!digits) {
                return false;
            } else {
                break;
            }
            ++p;
        }
        p = SkipWhite(p);
        return digits;
    }

    // A classic section; returns the position after its trailer keyword.
    uint32_t ReadClassic(uint32_t offset, SectionEntries& out) const {
        uint32_t p = SkipWhite(offset);
        if (!At(p, "xref")) {
            return p;
        }
        p = SkipWhite(p + 4);
        while (p < size_) {
            p = SkipWhiteAndComments(p);
            if (At(p, "trailer")) {
                return p + 7;
            }
            uint64_t first = 0, count = 0;
            uint32_t before = p;
            if (!ReadNumber(p, first) || !ReadNumber(p, count)) {
                // Not a subsection: look for the trailer from here.
                return SearchTrailer(before);
            }
            uint64_t fits = (size_ - p) / 20;
            uint64_t n = std::min(count, fits);
            uint64_t i = 0;
            for (; i < n; ++i) {
                const uint8_t* e = data_ + p + 20 * i;
                if (!IsEntry(e)) {
                    break;  // a count larger than the entries written: resynchronise
                }
                if (e[17] != 'n') {
                    continue;
                }
                uint64_t entryOffset = 0, generation = 0;
                for (int k = 0; k < 10; ++k) {
                    if (e[k] >= '0' && e[k] <= '9') entryOffset = entryOffset * 10 + (e[k] - '0');
                }
                for (int k = 11; k < 16; ++k) {
                    if (e[k] >= '0' && e[k] <= '9') generation = generation * 10 + (e[k] - '0');
                }
                uint64_t number = first + i;
                if (number > 0xFFFFFFFFull || generation > 0xFFFF || entryOffset > 0xFFFFFFFFull) {
                    continue;
                }
                out.inFile.push_back({ObjectRef{static_cast<uint32_t>(number),
                                                static_cast<uint16_t>(generation)},
                                      static_cast<uint32_t>(entryOffset)});
            }
            p += static_cast<uint32_t>(20 * i);
            if (i < n) {
                continue;
            }
            if (n < count) {
                return size_;  // the section ran past the end of the file
            }
        }
        return size_;
    }

private:
    const uint8_t* data_;
    uint32_t size_;
};

uint32_t PrevOf(const Document& doc, PdfObject trailer) {
    PdfObject prev = DictGet(doc, trailer, nm::Prev);
    return TypeOf(prev) == kInteger && !IsReference(prev) ? static_cast<uint32_t>(PayloadOf(prev)) : 0;
}

void AddEntries(Document& doc, const SectionEntries& entries) {
    for (const auto& [ref, offset] : entries.inFile) {
        doc.xref.Add(ref, offset);
    }
    for (const auto& c : entries.compressed) {
        doc.xref.AddCompressed(c.number, c.stream, c.index);
    }
}

}  // namespace

uint32_t FindStartXref(const uint8_t* data, uint32_t size) {
    if (size < 5) {
        return 0;
    }
    // The last "%%EOF" whose final byte lies above index 5.
    int64_t found = -1;
    for (int64_t i = static_cast<int64_t>(size) - 5; i >= 0; --i) {
        if (i + 4 > 5 && std::memcmp(data + i, "%%EOF", 5) == 0) {
            found = i;
            break;
        }
    }
    if (found <= 0) {
        return 0;
    }
    int64_t p = found - 1;
    while (p >= 0 && data[p] <= 32) --p;
    int64_t end = p;
    while (p >= 0 && end - p < 32 && data[p] >= '0' && data[p] <= '9') --p;
    uint64_t value = 0;
    for (int64_t i = p + 1; i <= end; ++i) {
        value = std::min<uint64_t>(value * 10 + (data[i] - '0'), 0xFFFFFFFFull);
    }
    return static_cast<uint32_t>(value);
}

int64_t FindHeader(const uint8_t* data, uint32_t size) {
    const uint32_t end = std::min<uint32_t>(size, 1024);
    for (uint32_t i = 0; i + 5 <= end; ++i) {
        if (std::memcmp(data + i, "%PDF-", 5) == 0 || std::memcmp(data + i, "%JTF-", 5) == 0) {
            return i;
        }
    }
    return -1;
}

namespace {

// Whether the in-file entries of a section count from a header after
// leading bytes: more of a sample of them lead to their objects that way.
bool EntriesCountFromHeader(const Document& doc, const SectionEntries& entries, uint32_t headerOffset) {
    if (headerOffset == 0) {
        return false;
    }
    constexpr size_t kSample = 16;
    uint32_t absolute = 0, shifted = 0;
    const size_t step = std::max<size_t>(1, entries.inFile.size() / kSample);
    for (size_t i = 0; i < entries.inFile.size(); i += step) {
        const auto& [ref, offset] = entries.inFile[i];
        absolute += HoldsObjectHeader(doc, offset, ref) ? 1 : 0;
        shifted += offset <= doc.fileSize - headerOffset && HoldsObjectHeader(doc, offset + headerOffset, ref) ? 1 : 0;
    }
    return shifted > absolute;
}

void CountFromHeaderWhenWrittenSo(Document& doc, SectionEntries& entries, uint32_t headerOffset) {
    if (!EntriesCountFromHeader(doc, entries, headerOffset)) {
        return;
    }
    doc.xref.NoteShiftedOffsets();
    for (auto& [ref, entryOffset] : entries.inFile) {
        entryOffset = entryOffset <= doc.fileSize - headerOffset ? entryOffset + headerOffset : 0;
    }
}

}  // namespace

OwnedObject ReadCrossReference(Document& doc, uint32_t headerOffset) {
    SectionReader reader(doc);
    OwnedObject newest;
    auto isSection = [&](uint32_t at) { return reader.IsClassicAt(at) || IsCrossReferenceStreamAt(doc, at); };
    // A section offset as written, or counted from the header after leading
    // bytes; none when neither leads to a section.
    auto locate = [&](uint32_t at) -> std::optional<uint32_t> {
        if (isSection(at)) return at;
        if (headerOffset > 0 && at <= doc.fileSize - headerOffset && isSection(at + headerOffset)) {
            return at + headerOffset;
        }
        return std::nullopt;
    };
    uint32_t offset = FindStartXref(doc.view, doc.fileSize);
    if (std::optional<uint32_t> start = locate(offset)) {
        offset = *start;
    } else {
        doc.xref.NoteTrigger(kRepairStartOffset);
    }
    std::unordered_set<uint32_t> visited;
    bool first = true;
    // Each object takes at least a few bytes of the file, so a dense part
    // larger than this could never fill; the rest of Size stays sparse.
    const uint32_t denseLimit = doc.fileSize / 8 + 64;

    for (uint32_t round = 0; round < doc.limits.crossReferenceSections; ++round) {
        if (!first && offset == 0) {
            break;
        }
        if (!visited.insert(offset).second) {
            break;  // a Prev chain that comes back to a section already read
        }
        SectionEntries entries;
        OwnedObject trailer;
        std::vector<uint32_t> hybridStreams;
        if (reader.IsClassicAt(offset) || !IsCrossReferenceStreamAt(doc, offset)) {
            uint32_t trailerPos;
            if (first) {
                trailerPos = reader.SearchTrailer(offset);
                reader.ReadClassic(offset, entries);
            } else {
                trailerPos = reader.ReadClassic(offset, entries);
            }
            if (trailerPos < doc.fileSize) {
                trailer = ParseTrailerAt(doc, trailerPos);
            }
            PdfObject xrefStm = DictGet(doc, trailer.Get(), LookupOrAddName(doc, "XRefStm"));
            if (TypeOf(xrefStm) == kInteger && !IsReference(xrefStm) && PayloadOf(xrefStm) > 0) {
                hybridStreams.push_back(static_cast<uint32_t>(PayloadOf(xrefStm)));
            }
        } else {
            trailer = ReadCrossReferenceStream(doc, offset, entries.inFile, entries.compressed);
        }
        if (!trailer.Is(kDictionary)) {
            trailer.Reset();
        }
        if (first) {
            uint32_t size = 0;
            PdfObject sizeObject = DictGet(doc, trailer.Get(), nm::Size);
            if (TypeOf(sizeObject) == kInteger && !IsReference(sizeObject) && PayloadOf(sizeObject) > 0) {
                size = static_cast<uint32_t>(PayloadOf(sizeObject));
            }
            doc.xref.Reset(size, denseLimit);
        }
        CountFromHeaderWhenWrittenSo(doc, entries, headerOffset);
        AddEntries(doc, entries);
        // A hybrid file's stream entries come after its section's, before Prev.
        for (uint32_t written : hybridStreams) {
            std::optional<uint32_t> streamOffset = locate(written);
            if (!streamOffset || !IsCrossReferenceStreamAt(doc, *streamOffset)) {
                doc.xref.NoteTrigger(kRepairChainOffset);
                continue;
            }
            if (visited.insert(*streamOffset).second) {
                SectionEntries streamEntries;
                // Only the entries are wanted; the stream's dictionary goes at once.
                ReadCrossReferenceStream(doc, *streamOffset, streamEntries.inFile, streamEntries.compressed)
                    .Reset();
                CountFromHeaderWhenWrittenSo(doc, streamEntries, headerOffset);
                AddEntries(doc, streamEntries);
            }
        }
        offset = PrevOf(doc, trailer.Get());
        if (first) {
            newest = std::move(trailer);
        }
        first = false;
        if (offset == 0) {
            break;
        }
        // An older section that is not where Prev says: the chain ends here
        // and the table is rebuilt.
        std::optional<uint32_t> older = locate(offset);
        if (!older) {
            doc.xref.NoteTrigger(kRepairChainOffset);
            break;
        }
        offset = *older;
    }
    return newest;
}

}  // namespace velpra
