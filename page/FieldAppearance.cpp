// Appearances of form fields made from their values. Text is drawn with a
// standard font re-encoded to Windows ANSI under a name of its own; its
// width is measured by the interpreter (stringwidth), which holds the
// font's metrics, so that alignment and automatic sizes need no tables here.
#include "page/FieldAppearance.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "fonts/GlyphTables.h"
#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/StringDecoding.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

// Field flags (Ff).
constexpr int32_t kMultiline = 1 << 12;
// Each flag is a single-bit mask tested against Ff with &, so flags combine freely in one integer:
// a field with both kMultiline and kPassword set holds 4096 + 8192 = 12288.
constexpr int32_t kPassword = 1 << 13;
constexpr int32_t kRadio = 1 << 15;
constexpr int32_t kPushButton = 1 << 16;
constexpr int32_t kCombo = 1 << 17;
constexpr int32_t kComb = 1 << 24;

// Ancestors of a field looked at for inherited attributes.
constexpr uint32_t kMaxFieldDepth = 32;
// Characters of a value drawn, lines of a multiline value, and options of a
// list box: more cannot show in any field.
constexpr size_t kMaxValueChars = 4096;
// EncodeLines stops at this many lines and drops the rest of the value.
constexpr size_t kMaxLines = 200;
// Bounds the entries read from Opt and also the selected values read when V is an array, so the
// search of every option among the values stays limited.
constexpr uint32_t kMaxOptions = 500;
// The size of automatically sized text in fields of several lines.
constexpr float kAutoMultilineSize = 12;
// Font sizes beyond any field's (and any interpreter's liking) are cut.
constexpr float kMaxFontSize = 10000;
// Distance of the text from the border.
constexpr float kTextInset = 2;
// The selection colour of list boxes.
constexpr const char* kSelectionColour = "0.6 0.757 0.855 setrgbcolor\n";

// Gives an empty string when GetNameText reports no text. StandardFontFor turns an empty name into
// Helvetica, so a missing font name still yields a usable font.
std::string NameText(const Document& doc, NameId id) {
    char buffer[128];
    if (GetNameText(doc, id, buffer, sizeof buffer, NameTextMode::Name) == 0) return {};
    return buffer;
}

// The Unicode values of PDFDocEncoding's codes 0x80 to 0xA0 (0 for none);
// the others read as Latin-1.
constexpr std::array<uint16_t, 33> kPdfDocHigh = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC};

// A text string's characters as Unicode values (at most kMaxValueChars).
std::vector<uint32_t> TextCharacters(const Document& doc, PdfObject string) {
    // Anything but a direct string gives no characters, which is why Make can pass V here before
    // it knows whether V is a string, an array or a name.
    std::vector<uint32_t> out;
    if (!IsDirect(string, kString)) return out;
    const std::vector<uint8_t> bytes = DecodeStringBytes(doc, string);
    // FE FF marks big-endian 16-bit units: FE FF 00 41 gives the one character 0x41. The loop
    // condition i + 1 < size drops an odd last byte instead of reading past the end.
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        for (size_t i = 2; i + 1 < bytes.size() && out.size() < kMaxValueChars; i += 2) {
            uint32_t c = uint32_t{bytes[i]} << 8 | bytes[i + 1];
            if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
                // A surrogate pair is folded into one replacement character and its second unit
                // skipped, so that it takes one place in the output and counts once against
                // MaxLen.
                c = 0xFFFD;
                i += 2;
            }
            out.push_back(c);
        }
        return out;
    }
    // The start index doubles as the encoding test: 3 skips the UTF-8 mark EF BB BF and selects
    // UTF-8, while 0 means one byte for each character.
    size_t i = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    const bool utf8 = i == 3;
    for (; i < bytes.size() && out.size() < kMaxValueChars; ++i) {
        uint32_t c = bytes[i];
        if (utf8 && c >= 0xC0) {
            const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            // Keeps only the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 bytes
            // to follow. For C3 A9, 0xC3 becomes 3, and 3 << 6 | 0x29 gives 0xE9.
            c &= 0x3F >> extra;
            // Stops at the first byte that is not a continuation byte, so a truncated sequence
            // neither swallows the next character nor reads beyond the end.
            for (int k = 0; k < extra && i + 1 < bytes.size() && (bytes[i + 1] & 0xC0) == 0x80; ++k) {
                c = c << 6 | (bytes[++i] & 0x3F);
            }
        } else if (!utf8 && c >= 0x80 && c <= 0xA0) {
            // Code 0x8A, for example, reads entry 10, 0x2212. A code with no character gives 0,
            // which EncodeLines later draws as a blank.
            c = kPdfDocHigh[c - 0x80];
        }
        out.push_back(c);
    }
    return out;
}

