// Simple fonts: program section and the TZ line.
#include "fonts/SimpleFont.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "fonts/CffFontSet.h"
#include "fonts/FontProgram.h"
#include "fonts/TrueTypeParser.h"
#include "fonts/Type1Program.h"
#include "fonts/Type42Writer.h"
#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

// Longest font name kept from the PDF.
constexpr size_t kMaxFontName = 126;
constexpr uint32_t kSymbolicFlag = 4;

// Gives an empty string when BaseFont is absent or not a name. The cut counts bytes, and each
// space is replaced one for one, so "My Font" becomes "My$Font" and the length limit still holds.
std::string BaseFontName(Document& doc, PdfObject fontDict) {
    PdfObject base = DictGet(doc, fontDict, nm::BaseFont);
    if (!IsDirect(base, kName)) return {};
    std::string text(doc.Names().TextOf(static_cast<NameId>(PayloadOf(base))));
    if (text.size() > kMaxFontName) text.resize(kMaxFontName);
    std::replace(text.begin(), text.end(), ' ', '$');
    return text;
}

// An sfnt container (OpenType or TrueType) rather than bare CFF.
bool IsSfntContainer(std::span<const uint8_t> data) {
    // Data too short for a tag counts as bare CFF, which leaves the caller to pass it on
    // unchanged.
    if (data.size() < 4) return false;
    uint32_t tag = SfntTag({static_cast<char>(data[0]), static_cast<char>(data[1]), static_cast<char>(data[2]),
                            static_cast<char>(data[3]), 0});
    return tag == 0x00010000 || tag == SfntTag("OTTO") || tag == SfntTag("true");
}

}  // namespace

// Reads what the output methods need from the font dictionary and its descriptor into fields.
// Nothing is written here, and an embedded program is only located, not decoded.
SimpleFont::SimpleFont(Document& doc, PdfObject reference, uint32_t kind, OwnedObject fontDict,
                       std::span<const NameId> programKeys)
    : FontResource(doc, reference, kind, std::move(fontDict)) {
    const PdfObject dict = fontDict_.Get();
    fontName_ = BaseFontName(doc, dict);
    if (DictHas(doc, dict, nm::Encoding)) {
        encoding_ = std::make_unique<FontEncoding>(doc, DictGet(doc, dict, nm::Encoding));
    }
    bool hasFirst = DictHas(doc, dict, nm::FirstChar);
    bool hasLast = DictHas(doc, dict, nm::LastChar);
    // With just one of the two entries present, the other reads as 0; with neither, the defaults 0
    // and 255 stay.
    if (hasFirst || hasLast) {
        firstChar_ = static_cast<int32_t>(
            std::clamp<int64_t>(IntegerEntry(doc, dict, nm::FirstChar, 0), INT32_MIN, INT32_MAX));
        lastChar_ = static_cast<int32_t>(
            std::clamp<int64_t>(IntegerEntry(doc, dict, nm::LastChar, 0), INT32_MIN, INT32_MAX));
    }
    ResolvedObject descriptor(doc, DictGet(doc, dict, nm::FontDescriptor));
    // Without a descriptor the font counts as not embedded, and Output writes just the TZ and TW
    // lines.
    if (!descriptor.Is(kDictionary)) return;
    symbolic_ = (IntegerEntry(doc, descriptor.Get(), nm::Flags, 0) & kSymbolicFlag) != 0;
    ResolvedObject missing(doc, DictGet(doc, descriptor.Get(), nm::MissingWidth));
    // The value later pads the widths array, so an infinity or NaN is refused and 0, meaning no
    // padding, stays.
    if (IsNumber(missing.Get()) && std::isfinite(NumberOf(missing.Get()))) missingWidth_ = NumberOf(missing.Get());
    // The first key present decides, even if its value turns out unusable; later keys are then not
    // looked at.
    for (NameId key : programKeys) {
        if (!DictHas(doc, descriptor.Get(), key)) continue;
        fontFile_ = DictGet(doc, descriptor.Get(), key);
        if (!IsReference(fontFile_)) {
            // A direct value cannot be a stream; it is reported when written.
            fontFile_ = MakeNull();
        }
        // The kind is set even when fontFile_ was made null, so Embedded() is still true and
        // Output still enters the program writer.
        fontFileKind_ = key == nm::FontFile ? kType1FontFile : key == nm::FontFile2 ? kTrueTypeFontFile : kCompactFontFile;
        break;
    }
}

