// PDF names and bytes as single PostScript tokens.
#include "ps/PsNames.h"

#include "pdf/Document.h"
#include "pdf/NameTable.h"

namespace velpra {

namespace {

constexpr size_t kMaxPsLine = 255;
// Room kept on a line after a token that this file writes, for the short
// operands and operators that callers put after it on the same line.
constexpr size_t kTokenTailRoom = 24;

void AppendOctal(std::string& out, uint8_t c) {
    out += '\\';
    out += static_cast<char>('0' + ((c >> 6) & 7));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

// Characters after the last newline of out; a line that is already too long
// is not scanned further than is needed to know that.
size_t CurrentLineLength(const std::string& out) {
    const size_t from = out.size() > kMaxPsLine + 1 ? out.size() - kMaxPsLine - 1 : 0;
    for (size_t i = out.size(); i > from; --i) {
        if (out[i - 1] == '\n') {
            return out.size() - i;
        }
    }
    return from == 0 ? out.size() : kMaxPsLine + 1;
}

// Starts a new line before a token of width characters (plus what the
// caller needs after it) when the current line cannot hold it. The newline
// goes between tokens, where it is white space.
size_t BreakBeforeToken(std::string& out, size_t width) {
    const size_t line = CurrentLineLength(out);
    if (line > 0 && line + width > kMaxPsLine) {
        out += '\n';
        return 0;
    }
    return line;
}

// The literal string of AppendPsString; its last line leaves tail columns
// free for what the caller writes after it.
void AppendLiteral(std::string& out, std::span<const uint8_t> bytes, size_t tail) {
    // The opening parenthesis needs a column of its own and one for the
    // backslash of a continuation after it; a break before it lies between
    // tokens and is a plain newline.
    size_t line = BreakBeforeToken(out, 2);
    // A break inside the string is a backslash-newline, which the
    // interpreter drops: it needs room for the widest piece (\ooo) plus its
    // backslash.
    auto room = [&](size_t width) {
        if (line + width + 1 > kMaxPsLine) {
            out += "\\\n";
            line = 0;
        }
        line += width;
    };
    out += '(';
    line += 1;
    for (uint8_t c : bytes) {
        if (c == '\\' || c == '(' || c == ')') {
            room(2);
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F || (c == '%' && line + 2 > kMaxPsLine)) {
            // A percent sign that would start a continuation line is
            // escaped too: a line of the string may not read as a comment.
            room(4);
            AppendOctal(out, c);
        } else {
            room(1);
            out += static_cast<char>(c);
        }
    }
    if (line + 1 + tail > kMaxPsLine) {
        out += "\\\n";
    }
    out += ')';
}

// The name form of a name's text: a blank becomes "$".
void AppendBlankedName(std::string& out, std::string_view text) {
    if (text.find(' ') == std::string_view::npos) {
        AppendPsNameText(out, text);
        return;
    }
    std::string blanked(text);
    for (char& ch : blanked) {
        if (ch == ' ') {
            ch = '$';
        }
    }
    AppendPsNameText(out, blanked);
}

}  // namespace

bool IsPsRegularByte(uint8_t c) {
    if (c <= 0x20 || c >= 0x7F) {
        return false;
    }
    switch (c) {
        case '(': case ')': case '<': case '>': case '[': case ']':
        case '{': case '}': case '/': case '%': case '#':
            return false;
        default:
            return true;
    }
}

void AppendPsNameText(std::string& out, std::string_view text) {
    bool regular = true;
    for (char ch : text) {
        if (!IsPsRegularByte(static_cast<uint8_t>(ch))) {
            regular = false;
            break;
        }
    }
    // A name too long for a line of its own can only be broken as a string.
    if (text.size() + 1 + kTokenTailRoom > kMaxPsLine) {
        regular = false;
    }
    if (regular) {
        BreakBeforeToken(out, 1 + text.size() + kTokenTailRoom);
        out += '/';
        out.append(text);
        return;
    }
    static constexpr std::string_view kConvert = " cvn";
    AppendLiteral(out, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  kTokenTailRoom + kConvert.size());
    out += kConvert;
}

void AppendPsName(const Document& doc, std::string& out, NameId id) {
    AppendBlankedName(out, doc.Names().TextOf(id));
}

void AppendPsString(std::string& out, std::span<const uint8_t> bytes) { AppendLiteral(out, bytes, kTokenTailRoom); }

void AppendPsHexString(std::string& out, std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    size_t line = BreakBeforeToken(out, 2);
    out += '<';
    line += 1;
    // White space inside hexadecimal text is ignored: breaks are newlines.
    for (uint8_t c : bytes) {
        if (line + 2 > kMaxPsLine) {
            out += '\n';
            line = 0;
        }
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
        line += 2;
    }
    if (line + 1 + kTokenTailRoom > kMaxPsLine) {
        out += '\n';
    }
    out += '>';
}

}  // namespace velpra
