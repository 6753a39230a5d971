/*
 * Flattens the catalog's PageLabels number tree into a sorted list of label ranges, then works out
 * a page's label from the range that covers it. Read fills the list through the recursive Walk and
 * sorts it; Text finds the range by binary search and DscLabel dresses that text for a DSC
 * comment. Read therefore has to run before either query: with no ranges, Text is empty and
 * DscLabel falls back to the page number.
 */
#include "page/PageLabels.h"

#include <algorithm>

#include "pdf/Document.h"
#include "pdf/FixedNames.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StringDecoding.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

// A tree whose Kids lead back to an ancestor is not detected as such; these limits are what end
// the walk.
constexpr uint32_t kMaxTreeDepth = 32;
constexpr uint32_t kMaxTreeNodes = 4096;
constexpr uint32_t kMaxRanges = 65536;
constexpr size_t kMaxPrefixBytes = 64;

// Expects a code point that is no surrogate; the UTF-16 branch below replaces those first. 0xE9
// becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Greedy from the largest value down; the subtractive pairs stand in the table, so 1994 gives m,
// cm, xc, iv. A value below 1 gives an empty string.
std::string Roman(int64_t value, bool upper) {
    static constexpr struct { int value; const char* text; } kDigits[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string out;
    for (const auto& digit : kDigits) {
        for (; value >= digit.value; value -= digit.value) out += digit.text;
    }
    if (upper) {
        for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The letter is repeated once more after each 26: 1 is a, 26 is z, 27 is aa, 28 is bb. The value
// must be at least 1, which Walk ensures by keeping start at 1 or more.
std::string Letters(int64_t value, bool upper) {
    const char letter = static_cast<char>((upper ? 'A' : 'a') + (value - 1) % 26);
    return std::string(static_cast<size_t>((value - 1) / 26 + 1), letter);
}

bool NameIs(Document& doc, PdfObject value, std::string_view text) {
    return IsDirect(value, kName) && static_cast<NameId>(PayloadOf(value)) == LookupOrAddName(doc, text);
}

}  // namespace

// A reference is not followed but gives an empty string, so callers resolve first.
std::string TextStringToUtf8(const Document& doc, PdfObject string, size_t maxBytes) {
    if (!IsDirect(string, kString)) return {};
    const std::vector<uint8_t> bytes = DecodeStringBytes(doc, string);
    std::string out;
    auto add = [&](uint32_t c) {
        std::string one;
        AppendUtf8(one, c);
        // The first character that does not fit ends the text, even if a later, shorter one would.
        if (out.size() + one.size() > maxBytes) return false;
        out += one;
        return true;
    };
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        // An odd last byte is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            uint32_t c = uint32_t{bytes[i]} << 8 | bytes[i + 1];
            if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
                const uint32_t low = uint32_t{bytes[i + 2]} << 8 | bytes[i + 3];
                if (low >= 0xDC00 && low < 0xE000) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            // Half a pair has no UTF-8 form and becomes U+FFFD; the unit after an unpaired high
            // half is still read on its own.
            if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
            if (!add(c)) break;
        }
        return out;
    }
    // Single-byte text: its ASCII part reads the same in every encoding a
    // PDF uses; the other bytes are taken as Latin-1.
    for (uint8_t b : bytes) {
        if (!add(b)) break;
    }
    return out;
}

void PageLabels::Read(Document& doc, PdfObject catalog) {
    ranges_.clear();
    if (!IsDirect(catalog, kDictionary) || !DictHas(doc, catalog, nm::PageLabels)) return;
    uint32_t visits = 0;
    Walk(doc, DictGet(doc, catalog, nm::PageLabels), 0, visits);
    // Text's binary search needs this order. Being stable, the sort leaves ranges with the same
    // first index in tree order, and Text then uses the last one read.
    std::stable_sort(ranges_.begin(), ranges_.end(),
                     [](const Range& a, const Range& b) { return a.firstIndex < b.firstIndex; });
}