// Builds the bracket, the differences if needed, the resource name, the base name and the
// selector, in that order. The selector stays -1 when the program is self-encoded, when there is
// no Encoding, when differences are listed, or when the base is neither Mac Roman nor WinAnsi.
std::string SimpleFont::TzLine(bool selfEncoded) const {
    std::string line = "[";
    std::string name;
    ResourceName(name);
    std::string base;
    AppendPsNameText(base, fontName_);
    const char* selector = " -1 TZ\n";
    if (!selfEncoded && encoding_ != nullptr) {
        // Tested before the base encoding, so a font with differences never gets selector 0 or 1.
        if (encoding_->HasDifferences()) {
            line += ' ';
            encoding_->AppendDifferences(line);
        } else if (encoding_->BaseEncoding() == kMacRomanBase) {
            selector = " 0 TZ\n";
        } else if (encoding_->BaseEncoding() == kWinAnsiBase) {
            selector = " 1 TZ\n";
        }
    }
    line += name;
    line += ' ';
    line += base;
    line += selector;
    return line;
}

// Lines the Widths array up with codes 0 to 255, pads it if there is a MissingWidth, and prints it
// after the first code it covers. Gives an empty string if no width falls in that range.
std::string SimpleFont::WidthsLine() const {
    ResolvedObject widths(doc_, DictGet(doc_, fontDict_.Get(), nm::Widths));
    if (!widths.Is(kArray) || firstChar_ > 255) return {};
    // Codes past 255 have no glyph in a simple font.
    int64_t first = std::max<int32_t>(firstChar_, 0);
    // Entries for negative codes are passed over: FirstChar -2 with 10 widths skips 2 and keeps 8,
    // starting at code 0. The subtraction is done in 64 bits, so even INT32_MIN does not overflow.
    uint32_t skipped = static_cast<uint32_t>(first - firstChar_);
    uint32_t count = ArrayCount(doc_, widths.Get());
    if (skipped >= count) return {};
    // Keeps first + count within 256: FirstChar 250 with 20 widths keeps 6. The padding below
    // depends on this, since resize would otherwise cut values.
    count = std::min<uint32_t>(count - skipped, static_cast<uint32_t>(256 - first));
    std::vector<float> values;
    for (uint32_t i = 0; i < count; ++i) {
        ResolvedObject width(doc_, ArrayAt(doc_, widths.Get(), skipped + i));
        // A bad entry still takes a place as 0; dropping it would shift every later width to the
        // wrong code.
        values.push_back(IsNumber(width.Get()) ? NumberOf(width.Get()) : 0);
    }
    if (missingWidth_ != 0) {
        // Codes outside the array advance by MissingWidth.
        values.insert(values.begin(), static_cast<size_t>(first), missingWidth_);
        values.resize(256, missingWidth_);
        // The array now starts at code 0. For FirstChar 32 and 95 widths it holds 32 padded
        // values, the 95, then 129 padded values.
        first = 0;
    }
    std::string line;
    ResourceName(line);
    line += ' ';
    AppendPsNameText(line, fontName_);
    line += ' ';
    AppendInt(line, first);
    line += " [";
    // A long font name leaves no room on its line for the numbers.
    if (line.size() > 120) line += '\n';
    for (size_t i = 0; i < values.size(); ++i) {
        // Breaks fall before values 15, 31 and so on, so the line that already holds the names
        // takes one value fewer.
        if (i % 16 == 15) line += '\n';
        float value = values[i];
        // Whole values in the int32 range print as integers; the cast is
        // only made where it is defined.
        if (std::isfinite(value) && std::fabs(value) < 2147483520.0f && value == std::trunc(value)) {
            AppendInt(line, static_cast<int32_t>(value));
        } else {
            AppendReal(line, value);
        }
        line += ' ';
    }
    line += "] TW\n";
    return line;
}

