// Embedded Type 1 font programs: splitting, and the guarded definition.
#include "fonts/Type1Program.h"

#include <algorithm>

#include "fonts/FontProgram.h"
#include "pdf/Document.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

constexpr uint8_t kPfbMarker = 0x80;
constexpr uint8_t kPfbAscii = 1;
constexpr uint8_t kPfbBinary = 2;
constexpr size_t kPfbHeader = 6;
// The zeros that end a program: 512 of them; fewer do not make the trailer.
constexpr size_t kMinTrailerZeros = 64;

bool IsWhite(uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// eexec's own test for its hexadecimal form: the first four bytes.
bool StartsWithHexDigits(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && std::all_of(bytes.begin(), bytes.begin() + 4, [](uint8_t c) { return HexValue(c) >= 0; });
}

// Where the trailer (zeros and cleartomark) starts after from; npos when the
// data has none.
size_t TrailerStart(std::span<const uint8_t> data, size_t from) {
    static constexpr char kCleartomark[] = "cleartomark";
    auto tail = data.subspan(from);
    auto found = std::find_end(tail.begin(), tail.end(), kCleartomark, kCleartomark + 11);
    if (found == tail.end()) return std::string::npos;
    size_t at = from + static_cast<size_t>(found - tail.begin());
    size_t start = at;
    size_t zeros = 0;
    while (start > from && (IsWhite(data[start - 1]) || data[start - 1] == '0')) {
        if (data[start - 1] == '0') ++zeros;
        --start;
    }
    return zeros >= kMinTrailerZeros ? start : at;
}

// The encrypted part in [start, end), decoded when it is hexadecimal text.
std::vector<uint8_t> EncryptedPart(std::span<const uint8_t> part) {
    size_t first = 0;
    while (first < part.size() && IsWhite(part[first])) ++first;
    if (!StartsWithHexDigits(part.subspan(first))) return {part.begin(), part.end()};
    std::vector<uint8_t> binary;
    binary.reserve(part.size() / 2);
    int high = -1;
    for (size_t i = first; i < part.size(); ++i) {
        int value = HexValue(part[i]);
        if (value < 0) {
            if (IsWhite(part[i])) continue;
            break;
        }
        if (high < 0) {
            high = value;
        } else {
            binary.push_back(static_cast<uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    return binary;
}

Type1Program ReadPlainProgram(std::span<const uint8_t> data, int64_t length1, int64_t length2, int64_t length3) {
    Type1Program program;
    program.clearText = ParseType1ClearText(data);
    if (!program.clearText.hasEexec) return program;
    size_t size = data.size();
    size_t start = program.clearText.eexecEnd;
    // Length1 must end the eexec line: past the token, over blanks only.
    bool length1Agrees = length1 >= 0 && static_cast<uint64_t>(length1) > start &&
                         static_cast<uint64_t>(length1) <= size &&
                         std::all_of(data.begin() + static_cast<std::ptrdiff_t>(start),
                                     data.begin() + static_cast<std::ptrdiff_t>(length1), IsWhite);
    if (length1Agrees) {
        start = static_cast<size_t>(length1);
    } else if (start < size) {
        // One end of line (CR LF counts as one) or blank ends the eexec line.
        if (data[start] == '\r') {
            ++start;
            if (start < size && data[start] == '\n') ++start;
        } else if (data[start] == '\n' || data[start] == ' ' || data[start] == '\t') {
            ++start;
        }
    }
    // More bytes than the section holds do no harm (eexec stops at the
    // program's closefile); fewer would cut the font: the farthest credible
    // end wins.
    size_t end = TrailerStart(data, start);
    if (length2 > 0 && static_cast<uint64_t>(length2) <= size - start) {
        size_t byLength2 = start + static_cast<size_t>(length2);
        end = end == std::string::npos ? byLength2 : std::max(end, byLength2);
    }
    if (end == std::string::npos && length3 > 0 && static_cast<uint64_t>(length3) < size - start) {
        end = size - static_cast<size_t>(length3);
    }
    if (end == std::string::npos) end = size;
    program.encrypted = EncryptedPart(data.subspan(start, end - start));
    return program;
}

}  // namespace

Type1Program ReadType1Program(std::span<const uint8_t> data, int64_t length1, int64_t length2, int64_t length3) {
    if (data.size() < kPfbHeader || data[0] != kPfbMarker || data[1] != kPfbAscii) {
        return ReadPlainProgram(data, length1, length2, length3);
    }
    // PFB: segments of clear text and binary data, each with its length.
    std::vector<uint8_t> clear;
    std::vector<uint8_t> binary;
    size_t pos = 0;
    while (pos + kPfbHeader <= data.size() && data[pos] == kPfbMarker) {
        uint8_t type = data[pos + 1];
        if (type != kPfbAscii && type != kPfbBinary) break;
        uint64_t length = static_cast<uint64_t>(data[pos + 2]) | static_cast<uint64_t>(data[pos + 3]) << 8 |
                          static_cast<uint64_t>(data[pos + 4]) << 16 | static_cast<uint64_t>(data[pos + 5]) << 24;
        pos += kPfbHeader;
        // A length beyond the data: the segment is what there is of it.
        size_t take = static_cast<size_t>(std::min<uint64_t>(length, data.size() - pos));
        auto segment = data.subspan(pos, take);
        if (type == kPfbBinary) {
            binary.insert(binary.end(), segment.begin(), segment.end());
        } else if (binary.empty()) {
            clear.insert(clear.end(), segment.begin(), segment.end());
        }
        pos += take;
    }
    if (binary.empty()) {
        // No binary segment: the encrypted part, if any, is text in the clear
        // segments.
        return ReadPlainProgram(clear, -1, -1, -1);
    }
    Type1Program program;
    program.clearText = ParseType1ClearText(clear);
    program.encrypted = EncryptedPart(binary);
    return program;
}

Status WriteType1Program(Document& doc, PdfObject font, const Type1Program& program, std::string& fontName) {
    if (program.encrypted.empty()) {
        RecordError(doc, kErrFont, font);
        return 0;
    }
    std::string text = "%%BeginResource: font " + CommentSafe(fontName) + "\n";
    text += Type1FontDictionaryProcedure(program.clearText, fontName);
    text += "\ncurrentfile /ASCIIHexDecode filter T1Def\n";
    int32_t result = WriteOutput(doc, text);
    if (result != 0) return result;
    if (StartsWithHexDigits(program.encrypted)) {
        // eexec would take these bytes for its hexadecimal form: it is given
        // that form.
        std::string hex;
        static const char kDigits[] = "0123456789abcdef";
        hex.reserve(program.encrypted.size() * 2);
        for (uint8_t c : program.encrypted) {
            hex += kDigits[c >> 4];
            hex += kDigits[c & 15];
        }
        result = WriteHexData(doc, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(hex.data()), hex.size()),
                              false, true);
    } else {
        result = WriteHexData(doc, program.encrypted, false, true);
    }
    if (result != 0) return -1;
    if (!program.clearText.fontName.empty()) fontName = program.clearText.fontName;
    return WriteOutput(doc, "\n%%EndResource\n");
}

}  // namespace velpra