// The Windows ANSI code of a character, '?' when the encoding lacks it.
uint8_t WinAnsiCode(uint32_t c) {
    // Built on the first call and kept for the whole run; C++ guarantees that the initialisation
    // of a function's static happens once, even with several threads.
    static const std::unordered_map<uint32_t, uint8_t> codes = [] {
        std::unordered_map<uint32_t, uint8_t> map;
        const char* const* names = WinAnsiEncodingNames();
        // Runs downwards so that, when two codes carry the same glyph, the lower code is written
        // last and wins. Glyph names without a Unicode value are left out of the map.
        for (int code = 255; code >= 32; --code) {
            if (const uint32_t u = UnicodeOfGlyphName(names[code])) map[u] = static_cast<uint8_t>(code);
        }
        return map;
    }();
    // Printable ASCII maps to itself without a lookup; 0x7F and everything above goes through the
    // map.
    if (c >= 0x20 && c < 0x7F) return static_cast<uint8_t>(c);
    const auto found = codes.find(c);
    return found == codes.end() ? '?' : found->second;
}

// A field's text as lines of font codes: Windows ANSI for the text fonts,
// the bytes themselves for the symbol fonts; line breaks end lines when
// multiline, else become blanks; tabs become blanks.
std::vector<std::string> EncodeLines(const std::vector<uint32_t>& chars, bool symbolic, bool multiline) {
    // Starts with one empty line, so the result is never empty. Make relies on this when it takes
    // element 0 without a check.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < chars.size(); ++i) {
        const uint32_t c = chars[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break: without this skip, each Windows line end would give an
            // extra empty line, or two blanks in a single-line field.
            if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') ++i;
            if (!multiline) {
                lines.back() += ' ';
            } else if (lines.size() < kMaxLines) {
                lines.emplace_back();
            } else {
                break;
            }
            continue;
        }
        if (c < 0x20) {
            lines.back() += ' ';
        } else {
            // For the symbol fonts only the low byte of the character is kept as the font code;
            // other fonts go through the Windows ANSI map, where an unknown character becomes '?'.
            lines.back() += static_cast<char>(symbolic ? static_cast<uint8_t>(c) : WinAnsiCode(c));
        }
    }
    return lines;
}

// What DA sets: the font's resource name, its size and the fill colour
// operator ("0 g", "1 0 0 rg", ...), as PostScript.
struct DefaultAppearance {
    // The defaults stand when DA is missing or lacks an operator: font 0 means no font was named,
    // size 0 means automatic size, and the colour is black.
    NameId font = 0;
    float size = 0;
    std::string colour = "0 setgray\n";
};

// A small operand-stack reader that splits at white space only. "/Helv 12 Tf 0 0 1 rg" sets
// fontName to Helv, takes 12 as size at Tf, then writes "0 0 1 setrgbcolor" at rg. A later
// operator of the same kind replaces the earlier result. The name and operands are views into
// bytes, which therefore has to outlive the loop.
DefaultAppearance ParseDefaultAppearance(Document& doc, PdfObject da) {
    DefaultAppearance out;
    if (!IsDirect(da, kString)) return out;
    const std::vector<uint8_t> bytes = DecodeStringBytes(doc, da);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<std::string_view> operands;
    std::string_view fontName;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        if (end == at) break;
        const std::string_view token = text.substr(at, end - at);
        at = end;
        const char first = token[0];
        if (first == '/') {
            fontName = token.substr(1);
            // The name is kept apart from the numbers, so the operands left at Tf are those that
            // follow the font name.
            operands.clear();
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(first)) || first == '.' || first == '-' || first == '+') {
            // Numbers after the eighth are ignored, which keeps the list small on malformed input;
            // the longest operator read here, k, needs four.
            if (operands.size() < 8) operands.push_back(token);
            continue;
        }
        auto number = [&](size_t i) {
            // from_chars reads the same digits whatever the host's locale.
            std::string_view value = operands[i];
            if (!value.empty() && value.front() == '+') value.remove_prefix(1);
            // from_chars leaves v untouched when it cannot read a number, so a token such as "-"
            // counts as 0. The finite check also catches a token like "-inf", which from_chars
            // accepts.
            float v = 0;
            std::from_chars(value.data(), value.data() + value.size(), v);
            return std::isfinite(v) ? v : 0.0f;
        };
        auto colour = [&](size_t count, const char* op) {
            // With too few operands the colour set so far stays. Otherwise the last count operands
            // are used, each cut to the range 0 to 1.
            if (operands.size() < count) return;
            out.colour.clear();
            for (size_t i = operands.size() - count; i < operands.size(); ++i) {
                AppendReal(out.colour, std::clamp(number(i), 0.0f, 1.0f));
                out.colour += ' ';
            }
            out.colour += op;
        };
        if (token == "Tf" && !operands.empty() && !fontName.empty()) {
            out.font = LookupOrAddName(doc, fontName);
            // A negative size is cut to 0 and so becomes an automatic size, as every later test is
            // da.size > 0.
            out.size = std::clamp(number(operands.size() - 1), 0.0f, kMaxFontSize);
        } else if (token == "g") {
            colour(1, "setgray\n");
        } else if (token == "rg") {
            colour(3, "setrgbcolor\n");
        } else if (token == "k") {
            colour(4, "setcmykcolor\n");
        }
        // Every operator, known or not, consumes its operands, so the numbers of an unknown one
        // cannot leak into the next.
        operands.clear();
    }
    return out;
}

