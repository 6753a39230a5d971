// Descendant CIDFonts: names, character collection, descriptor, CFF program.
#include "fonts/CidFont.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "fonts/CffCidConverter.h"
#include "fonts/CffFontSet.h"
#include "fonts/CidType2Font.h"
#include "fonts/CidUnicodeTable.h"
#include "fonts/IdentityCMap.h"
#include "fonts/FontProgram.h"
#include "fonts/TrueTypeParser.h"
#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"
#include "pdf/StringDecoding.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

constexpr size_t kMaxFontName = 126;
// Registry and Ordering keep at most this many characters.
constexpr size_t kMaxSystemInfo = 63;
constexpr int64_t kSerifFlag = 2;
// CIDs that W2 may give metrics of their own.
constexpr uint32_t kMaxVerticalEntries = 65536;

// The string's bytes (strings of encrypted files are decrypted as their
// objects are read).
std::string SystemInfoString(Document& doc, PdfObject string) {
    if (!IsDirect(string, kString)) return {};
    std::vector<uint8_t> bytes = DecodeStringBytes(doc, string);
    std::string text;
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        // Text with a UTF-16 byte order mark: the collection names are ASCII.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i] == 0 ? static_cast<char>(bytes[i + 1]) : '?';
    } else {
        text.assign(bytes.begin(), bytes.end());
    }
    if (text.size() > kMaxSystemInfo) text.resize(kMaxSystemInfo);
    return text;
}

bool IsSfntContainer(std::span<const uint8_t> data) {
    if (data.size() < 4) return false;
    uint32_t tag = (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) | (uint32_t{data[2]} << 8) | data[3];
    return tag == SfntTag("OTTO") || tag == 0x00010000 || tag == SfntTag("true");
}

}  // namespace

std::string RawNameText(const Document& doc, NameId id, size_t limit) {
    if (id == 0) return {};
    std::string text(doc.Names().TextOf(id));
    if (text.size() > limit) text.resize(limit);
    std::replace(text.begin(), text.end(), ' ', '$');
    return text;
}

CidFont::CidFont(Document& doc, uint32_t cidKind, PdfObject reference, OwnedObject dict, PdfObject /*holder*/,
                 NameId programKey)
    : doc_(doc), cidKind_(cidKind), reference_(reference), dict_(std::move(dict)) {
    PdfObject base = DictGet(doc, dict_.Get(), nm::BaseFont);
    if (IsDirect(base, kName)) fontName_ = RawNameText(doc, static_cast<NameId>(PayloadOf(base)), kMaxFontName);

    PdfObject infoValue = DictGet(doc, dict_.Get(), nm::CIDSystemInfo);
    ResolvedObject info(doc, infoValue);
    if (info.Is(kDictionary)) {
        registry_ = SystemInfoString(doc, DictGet(doc, info.Get(), nm::Registry));
        ordering_ = SystemInfoString(doc, DictGet(doc, info.Get(), nm::Ordering));
    }

    // Only a descriptor given by reference is read.
    PdfObject descriptorValue = DictGet(doc, dict_.Get(), nm::FontDescriptor);
    if (!IsReference(descriptorValue)) return;
    ResolvedObject descriptor(doc, descriptorValue);
    if (!descriptor.Is(kDictionary)) return;
    substituteFamily_ = (IntegerEntry(doc, descriptor.Get(), nm::Flags, 0) & kSerifFlag) != 0 ? "Serif" : "SansSerif";
    if (DictHas(doc, descriptor.Get(), programKey)) {
        embedded_ = true;
        fontFile_ = DictGet(doc, descriptor.Get(), programKey);
        if (!IsReference(fontFile_)) fontFile_ = MakeNull();
    }
    if (cidKind == 0) {
        PdfObject name = DictGet(doc, descriptor.Get(), nm::FontName);
        if (IsDirect(name, kName)) fontName_ = RawNameText(doc, static_cast<NameId>(PayloadOf(name)), kMaxFontName);
    }
}

CidFont::~CidFont() = default;

std::string CidFont::MetricsProc(float scale, bool vertical) const {
    return "/CDevProc " + MetricsBody(scale, vertical) + " def\n";
}

std::string CidFont::MetricsBody(float scale, bool vertical) const {
    std::string body = "[" + HorizontalMetricsBody(scale) + " /exec load";
    body += vertical ? "\n" + VerticalMetricsBody(scale) + " /exec load] cvx" : " /pop load] cvx";
    return body;
}

