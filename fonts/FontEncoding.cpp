// Encoding entries of simple fonts and the differences lists they write.
#include "fonts/FontEncoding.h"

#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

// Glyph names longer than this are not written as they stand.
constexpr size_t kMaxGlyphName = 126;

// The view borrows from the document's name table, so text kept from it, as in
// AppendTableDifferences, is good only while that table holds the name unchanged.
std::string_view NameTextOf(const Document& doc, NameId id) { return doc.Names().TextOf(id); }

// Only the three encodings with a built-in difference table get a value of their own. A missing
// entry, another type of object or any other name, StandardEncoding among them, gives kOtherBase.
uint32_t BaseOfName(PdfObject name) {
    if (!IsDirect(name, kName)) return kOtherBase;
    switch (static_cast<NameId>(PayloadOf(name))) {
        case nm::MacRomanEncoding: return kMacRomanBase;
        case nm::WinAnsiEncoding: return kWinAnsiBase;
        case nm::MacExpertEncoding: return kMacExpertBase;
        default: return kOtherBase;
    }
}

// A glyph name as one PostScript name token; an over-long name becomes
// .notdef so that it cannot shift the codes after it.
void AppendGlyphName(std::string& out, std::string_view name) {
    // The limit counts the bytes of the raw name: 126 are still written, 127 give /.notdef.
    if (name.size() > kMaxGlyphName) {
        out += "/.notdef";
        return;
    }
    std::string text(name);
    for (char& c : text) {
        // A blank would end the PostScript token and make two of one name, so "a b" goes out as
        // "a$b".
        if (c == ' ') c = '$';
    }
    AppendPsNameText(out, text);
}

void AppendGlyphName(const Document& doc, std::string& out, NameId id) { AppendGlyphName(out, NameTextOf(doc, id)); }

// The count has to be positive, which both calls in AppendType3Encoding check first.
void AppendFill(std::string& out, int64_t count) {
    out += '\n';
    AppendInt(out, count);
    out += " nND\n";
}

}  // namespace

// A name sets the base alone; a dictionary can also bring Differences. hasDifferences_ records
// that the key is present, not that its value is an array, so each method that reads differences_
// tests for kArray itself.
FontEncoding::FontEncoding(Document& doc, PdfObject value) : doc_(doc), value_(doc, value) {
    PdfObject v = value_.Get();
    if (IsDirect(v, kName)) {
        baseEncoding_ = BaseOfName(v);
    } else if (IsDirect(v, kDictionary)) {
        baseEncoding_ = BaseOfName(DictGet(doc, v, nm::BaseEncoding));
        if (DictHas(doc, v, nm::Differences)) {
            hasDifferences_ = true;
            differences_ = ResolvedObject(doc, DictGet(doc, v, nm::Differences));
        }
    }
}

FontEncoding::~FontEncoding() = default;

// Copies the array in its own order without merging codes: integers become numbers, names become
// name tokens, and elements of other types are dropped.
void FontEncoding::AppendPlainDifferences(std::string& out) const {
    PdfObject array = differences_.Get();
    if (!IsDirect(array, kArray)) return;
    uint32_t names = 0;
    uint32_t count = ArrayCount(doc_, array);
    for (uint32_t i = 0; i < count; ++i) {
        PdfObject element = ArrayAt(doc_, array, i);
        if (IsDirect(element, kInteger)) {
            out += ' ';
            AppendInt(out, PayloadOf(element));
            out += ' ';
        } else if (IsDirect(element, kName)) {
            AppendGlyphName(doc_, out, static_cast<NameId>(PayloadOf(element)));
            // The break comes after the name, so a line holds nine names; the numbers between them
            // are not counted.
            if (names >= 8) {
                out += '\n';
                names = 0;
            } else {
                ++names;
            }
        }
    }
}