Status SimpleFont::WriteType1Program() {
    ResolvedObject stream;
    std::vector<uint8_t> data;
    int32_t result = DecodeFontProgram(doc_, reference_, fontFile_, stream, data);
    if (result != 0) return result;
    PdfObject dict = StreamDict(doc_, stream.Get());
    // An absent length is passed as -1, which keeps it apart from a real length of 0.
    Type1Program program = ReadType1Program(data, IntegerEntry(doc_, dict, nm::Length1, -1),
                                            IntegerEntry(doc_, dict, nm::Length2, -1),
                                            IntegerEntry(doc_, dict, nm::Length3, -1));
    // The namespace is spelled out because the member function of the same name hides the free
    // one.
    return velpra::WriteType1Program(doc_, reference_, program, fontName_);
}

Status SimpleFont::WriteTrueTypeProgram(std::span<const uint8_t> program) {
    // The request borrows the program bytes and the encoding, so both must outlive the call;
    // encoding is null when the font has no Encoding entry.
    Type42Request request;
    request.program = program;
    request.fontName = fontName_;
    request.firstChar = firstChar_;
    request.lastChar = lastChar_;
    request.symbolic = symbolic_;
    request.encoding = encoding_.get();
    return WriteType42Font(doc_, request);
}

// Handles bare CFF, CFF inside an sfnt container, and a container with TrueType outlines.
// *selfEncoded is set in the last case only, so the caller must initialize it.
Status SimpleFont::WriteCompactProgram(bool* selfEncoded) {
    ResolvedObject stream;
    std::vector<uint8_t> data;
    int32_t result = DecodeFontProgram(doc_, reference_, fontFile_, stream, data);
    // Empty data with no error returns success without writing a program; Output then still writes
    // the TZ line.
    if (result != 0 || data.empty()) return result;
    std::span<const uint8_t> cff(data);
    if (IsSfntContainer(cff)) {
        TrueTypeParser container;
        uint32_t offset = 0, length = 0;
        // The directory is enough to find the CFF table, so a container without a usable cmap is
        // still accepted.
        if (container.ParseDirectory(cff) != 0) return -1;
        if (!container.FindTable(SfntTag("CFF "), &offset, &length)) {
            // TrueType outlines in the container.
            *selfEncoded = true;
            return WriteTrueTypeProgram(cff);
        }
        cff = cff.subspan(offset, length);
    }
    std::string text = "%%BeginResource: font " + CommentSafe(fontName_) + "\n";
    result = WriteOutput(doc_, text);
    if (result == 0) result = WriteCffFontSetData(doc_, cff, fontName_);
    // Written only if the font data succeeded; on an error the resource stays open and the error
    // goes up to the caller.
    if (result == 0) result = WriteOutput(doc_, "%%EndResource\n");
    return result;
}

// Writes the program before the TZ and TW lines that refer to the font by name. A failed program
// ends the output, so neither line is written for it.
Status SimpleFont::Output() {
    bool selfEncoded = false;
    int32_t result = 0;
    switch (fontFileKind_) {
        case kType1FontFile: result = WriteType1Program(); break;
        case kTrueTypeFontFile: {
            ResolvedObject stream;
            std::vector<uint8_t> data;
            result = DecodeFontProgram(doc_, reference_, fontFile_, stream, data);
            if (result == 0) result = WriteTrueTypeProgram(data);
            // The Type 42 writer was already given the encoding, so TzLine must not apply it a
            // second time. With no data the TZ line carries it instead.
            selfEncoded = !data.empty();
            break;
        }
        case kCompactFontFile: result = WriteCompactProgram(&selfEncoded); break;
        default: break;
    }
    if (result != 0) return result;
    std::string text = TzLine(selfEncoded);
    text += WidthsLine();
    return WriteOutput(doc_, text);
}

}  // namespace velpra