std::vector<float> CidWidths::WidthsBelow(uint32_t count) const {
    count = std::min<uint32_t>(count, 65536);
    std::vector<float> table(count, defaultWidth);
    // next[c]: the first CID from c on that no earlier range has given a
    // width, so that overlapping ranges cost no more than the CIDs they hold.
    std::vector<uint32_t> next(size_t{count} + 1);
    for (uint32_t c = 0; c <= count; ++c) next[c] = c;
    auto find = [&](uint32_t c) {
        uint32_t root = c;
        while (next[root] != root) root = next[root];
        while (next[c] != root) c = std::exchange(next[c], root);
        return root;
    };
    for (const Range& range : ranges) {
        if (range.low >= count) continue;
        const uint32_t high = std::min<uint32_t>(range.high, count - 1);
        for (uint32_t c = find(range.low); c <= high; c = find(c + 1)) {
            table[c] = range.width;
            next[c] = c + 1;
        }
    }
    for (const auto& [cid, width] : singles) {
        if (cid < count) table[cid] = width;
    }
    return table;
}

CidWidths CidFont::ReadWidths() const {
    // Entries equal to DW are dropped: the default gives them.
    CidWidths widths;
    ResolvedObject dw(doc_, DictGet(doc_, dict_.Get(), nm::DW));
    if (IsNumber(dw.Get())) widths.defaultWidth = NumberOf(dw.Get());
    uint32_t entries = 0;
    auto addSingle = [&](int64_t cid, float width) {
        if (cid < 0 || cid > 65535 || entries >= kMaxVerticalEntries || width == widths.defaultWidth) return;
        ++entries;
        widths.singles.emplace_back(static_cast<uint16_t>(cid), width);
    };
    ResolvedObject w(doc_, DictGet(doc_, dict_.Get(), nm::W));
    uint32_t count = w.Is(kArray) ? ArrayCount(doc_, w.Get()) : 0;
    for (uint32_t i = 0; i + 1 < count && entries < kMaxVerticalEntries;) {
        PdfObject first = ArrayAt(doc_, w.Get(), i);
        if (!IsDirect(first, kInteger)) break;
        ResolvedObject next(doc_, ArrayAt(doc_, w.Get(), i + 1));
        if (next.Is(kArray)) {
            // c [w1 w2 ...]
            uint32_t n = ArrayCount(doc_, next.Get());
            for (uint32_t k = 0; k < n && entries < kMaxVerticalEntries; ++k) {
                ResolvedObject width(doc_, ArrayAt(doc_, next.Get(), k));
                if (IsNumber(width.Get())) addSingle(int64_t{PayloadOf(first)} + k, NumberOf(width.Get()));
            }
            i += 2;
        } else if (i + 2 < count && next.Is(kInteger)) {
            // cfirst clast w
            ResolvedObject width(doc_, ArrayAt(doc_, w.Get(), i + 2));
            int64_t low = std::max<int64_t>(PayloadOf(first), 0);
            int64_t high = std::min<int64_t>(PayloadOf(next.Get()), 65535);
            if (IsNumber(width.Get()) && low <= high && NumberOf(width.Get()) != widths.defaultWidth) {
                ++entries;
                widths.ranges.push_back(
                    {static_cast<uint16_t>(low), static_cast<uint16_t>(high), NumberOf(width.Get())});
            }
            i += 3;
        } else {
            break;
        }
    }
    // The first entry of a CID is the one that counts.
    std::stable_sort(widths.singles.begin(), widths.singles.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    widths.singles.erase(std::unique(widths.singles.begin(), widths.singles.end(),
                                     [](const auto& a, const auto& b) { return a.first == b.first; }),
                         widths.singles.end());
    return widths;
}

std::string CidFont::HorizontalMetricsBody(float scale) const {
    // Glyphs advance by the document's widths, as viewers place them, not by
    // the program's or a printer font's own. Single CIDs go into a
    // dictionary; ranges of one width stay ranges, looked up in turn.
    const CidWidths widths = ReadWidths();
    std::string proc = "[<<";
    size_t n = 0;
    for (const auto& [cid, width] : widths.singles) {
        proc += n++ % 12 == 0 ? '\n' : ' ';
        AppendInt(proc, cid);
        proc += ' ';
        AppendReal(proc, width * scale);
    }
    proc += " >> [";
    for (const CidWidths::Range& range : widths.ranges) {
        proc += " [";
        AppendInt(proc, range.low);
        proc += ' ';
        AppendInt(proc, range.high);
        proc += ' ';
        AppendReal(proc, range.width * scale);
        proc += ']';
    }
    // Stack: w0x w0y llx lly urx ury w1x w1y vx vy cid, then the single
    // widths, the ranges and the default width.
    proc += " ] ";
    AppendReal(proc, widths.defaultWidth * scale);
    proc += " /_hw load /exec load] cvx";
    return proc;
}

std::string CidFont::VerticalMetricsBody(float scale) const {
    // The PDF gives thousandths of the em; scale turns them into the
    // glyph space the procedure works in.
    float vy = 880, w1y = -1000;
    ResolvedObject dw2(doc_, DictGet(doc_, dict_.Get(), nm::DW2));
    if (dw2.Is(kArray) && ArrayCount(doc_, dw2.Get()) >= 2) {
        vy = NumberOf(ArrayAt(doc_, dw2.Get(), 0));
        w1y = NumberOf(ArrayAt(doc_, dw2.Get(), 1));
    }
    std::string table = "<<";
    uint32_t entries = 0;
    auto add = [&](int64_t cid, float advance, float vx, float originY) {
        if (cid < 0 || cid > 65535 || entries >= kMaxVerticalEntries) return;
        table += entries % 8 == 0 ? '\n' : ' ';
        ++entries;
        AppendInt(table, cid);
        table += " [";
        AppendReal(table, advance * scale);
        table += ' ';
        AppendReal(table, vx * scale);
        table += ' ';
        AppendReal(table, originY * scale);
        table += ']';
    };
    ResolvedObject w2(doc_, DictGet(doc_, dict_.Get(), nm::W2));
    uint32_t count = w2.Is(kArray) ? ArrayCount(doc_, w2.Get()) : 0;
    for (uint32_t i = 0; i + 1 < count && entries < kMaxVerticalEntries;) {
        PdfObject first = ArrayAt(doc_, w2.Get(), i);
        if (!IsDirect(first, kInteger)) break;
        ResolvedObject next(doc_, ArrayAt(doc_, w2.Get(), i + 1));
        if (next.Is(kArray)) {
            // c [w1y vx vy  w1y vx vy ...]
            uint32_t n = ArrayCount(doc_, next.Get());
            for (uint32_t k = 0; k + 2 < n; k += 3) {
                add(int64_t{PayloadOf(first)} + k / 3, NumberOf(ArrayAt(doc_, next.Get(), k)),
                    NumberOf(ArrayAt(doc_, next.Get(), k + 1)), NumberOf(ArrayAt(doc_, next.Get(), k + 2)));
            }
            i += 2;
        } else if (i + 4 < count && next.Is(kInteger)) {
            // cfirst clast w1y vx vy
            float advance = NumberOf(ArrayAt(doc_, w2.Get(), i + 2));
            float vx = NumberOf(ArrayAt(doc_, w2.Get(), i + 3));
            float originY = NumberOf(ArrayAt(doc_, w2.Get(), i + 4));
            int64_t last = std::min<int64_t>(PayloadOf(next.Get()), 65535);
            for (int64_t cid = PayloadOf(first); cid <= last && entries < kMaxVerticalEntries; ++cid) {
                add(cid, advance, vx, originY);
            }
            i += 5;
        } else {
            break;
        }
    }
    table += " >>";
    // Stack: w0x w0y llx lly urx ury w1x w1y vx vy cid, then the table.
    std::string proc = "[" + table + " {exch 2 copy known {get aload pop} {pop pop ";
    AppendReal(proc, w1y * scale);
    proc += " null ";
    AppendReal(proc, vy * scale);
    proc += "} ifelse 7 -4 roll pop pop pop pop 0 4 1 roll exch dup null eq {pop 8 index 2 div} if exch}"
            " /exec load] cvx";
    return proc;
}

Status CidFont::ReadCidToGidMap(std::vector<uint8_t>& bytes) const {
    bytes.clear();
    PdfObject value = DictGet(doc_, dict_.Get(), nm::CIDToGIDMap);
    ResolvedObject map(doc_, value);
    if (!map.Is(kStream)) return 0;
    StreamReader reader(doc_, IsReference(value) ? RefKey(value) : ObjectRef{}, map.Get());
    return reader.DecodeStreamAll(bytes);
}

bool CidFont::NamesIdentityMap() const {
    PdfObject value = DictGet(doc_, dict_.Get(), nm::CIDToGIDMap);
    return IsDirect(value, kName) && PayloadOf(value) == nm::Identity;
}

CidType0Font::CidType0Font(Document& doc, PdfObject reference, OwnedObject dict, PdfObject holder)
    : CidFont(doc, 0, reference, std::move(dict), holder, nm::FontFile3) {}

Status CidType0Font::Output() {
    if (!embedded_) return 0;
    PdfObject owner = IsReference(reference_) ? reference_ : MakeNull();
    ResolvedObject stream;
    std::vector<uint8_t> data;
    int32_t result = DecodeFontProgram(doc_, owner, fontFile_, stream, data);
    if (result != 0 || data.empty()) return result;
    std::span<const uint8_t> cff(data);
    TrueTypeParser container;
    bool hasCmap = false;
    if (IsSfntContainer(cff)) {
        // An OpenType container: its CFF table is the program.
        uint32_t offset = 0, length = 0;
        if (container.ParseDirectory(cff) != 0 || !container.FindTable(SfntTag("CFF "), &offset, &length)) return -1;
        hasCmap = !cidUnicodes_.empty() && container.Parse(cff, false) == 0;
        cff = cff.subspan(offset, length);
    }
    // An ordinary CFF font would define a base font, not the CIDFont the
    // composite font needs: it is rewritten as CID-keyed. Its glyphs are
    // reached as the CIDToGIDMap says, else through ToUnicode and the
    // container's cmap or the charset's glyph names where the CIDs are
    // evidently not glyph indexes, else CID = glyph index.
    std::vector<uint16_t> cidToGlyph;
    std::vector<uint8_t> mapBytes;
    result = ReadCidToGidMap(mapBytes);
    if (result != 0) return result;
    for (const GidEntry& entry : GidTableFromMap(mapBytes)) cidToGlyph.push_back(entry.gid);
    if (cidToGlyph.empty() && !cidUnicodes_.empty() && !NamesIdentityMap()) {
        // The container's cmap, else the glyph names of the charset.
        std::vector<uint16_t> byUnicode;
        std::vector<std::string> names;
        if (hasCmap) byUnicode = GlyphsByUnicode(cidUnicodes_, container);
        if (std::all_of(byUnicode.begin(), byUnicode.end(), [](uint16_t glyph) { return glyph == 0; }) &&
            ReadCffGlyphNames(cff, names)) {
            byUnicode = GlyphsByGlyphNames(cidUnicodes_, names);
        }
        if (CidsAreNotGlyphIndexes(byUnicode)) cidToGlyph = std::move(byUnicode);
    }
    std::vector<uint8_t> cidKeyed;
    if (ConvertCffToCidKeyed(cff, cidKeyed, cidToGlyph)) cff = cidKeyed;
    if (CffFontSummary summary; ReadCffFontSummary(cff, summary)) glyphScale_ = summary.unitsPerEm / 1000;
    result = WriteOutput(doc_, "%%BeginResource: CIDFont " + CommentSafe(fontName_) + "\n");
    if (result == 0) result = WriteCffFontSetData(doc_, cff, fontName_);
    if (result == 0) result = WriteOutput(doc_, "%%EndResource\n");
    return result;
}

std::unique_ptr<CidFont> CreateCidFont(Document& doc, PdfObject element, PdfObject holder) {
    PdfObject reference = IsReference(element) ? element : MakeNull();
    OwnedObject dict = IsReference(element) ? ResolveObject(doc, RefKey(element)) : DeepCopy(doc, element);
    if (!dict.Is(kDictionary)) {
        return nullptr;
    }
    PdfObject subtype = DictGet(doc, dict.Get(), nm::Subtype);
    NameId kind = IsDirect(subtype, kName) ? static_cast<NameId>(PayloadOf(subtype)) : 0;
    if (kind == nm::CIDFontType0) return std::make_unique<CidType0Font>(doc, reference, std::move(dict), holder);
    if (kind == nm::CIDFontType2) return std::make_unique<CidType2Font>(doc, reference, std::move(dict), holder);
    return nullptr;
}

}  // namespace velpra