// Merges the base's own differences with the Differences array in one slot per code, then writes
// each run of set slots behind its first code. WinAnsi alone gives runs starting at 1, 39, 96 and
// 127.
void FontEncoding::AppendTableDifferences(std::string& out) const {
    DifferenceTable builtIn = BuiltInDifferenceTable(baseEncoding_);
    std::array<std::string_view, 256> table{};
    std::array<bool, 256> set{};
    for (size_t code = 0; code < 256; ++code) {
        if (builtIn[code] != nullptr) {
            table[code] = builtIn[code];
            set[code] = true;
        }
    }
    PdfObject array = differences_.Get();
    if (hasDifferences_ && IsDirect(array, kArray)) {
        int64_t code = 0;
        uint32_t count = ArrayCount(doc_, array);
        for (uint32_t i = 0; i < count; ++i) {
            PdfObject element = ArrayAt(doc_, array, i);
            if (IsDirect(element, kInteger)) {
                code = PayloadOf(element);
            } else if (IsDirect(element, kName)) {
                // A name outside 0 to 255 is dropped but still uses up its code, so after -1 the
                // second name lands in slot 0.
                if (code >= 0 && code < 256) {
                    table[static_cast<size_t>(code)] = NameTextOf(doc_, static_cast<NameId>(PayloadOf(element)));
                    set[static_cast<size_t>(code)] = true;
                }
                ++code;
            }
        }
    }
    size_t code = 0;
    uint32_t line = 0;
    while (true) {
        while (code < 256 && !set[code]) ++code;
        if (code >= 256) break;
        out += ' ';
        AppendInt(out, static_cast<int64_t>(code));
        out += ' ';
        while (code < 256) {
            if (line >= 8) {
                out += '\n';
                line = 0;
            } else {
                ++line;
            }
            // The run ends at a gap; the outer loop skips to the next set slot and writes its
            // code.
            if (!set[code]) break;
            AppendGlyphName(out, table[code]);
            ++code;
        }
    }
}

void FontEncoding::AppendDifferences(std::string& out) const {
    // With no built-in table there is nothing to merge. Returning before the line break leaves out
    // untouched when there are no differences at all.
    if (baseEncoding_ == kOtherBase) {
        if (!hasDifferences_) return;
        AppendPlainDifferences(out);
    } else {
        AppendTableDifferences(out);
    }
    out += '\n';
}

Status FontEncoding::WriteDifferences() const {
    std::string out;
    AppendDifferences(out);
    return WriteOutput(doc_, out);
}

// position counts the slots written so far, and fills and names together come to exactly 256. For
// [65 /a 97 /b] that is a fill of 65, a, a fill of 31, b and a fill of 158.
void FontEncoding::AppendType3Encoding(std::string& out) const {
    PdfObject array = differences_.Get();
    if (!hasDifferences_ || !IsDirect(array, kArray)) return;
    int64_t position = 0;
    uint32_t names = 0;
    uint32_t count = ArrayCount(doc_, array);
    for (uint32_t i = 0; i < count; ++i) {
        PdfObject element = ArrayAt(doc_, array, i);
        if (IsDirect(element, kName)) {
            // Names past the last slot would make the array too long.
            if (position >= 256) continue;
            AppendGlyphName(doc_, out, static_cast<NameId>(PayloadOf(element)));
            if (names >= 8) {
                out += '\n';
                names = 0;
            } else {
                ++names;
            }
            ++position;
        } else if (IsDirect(element, kInteger)) {
            // Clamping to 256 keeps a large code from filling past the array's end.
            int64_t target = std::min<int64_t>(PayloadOf(element), 256);
            if (target - position > 0) {
                AppendFill(out, target - position);
                position = target;
                // AppendFill ends its own line, so the count of names per line starts again.
                names = 0;
            }
        }
    }
    if (position < 256) AppendFill(out, 256 - position);
}

Status FontEncoding::WriteType3Encoding() const {
    std::string out;
    AppendType3Encoding(out);
    // Even an empty Differences array gives a fill of 256, so empty text means there was no array
    // to write.
    if (out.empty()) return 0;
    return WriteOutput(doc_, out);
}

// Unlike the TZ list, this starts from a full 256-name encoding, so codes the differences leave
// alone have a name too. The strings are copies and do not depend on the document's name table.
std::array<std::string, 256> FontEncoding::GlyphNames() const {
    const char* const* base = StandardEncodingNames();
    if (baseEncoding_ == kMacRomanBase) base = MacRomanEncodingNames();
    else if (baseEncoding_ == kWinAnsiBase) base = WinAnsiEncodingNames();
    else if (baseEncoding_ == kMacExpertBase) base = MacExpertEncodingNames();
    std::array<std::string, 256> names;
    for (size_t code = 0; code < 256; ++code) names[code] = base[code];
    PdfObject array = differences_.Get();
    if (hasDifferences_ && IsDirect(array, kArray)) {
        int64_t code = 0;
        uint32_t count = ArrayCount(doc_, array);
        for (uint32_t i = 0; i < count; ++i) {
            PdfObject element = ArrayAt(doc_, array, i);
            if (IsDirect(element, kInteger)) {
                code = PayloadOf(element);
            } else if (IsDirect(element, kName)) {
                if (code >= 0 && code < 256) {
                    names[static_cast<size_t>(code)] = NameTextOf(doc_, static_cast<NameId>(PayloadOf(element)));
                }
                ++code;
            }
        }
    }
    return names;
}

std::unique_ptr<FontEncoding> CreateEncoding(Document& doc, PdfObject reference) {
    return std::make_unique<FontEncoding>(doc, reference);
}

}  // namespace velpra