// An MK colour array as a PostScript colour setting, empty for none.
std::string ColourOf(Document& doc, PdfObject value) {
    // The number of components picks the operator: 1 grey, 3 RGB, 4 CMYK. Any other count, an
    // empty array included, gives an empty string, which Make takes as "do not paint". For
    // example, [1 0 0] becomes "1 0 0 setrgbcolor".
    ResolvedObject array(doc, value);
    if (!array.Is(kArray)) return {};
    const uint32_t count = ArrayCount(doc, array.Get());
    const char* op = count == 1 ? "setgray\n" : count == 3 ? "setrgbcolor\n" : count == 4 ? "setcmykcolor\n" : nullptr;
    if (op == nullptr) return {};
    std::string out;
    for (uint32_t i = 0; i < count; ++i) {
        AppendReal(out, std::clamp(NumberOf(ArrayAt(doc, array.Get(), i)), 0.0f, 1.0f));
        out += ' ';
    }
    return out + op;
}

// Each number is followed by a blank, so callers can append an operator or another number
// directly.
void AppendNumbers(std::string& out, std::initializer_list<float> values) {
    for (float v : values) {
        AppendReal(out, v);
        out += ' ';
    }
}

// Sets the re-encoded standard font at size (auto when 0 is handled by the
// caller): defined once per name in the interpreter's fonts.
void AppendFontSetup(std::string& out, const char* font, bool symbolic) {
    // resourcestatus leaves two values and true for a known font, hence the two pops, and only
    // false for an unknown one, in which case the definition runs. The name built here has to
    // match the one AppendFindFont looks up, and this text has to come first in the output.
    out += "/VelpraField.";
    out += font;
    out += " /Font resourcestatus {pop pop} {mark /VelpraField.";
    out += font;
    out += " /";
    out += font;
    out += symbolic ? " -1 TZ} ifelse\n" : " 1 TZ} ifelse\n";
}

// Leaves the font dictionary on the PostScript stack, and the caller has to append a size and
// scalefont setfont, or a computation that ends in them.
void AppendFindFont(std::string& out, const char* font) {
    out += "/VelpraField.";
    out += font;
    out += " findfont ";
}

// Shows the string on the stack's top at baseline y (below it), placed by
// quadding q within [left, right].
void AppendPlacedShow(std::string& out, int q, float left, float right) {
    // For q = 1, x is (left + right - width) / 2: a string 40 wide between 0 and 100 starts at 30.
    // For q = 2 it is right - width. The final roll lifts the baseline from below the string,
    // giving string x y for moveto and leaving the string for show.
    if (q == 1) {
        out += "dup stringwidth pop ";
        AppendNumbers(out, {left + right});
        out += "exch sub 2 div 3 -1 roll moveto show\n";
    } else if (q == 2) {
        out += "dup stringwidth pop ";
        AppendNumbers(out, {right});
        out += "exch sub 3 -1 roll moveto show\n";
    } else {
        AppendNumbers(out, {left});
        out += "3 -1 roll moveto show\n";
    }
}

// Only a view: s must live until the bytes are used. A temporary string passed in the same call
// expression lasts long enough.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

