// PDF names and bytes as single PostScript tokens.
#include "ps/PsNames.h"

#include "pdf/Document.h"
#include "pdf/NameTable.h"

namespace velpra {

namespace {

constexpr size_t kMaxPsLine = 255;

void AppendOctal(std::string& out, uint8_t c) {
    out += '\\';
    out += static_cast<char>('0' + ((c >> 6) & 7));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

size_t CurrentLineLength(const std::string& out) {
    size_t newline = out.rfind('\n');
    return newline == std::string::npos ? out.size() : out.size() - newline - 1;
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
    if (regular) {
        out += '/';
        out.append(text);
        return;
    }
    AppendPsString(out, text);
    out += " cvn";
}

void AppendPsName(const Document& doc, std::string& out, NameId id) {
    AppendBlankedName(out, doc.Names().TextOf(id));
}

void AppendPsString(std::string& out, std::span<const uint8_t> bytes) {
    size_t line = CurrentLineLength(out);
    // A line break inside the string needs room for the widest piece (\ooo)
    // plus the backslash that continues the line.
    auto room = [&](size_t width) {
        if (line + width + 1 > kMaxPsLine) {
            out += "\\\n";
            line = 0;
        }
        line += width;
    };
    room(1);
    out += '(';
    for (uint8_t c : bytes) {
        if (c == '\\' || c == '(' || c == ')') {
            room(2);
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            room(4);
            AppendOctal(out, c);
        } else {
            room(1);
            out += static_cast<char>(c);
        }
    }
    if (line + 1 > kMaxPsLine) {
        out += "\\\n";
    }
    out += ')';
}

}  // namespace velpra