void PageLabels::Walk(Document& doc, PdfObject value, uint32_t depth, uint32_t& visits) {
    if (depth >= kMaxTreeDepth || ++visits > kMaxTreeNodes) return;
    ResolvedObject node(doc, value);
    if (!node.Is(kDictionary)) return;
    ResolvedObject nums(doc, DictGet(doc, node.Get(), LookupOrAddName(doc, "Nums")));
    if (nums.Is(kArray)) {
        const uint32_t count = ArrayCount(doc, nums.Get());
        // Nums alternates key and value; a last key without a value is ignored.
        for (uint32_t i = 0; i + 1 < count && ranges_.size() < kMaxRanges; i += 2) {
            const PdfObject key = ArrayAt(doc, nums.Get(), i);
            if (!IsDirect(key, kInteger) || PayloadOf(key) < 0) continue;
            ResolvedObject entry(doc, ArrayAt(doc, nums.Get(), i + 1));
            if (!entry.Is(kDictionary)) continue;
            Range range;
            range.firstIndex = static_cast<uint32_t>(PayloadOf(key));
            const PdfObject style = DictGet(doc, entry.Get(), LookupOrAddName(doc, "S"));
            // A style that is missing or unknown leaves 0, and the label is then the prefix alone.
            for (char c : {'D', 'R', 'r', 'A', 'a'}) {
                if (NameIs(doc, style, std::string_view(&c, 1))) range.style = c;
            }
            ResolvedObject prefix(doc, DictGet(doc, entry.Get(), nm::P));
            range.prefix = TextStringToUtf8(doc, prefix.Get(), kMaxPrefixBytes);
            const PdfObject start = DictGet(doc, entry.Get(), LookupOrAddName(doc, "St"));
            // Any other start leaves the default of 1.
            if (IsDirect(start, kInteger) && PayloadOf(start) >= 1) range.start = PayloadOf(start);
            ranges_.push_back(std::move(range));
        }
    }
    // Read even when the node also had Nums, so a node holding both gives the ranges of both.
    ResolvedObject kids(doc, DictGet(doc, node.Get(), nm::Kids));
    if (kids.Is(kArray)) {
        const uint32_t count = ArrayCount(doc, kids.Get());
        for (uint32_t i = 0; i < count && visits <= kMaxTreeNodes; ++i) {
            Walk(doc, ArrayAt(doc, kids.Get(), i), depth + 1, visits);
        }
    }
}

std::string PageLabels::Text(uint32_t n) const {
    if (n == 0) return {};
    const uint32_t index = n - 1;
    // Finds the first range that starts after the page; the one before it covers the page. With
    // ranges at 0 (r) and 4 (D), both starting at 1, page 6 has index 5, falls in the second and
    // reads "2".
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), index,
                                  [](uint32_t i, const Range& r) { return i < r.firstIndex; });
    // Pages ahead of the first range have no label.
    if (after == ranges_.begin()) return {};
    const Range& range = *(after - 1);
    // The index is never below firstIndex here, so the unsigned difference cannot wrap; the sum is
    // 64-bit.
    const int64_t value = range.start + (index - range.firstIndex);
    std::string number;
    const bool upper = range.style == 'R' || range.style == 'A';
    if (range.style == 'D') {
        number = std::to_string(value);
    } else if ((range.style == 'R' || range.style == 'r') && value < 4000) {
        number = Roman(value, upper);
    } else if ((range.style == 'A' || range.style == 'a') && value <= 26 * 8) {
        number = Letters(value, upper);
    } else if (range.style != 0) {
        number = std::to_string(value);  // beyond what the style writes legibly
    }
    return range.prefix + number;
}

std::string PageLabels::DscLabel(uint32_t n) const {
    const std::string text = Text(n);
    if (text.empty()) return std::to_string(n);
    bool bare = true;
    for (unsigned char c : text) {
        // UTF-8 bytes of non-ASCII characters fail this test too and force the string form.
        bare &= c > 0x20 && c < 0x7F && c != '(' && c != ')' && c != '\\' && c != '%';
    }
    if (bare) return text;
    // Within 200 characters, so that the %%Page: line stays short.
    std::string out = "(";
    for (unsigned char c : text) {
        // Tested before each byte is written, so an escape is never cut in half.
        if (out.size() > 196) break;
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += CommentSafe(std::span<const uint8_t>(&c, 1));
        }
    }
    return out + ")";
}

}  // namespace velpra