// Matches on parts of the lower-cased name, so full names and short resource names both work:
// "TiBo" gives Times-Bold. The symbol fonts are tested first because they have no styles, and
// Helvetica is the fallback, so the result is never null.
const char* FieldAppearance::StandardFontFor(std::string_view name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto has = [&](const char* part) { return lower.find(part) != std::string::npos; };
    if (has("zapf") || has("dingbat") || lower == "zadb") return "ZapfDingbats";
    if (has("symbol") || lower == "symb") return "Symbol";
    const bool bold = has("bold") || has("black") || has("heavy") || has("semibold") || lower.ends_with("bo") ||
                      has("bobl") || has("boit");
    const bool slanted = has("italic") || has("oblique") || lower.ends_with("ob") || lower.ends_with("it");
    if (has("cour") || has("mono") || lower.starts_with("co")) {
        return bold ? (slanted ? "Courier-BoldOblique" : "Courier-Bold") : (slanted ? "Courier-Oblique" : "Courier");
    }
    // "serif" counts as Times only without "sans", so a name like SansSerif-Bold falls through to
    // Helvetica-Bold.
    if (has("times") || has("roman") || lower.starts_with("ti") || (has("serif") && !has("sans"))) {
        return bold ? (slanted ? "Times-BoldItalic" : "Times-Bold") : (slanted ? "Times-Italic" : "Times-Roman");
    }
    return bold ? (slanted ? "Helvetica-BoldOblique" : "Helvetica-Bold")
                : (slanted ? "Helvetica-Oblique" : "Helvetica");
}

int32_t FieldAppearance::Rotation(Document& doc, PdfObject widget) {
    ResolvedObject mk(doc, DictGet(doc, widget, LookupOrAddName(doc, "MK")));
    const PdfObject r = mk.Is(kDictionary) ? DictGet(doc, mk.Get(), nm::R) : MakeNull();
    // Only whole multiples of 90 count; anything else is no rotation. Adding 360 before the second
    // remainder brings negative angles into range, since % keeps the sign in C++: -90 gives 270,
    // and 450 gives 90.
    if (!IsDirect(r, kInteger) || PayloadOf(r) % 90 != 0) return 0;
    return ((PayloadOf(r) % 360) + 360) % 360;
}

// Looks up the form dictionary once for all widgets. Each early return leaves the later members at
// their defaults, so the other methods test form_ before they use it.
FieldAppearance::FieldAppearance(Document& doc) : doc_(doc) {
    root_ = ResolvedObject(doc_, MakeReference(doc_.rootRef.number, doc_.rootRef.generation));
    if (!root_.Is(kDictionary)) return;
    form_ = ResolvedObject(doc_, DictGet(doc_, root_.Get(), nm::AcroForm));
    if (!form_.Is(kDictionary)) return;
    const PdfObject need = DictGet(doc_, form_.Get(), LookupOrAddName(doc_, "NeedAppearances"));
    needAppearances_ = IsDirect(need, kBoolean) && PayloadOf(need) != 0;
}

// Fills fieldChain_ with the widget followed by its ancestors, nearest first, replacing the chain
// of the previous widget. Inherited reads this list, so this has to run before any inherited
// lookup. The walk ends at a Parent that is not a reference or not a dictionary, and the depth
// limit ends it when the parents form a loop.
void FieldAppearance::HoldChain(PdfObject widget) {
    fieldChain_.clear();
    PdfObject parent = DictGet(doc_, widget, nm::Parent);
    for (uint32_t depth = 0; depth < kMaxFieldDepth && IsReference(parent); ++depth) {
        ResolvedObject node(doc_, parent);
        if (!node.Is(kDictionary)) break;
        // Read before node is moved into the chain, as node can no longer be used afterwards.
        parent = DictGet(doc_, node.Get(), nm::Parent);
        fieldChain_.push_back(std::move(node));
    }
    // The widget itself is looked at first; it is borrowed from the caller.
    fieldChain_.insert(fieldChain_.begin(), ResolvedObject(doc_, widget));
}

// The nearest dictionary that has the key wins, so a widget's own entry overrides its field's.
// Gives null when no dictionary of the chain has it.
PdfObject FieldAppearance::Inherited(NameId key) const {
    for (const ResolvedObject& node : fieldChain_) {
        if (DictHas(doc_, node.Get(), key)) return DictGet(doc_, node.Get(), key);
    }
    return MakeNull();
}

// Decides whether Make is needed for a widget. Text and choice fields are remade whenever the form
// asks for it, even over an existing appearance; other cases need a missing appearance and
// something to show. Push buttons and field types not tested here are left out.
bool FieldAppearance::Wanted(PdfObject widget, bool hasAppearance) {
    if (!IsName(DictGet(doc_, widget, nm::Subtype), nm::Widget)) return false;
    HoldChain(widget);
    const PdfObject type = Inherited(LookupOrAddName(doc_, "FT"));
    const PdfObject flags = Inherited(LookupOrAddName(doc_, "Ff"));
    const int32_t ff = IsDirect(flags, kInteger) ? PayloadOf(flags) : 0;
    const bool text = IsName(type, LookupOrAddName(doc_, "Tx")) || IsName(type, LookupOrAddName(doc_, "Ch"));
    const bool button = IsName(type, LookupOrAddName(doc_, "Btn")) && (ff & kPushButton) == 0;
    if (text && needAppearances_) return true;
    if (hasAppearance || (!text && !button)) return false;
    // A button shows its state even without a value.
    return !IsDirect(Inherited(nm::V), kNull) || (button && IsDirect(DictGet(doc_, widget, nm::AS), kName));
}

// Builds PostScript in the widget's own space, with the origin at the lower left and the size
// width by height: background, border, then content. Many returns on the way give what has been
// drawn so far. The result does not save or restore the graphics state, so its clip, colour and
// font stay in force after it.
std::string FieldAppearance::Make(PdfObject widget, float width, float height) {
    HoldChain(widget);
    // Written as a negation so that NaN sizes are refused along with zero and negative ones.
    if (!(width > 0 && height > 0)) return {};
    const PdfObject type = Inherited(LookupOrAddName(doc_, "FT"));
    const PdfObject flags = Inherited(LookupOrAddName(doc_, "Ff"));
    const int32_t ff = IsDirect(flags, kInteger) ? PayloadOf(flags) : 0;
    const bool button = IsName(type, LookupOrAddName(doc_, "Btn"));
    const bool choice = IsName(type, LookupOrAddName(doc_, "Ch"));
    const bool radio = button && (ff & kRadio) != 0;

    ResolvedObject mk(doc_, DictGet(doc_, widget, LookupOrAddName(doc_, "MK")));
    const PdfObject mkDict = mk.Is(kDictionary) ? mk.Get() : MakeNull();
    const std::string background = ColourOf(doc_, DictGet(doc_, mkDict, LookupOrAddName(doc_, "BG")));
    const std::string borderColour = ColourOf(doc_, DictGet(doc_, mkDict, LookupOrAddName(doc_, "BC")));

    // Border width and style: BS, else Border's third number, else 1.
    float borderWidth = 1;
    bool dashed = false, underline = false;
    ResolvedObject bs(doc_, DictGet(doc_, widget, LookupOrAddName(doc_, "BS")));
    if (bs.Is(kDictionary)) {
        const PdfObject w = DictGet(doc_, bs.Get(), LookupOrAddName(doc_, "W"));
        if (IsNumber(w)) borderWidth = NumberOf(w);
        const PdfObject style = DictGet(doc_, bs.Get(), LookupOrAddName(doc_, "S"));
        dashed = IsName(style, LookupOrAddName(doc_, "D"));
        underline = IsName(style, LookupOrAddName(doc_, "U"));
    } else {
        ResolvedObject border(doc_, DictGet(doc_, widget, LookupOrAddName(doc_, "Border")));
        if (border.Is(kArray) && ArrayCount(doc_, border.Get()) >= 3) {
            borderWidth = NumberOf(ArrayAt(doc_, border.Get(), 2));
        }
    }
    if (!std::isfinite(borderWidth) || borderWidth < 0) borderWidth = 1;
    // At most a quarter of the shorter side, so the area inside the border keeps at least half the
    // width and height and the rectangles below never turn negative.
    borderWidth = std::min(borderWidth, std::min(width, height) / 4);
    // Without a border colour no border is drawn, and the zero width also lets the text and the
    // clip reach out to the full box.
    if (borderColour.empty()) borderWidth = 0;

    std::string out;
    const float cx = width / 2, cy = height / 2, radius = std::min(width, height) / 2;
    // Appends either a circle path or the four operands of a rectangle operator. That is why the
    // callers choose fill or stroke for a radio button, and rectfill or rectstroke otherwise.
    auto appendShape = [&](float inset) {
        if (radio) {
            AppendNumbers(out, {cx, cy, std::max(radius - inset, 0.0f)});
            out += "0 360 arc closepath\n";
        } else {
            AppendNumbers(out, {inset, inset, width - 2 * inset, height - 2 * inset});
        }
    };
    if (!background.empty()) {
        out += background;
        appendShape(0);
        out += radio ? "fill\n" : "rectfill\n";
    }
    if (borderWidth > 0) {
        out += borderColour;
        AppendNumbers(out, {borderWidth});
        out += "setlinewidth\n";
        // dashed is set only when BS is a dictionary, so bs can be read here. One number serves
        // for both dash and gap; an unusable pair leaves the line solid.
        if (dashed) {
            ResolvedObject dash(doc_, DictGet(doc_, bs.Get(), LookupOrAddName(doc_, "D")));
            float on = 3, off = 3;
            if (dash.Is(kArray) && ArrayCount(doc_, dash.Get()) >= 1) {
                on = off = NumberOf(ArrayAt(doc_, dash.Get(), 0));
                if (ArrayCount(doc_, dash.Get()) >= 2) off = NumberOf(ArrayAt(doc_, dash.Get(), 1));
            }
            if (on > 0 && off >= 0 && std::isfinite(on) && std::isfinite(off)) {
                out += "[";
                AppendNumbers(out, {on, off});
                out += "] 0 setdash\n";
            }
        }
        if (underline) {
            AppendNumbers(out, {0, borderWidth / 2});
            out += "moveto ";
            AppendNumbers(out, {width, borderWidth / 2});
            out += "lineto stroke\n";
        } else {
            // A stroke lies half on each side of its path, so an inset of half the width keeps it
            // in the box: a border of 2 in a width of 100 gives a rectangle from 1 to 99.
            appendShape(borderWidth / 2);
            out += radio ? "stroke\n" : "rectstroke\n";
        }
        out += "[] 0 setdash\n";
    }

    const DefaultAppearance da = ParseDefaultAppearance(doc_, [&] {
        const PdfObject own = Inherited(LookupOrAddName(doc_, "DA"));
        if (IsDirect(own, kString)) return own;
        return form_.Is(kDictionary) ? DictGet(doc_, form_.Get(), LookupOrAddName(doc_, "DA")) : MakeNull();
    }());
    const float inner = borderWidth + kTextInset;

    if (button) {
        // The caption (a check, a dot) when the button is on.
        PdfObject state = DictGet(doc_, widget, nm::AS);
        // The widget's own state goes before the field's value. With neither a name, or with Off,
        // only background and border are returned.
        if (!IsDirect(state, kName)) state = Inherited(nm::V);
        if (!IsDirect(state, kName) || IsName(state, LookupOrAddName(doc_, "Off"))) return out;
        std::string caption = radio ? "l" : "4";
        const PdfObject ca = DictGet(doc_, mkDict, LookupOrAddName(doc_, "CA"));
        if (IsDirect(ca, kString)) {
            const std::vector<uint8_t> bytes = DecodeStringBytes(doc_, ca);
            if (!bytes.empty()) caption.assign(1, static_cast<char>(bytes[0]));
        }
        // For a 20 by 20 box with a border of 1, room is 18 * 0.9 = 16.2, so a check is 16.2 high
        // and a radio dot 8.1. The maximum keeps the size positive in tiny boxes.
        const float room = std::max(std::min(width, height) - 2 * borderWidth, 1.0f) * 0.9f;
        // Viewers draw a radio button's dot at half the size of a check.
        const float size = da.size > 0 ? da.size : (radio ? room * 0.5f : room);
        out += da.colour;
        AppendFontSetup(out, "ZapfDingbats", true);
        AppendFindFont(out, "ZapfDingbats");
        AppendNumbers(out, {size});
        out += "scalefont setfont\n";
        AppendNumbers(out, {cy - 0.35f * size});
        AppendPsString(out, caption);
        out += ' ';
        AppendPlacedShow(out, 1, 0, width);
        return out;
    }

    // The text to show: the value, for a choice its option's display text.
    std::vector<std::vector<uint32_t>> options;  // display texts of a choice's Opt
    // options, exports and selected run in parallel: entry i of each belongs to option i, so
    // whatever is added to one has to be added to the others.
    std::vector<std::vector<uint32_t>> exports;
    std::vector<bool> selected;
    ResolvedObject value(doc_, Inherited(nm::V));
    std::vector<uint32_t> shown = TextCharacters(doc_, value.Get());
    if (choice) {
        ResolvedObject opt(doc_, Inherited(LookupOrAddName(doc_, "Opt")));
        const uint32_t count = opt.Is(kArray) ? std::min(ArrayCount(doc_, opt.Get()), kMaxOptions) : 0;
        for (uint32_t i = 0; i < count; ++i) {
            ResolvedObject item(doc_, ArrayAt(doc_, opt.Get(), i));
            if (item.Is(kArray) && ArrayCount(doc_, item.Get()) >= 2) {
                exports.push_back(TextCharacters(doc_, ArrayAt(doc_, item.Get(), 0)));
                options.push_back(TextCharacters(doc_, ArrayAt(doc_, item.Get(), 1)));
            } else {
                options.push_back(TextCharacters(doc_, item.Get()));
                // An option that is not a pair is its own export value, so V is compared with the
                // text shown.
                exports.push_back(options.back());
            }
        }
        selected.assign(options.size(), false);
        std::vector<std::vector<uint32_t>> values;
        if (value.Is(kArray)) {
            const uint32_t n = std::min(ArrayCount(doc_, value.Get()), kMaxOptions);
            for (uint32_t i = 0; i < n; ++i) values.push_back(TextCharacters(doc_, ArrayAt(doc_, value.Get(), i)));
        } else if (value.Is(kString)) {
            values.push_back(shown);
        }
        // The first selected value is shown as it stands unless an option exports it, in which
        // case that option's display text replaces it. When several options export the same value,
        // the last one is shown.
        if (!values.empty()) shown = values[0];
        for (size_t i = 0; i < options.size(); ++i) {
            selected[i] = std::find(values.begin(), values.end(), exports[i]) != values.end();
            if (!values.empty() && exports[i] == values[0]) shown = options[i];
        }
    }
    // A password field gets its background and border, but nothing of its value.
    if ((ff & kPassword) != 0) return out;

    // The font: DR's font of that name by its BaseFont, else by the name.
    std::string fontName = NameText(doc_, da.font);
    if (form_.Is(kDictionary) && da.font != 0) {
        ResolvedObject dr(doc_, DictGet(doc_, form_.Get(), LookupOrAddName(doc_, "DR")));
        ResolvedObject fonts(doc_, dr.Is(kDictionary) ? DictGet(doc_, dr.Get(), nm::Font) : MakeNull());
        ResolvedObject font(doc_, fonts.Is(kDictionary) ? DictGet(doc_, fonts.Get(), da.font) : MakeNull());
        const PdfObject base = font.Is(kDictionary) ? DictGet(doc_, font.Get(), nm::BaseFont) : MakeNull();
        if (IsDirect(base, kName)) fontName = NameText(doc_, static_cast<NameId>(PayloadOf(base)));
    }
    const char* font = StandardFontFor(fontName);
    const bool symbolic = std::string_view(font) == "ZapfDingbats" || std::string_view(font) == "Symbol";
    PdfObject quadding = Inherited(LookupOrAddName(doc_, "Q"));
    if (!IsDirect(quadding, kInteger) && form_.Is(kDictionary)) quadding = DictGet(doc_, form_.Get(), LookupOrAddName(doc_, "Q"));
    // Values outside 0 to 2 are cut to the nearest, so AppendPlacedShow sees left, centred or
    // right only.
    const int q = IsDirect(quadding, kInteger) ? std::clamp(PayloadOf(quadding), 0, 2) : 0;

    const bool listBox = choice && (ff & kCombo) == 0;
    const bool multiline = !choice && (ff & kMultiline) != 0;
    const PdfObject maxLenValue = Inherited(LookupOrAddName(doc_, "MaxLen"));
    const int32_t maxLen = IsDirect(maxLenValue, kInteger) ? PayloadOf(maxLenValue) : 0;
    // The test of maxLen is needed here, as the cell width below divides by it.
    const bool comb = !choice && !multiline && (ff & kComb) != 0 && maxLen > 0;
    if (!choice && maxLen > 0 && shown.size() > static_cast<size_t>(maxLen)) shown.resize(maxLen);
    // A list box goes on without a value, because its options show even when none is selected.
    if (!listBox && shown.empty()) return out;

    // Text stays inside the border.
    AppendNumbers(out, {borderWidth, borderWidth, width - 2 * borderWidth, height - 2 * borderWidth});
    out += "rectclip\n";
    out += da.colour;
    AppendFontSetup(out, font, symbolic);
    const float left = inner, right = width - inner;

    if (listBox) {
        const float size = da.size > 0 ? da.size : kAutoMultilineSize;
        const float row = size * 1.15f;
        const PdfObject top = Inherited(LookupOrAddName(doc_, "TI"));
        size_t first = IsDirect(top, kInteger) && PayloadOf(top) > 0 ? static_cast<size_t>(PayloadOf(top)) : 0;
        AppendFindFont(out, font);
        AppendNumbers(out, {size});
        out += "scalefont setfont\n";
        float y = height - borderWidth;
        // Rows run down from the top edge while y is above the bottom border. The last row may
        // reach below it and is cut by the clip. A TI beyond the options draws no rows.
        for (size_t i = first; i < options.size() && y - row > borderWidth - row; ++i, y -= row) {
            if (selected[i]) {
                // The gsave pair keeps the selection colour from replacing the text colour set
                // earlier.
                out += "gsave ";
                out += kSelectionColour;
                AppendNumbers(out, {borderWidth, y - row, width - 2 * borderWidth, row});
                out += "rectfill grestore\n";
            }
            // With size 12, a height of 100 and a border of 1, the first row runs from 99 down to
            // 85.2 and its baseline is at 88.56.
            AppendNumbers(out, {y - row + 0.28f * size});
            AppendPsString(out, Bytes(EncodeLines(options[i], symbolic, false)[0]));
            out += ' ';
            AppendPlacedShow(out, q, left, right);
        }
        return out;
    }

    const std::vector<std::string> lines = EncodeLines(shown, symbolic, multiline);
    if (multiline) {
        // Each paragraph is broken at blanks into lines that fit the width,
        // measured by the interpreter; a local dictionary holds the state.
        const float size = da.size > 0 ? da.size : kAutoMultilineSize;
        out += "10 dict begin\n";
        AppendFindFont(out, font);
        AppendNumbers(out, {size});
        out += "scalefont setfont /y ";
        // The first baseline: with height 100, inner 3 and size 12 it is 100 - 3 - 10.8 = 86.2.
        // Each call of sh then moves y down by 1.15 times the size.
        AppendNumbers(out, {height - inner - size * 0.9f});
        out += "def\n/sh {y exch ";
        AppendPlacedShow(out, q, left, right);
        out += "/y y ";
        AppendNumbers(out, {size * 1.15f});
        // wr takes one paragraph. It cuts the next word off p, joins it to ln with a blank and
        // measures the result; if that is too wide, ln is shown and the word starts a new line.
        // The test that ln is not empty keeps a single overlong word from producing an empty line
        // before it. An empty paragraph still calls sh once, so blank lines keep their height.
        out += "sub def} def\n/wr {/p exch def /ln () def {\n"
               " p ( ) search {exch pop /wd exch def /p exch def} {/wd exch def /p () def} ifelse\n"
               " ln length 0 gt {ln length wd length add 1 add string dup 0 ln putinterval\n"
               "  dup ln length ( ) putinterval dup ln length 1 add wd putinterval} {wd} ifelse\n"
               " dup stringwidth pop ";
        AppendNumbers(out, {right - left});
        out += "gt ln length 0 gt and {pop ln sh /ln wd def} {/ln exch def} ifelse\n"
               " p length 0 eq {exit} if} loop ln sh} def\n";
        for (const std::string& line : lines) {
            AppendPsString(out, Bytes(line));
            out += " wr\n";
        }
        // Closes the dictionary opened above; without it the interpreter's dictionary stack would
        // grow with every such field.
        out += "end\n";
        return out;
    }

    // One line, centred in the height; an automatic size fills the height
    // and shrinks until the text fits the width.
    const float fullSize = std::max(height - 2 * borderWidth, 1.0f);
    const std::string& line = lines[0];
    if (comb) {
        // Each character is centred in its own cell, whatever the quadding: with width 100 and
        // MaxLen 10, the third one lies between 20 and 30. The value was cut to MaxLen, so no
        // character falls beyond the last cell.
        const float cell = width / static_cast<float>(maxLen);
        const float size = da.size > 0 ? da.size : std::min(fullSize, cell);
        AppendFindFont(out, font);
        AppendNumbers(out, {size});
        out += "scalefont setfont\n";
        for (size_t i = 0; i < line.size(); ++i) {
            AppendNumbers(out, {cy - 0.4f * size});
            AppendPsString(out, Bytes(line.substr(i, 1)));
            out += ' ';
            AppendPlacedShow(out, 1, cell * static_cast<float>(i), cell * static_cast<float>(i + 1));
        }
        return out;
    }
    AppendFindFont(out, font);
    if (da.size > 0) {
        AppendNumbers(out, {da.size});
        out += "scalefont setfont ";
        AppendNumbers(out, {cy - 0.4f * da.size});
    } else {
        // Measures the line at size 1 and divides the room by that width. With 94 to fill and
        // fullSize 18, a width of 10 gives size 9.4, while a width of 2 gives 47, cut to 18. A
        // zero width takes fullSize and so avoids a division by zero.
        out += "dup 1 scalefont setfont ";
        AppendPsString(out, Bytes(line));
        out += " stringwidth pop dup 0 gt {";
        AppendNumbers(out, {std::max(right - left, 1.0f)});
        out += "exch div} {pop ";
        AppendNumbers(out, {fullSize});
        out += "} ifelse dup ";
        AppendNumbers(out, {fullSize});
        out += "gt {pop ";
        AppendNumbers(out, {fullSize});
        // Puts a copy of the size below the font, so that one is used up by scalefont and the
        // other remains for the baseline, cy - 0.4 * size.
        out += "} if dup 3 1 roll scalefont setfont ";
        AppendNumbers(out, {cy});
        out += "exch 0.4 mul sub\n";
    }
    // All paths above leave just the baseline on the stack, where AppendPlacedShow expects it
    // below the string.
    AppendPsString(out, Bytes(line));
    out += ' ';
    AppendPlacedShow(out, q, left, right);
    return out;
}

}  // namespace velpra
