/*
 * Turns an OPI dictionary into the PostScript comment block that surrounds a proxy image.
 * CreateOpi picks the 1.3 or 2.0 class by which version entry exists, and the object keeps its own
 * hold on the dictionary. Output then comes in three writes, begin, comments and end, whose
 * save/restore and Begin/End comments only balance when all three are called in that order.
 * CommentText builds the middle part as one string: an optional entry of the wrong type or element
 * count adds no line, while the file name line is written even when the name is empty.
 */
#include "xobjects/OpiComments.h"

#include <span>
#include <vector>

#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StringDecoding.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"

namespace velpra {
namespace {

// The version dictionary (1.3 or 2.0 entry) of an OPI dictionary, held for
// the length of one comment text.
class VersionDictionary {
public:
    VersionDictionary(Document& doc, PdfObject opi, NameId version)
        : doc_(doc), held_(doc, DictGet(doc, opi, version)) {}
    PdfObject Get(NameId key) const { return DictGet(doc_, held_.Get(), key); }
    bool IsDictionary() const { return held_.Is(kDictionary); }
    Document& Doc() const { return doc_; }

private:
    Document& doc_;
    ResolvedObject held_;
};

// The bytes of a string; in a literal string a backslash at the end of a
// line continues the string on the next one and stands for nothing.
std::vector<uint8_t> StringBytes(const Document& doc, PdfObject string) {
    // Other string kinds have no backslash escapes, so they are decoded directly.
    if (StringKind(doc, string) != kLiteralString) return DecodeStringBytes(doc, string);
    std::span<const uint8_t> source = StringData(doc, string);
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < source.size(); ++i) {
        // A backslash that is the very last byte has nothing to pair with and is copied like an
        // ordinary byte below.
        if (source[i] == '\\' && i + 1 < source.size()) {
            if (source[i + 1] == '\r' || source[i + 1] == '\n') {
                // A CR LF pair counts as one line end. The step is 2 for it and 1 for a lone CR or
                // LF, and the loop's own increment then moves past the line end.
                i += source[i + 1] == '\r' && i + 2 < source.size() && source[i + 2] == '\n' ? 2 : 1;
                continue;
            }
            // Any other escape is copied as a pair, so its second byte is never taken for the
            // start of a new escape. In two backslashes followed by a line feed, the first two
            // belong together and the line feed stays in the string.
            joined.push_back(source[i]);
            joined.push_back(source[++i]);
            continue;
        }
        joined.push_back(source[i]);
    }
    return Unescape(joined);
}

// Bytes of a string from the PDF, kept on one comment line.
std::string CommentString(const Document& doc, PdfObject string) { return CommentSafe(StringBytes(doc, string)); }

// Integers are printed from their payload without passing through NumberOf. The trailing space
// separates list elements, so lines built with this end in a space before the line feed.
void AppendNumber(std::string& out, PdfObject number) {
    if (IsDirect(number, kInteger)) {
        AppendInt(out, PayloadOf(number));
    } else {
        AppendReal(out, NumberOf(number));
    }
    out += ' ';
}

// A direct array of numbers with count elements (any count when count < 0).
bool IsNumberArray(const Document& doc, PdfObject array, int32_t count) {
    // The type is tested before the count is read, so a missing or mistyped entry just yields
    // false. With a negative count an empty array passes too, and the caller then writes the
    // keyword alone.
    if (!IsDirect(array, kArray)) return false;
    const uint32_t n = ArrayCount(doc, array);
    if (count >= 0 && n != static_cast<uint32_t>(count)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (!IsNumber(ArrayAt(doc, array, i))) return false;
    }
    return true;
}

// "keyword" followed by the array's numbers and a line feed.
void AppendNumberLine(const Document& doc, std::string& out, const char* keyword, PdfObject array,
                      int32_t count) {
    // The whole array is checked before anything is appended, so a bad element drops the line
    // instead of leaving it half written. With count 4, [0 0 100 50] gives the keyword and "0 0
    // 100 50 ".
    if (!IsNumberArray(doc, array, count)) return;
    out += keyword;
    for (uint32_t i = 0; i < ArrayCount(doc, array); ++i) AppendNumber(out, ArrayAt(doc, array, i));
    out += '\n';
}

// "keyword" followed by two integers.
void AppendIntegerPair(const Document& doc, std::string& out, const char* keyword, PdfObject array) {
    if (!IsNumberArray(doc, array, 2)) return;
    out += keyword;
    for (uint32_t i = 0; i < 2; ++i) {
        // The cast drops a fraction toward zero: 612.9 is written as 612.
        AppendInt(out, static_cast<int64_t>(NumberOf(ArrayAt(doc, array, i))));
        out += ' ';
    }
    out += '\n';
}

// A missing value writes no line at all, which keeps it distinct from an explicit false.
void AppendBooleanLine(std::string& out, const char* keyword, PdfObject value) {
    if (!IsDirect(value, kBoolean)) return;
    out += keyword;
    out += PayloadOf(value) != 0 ? "true\n" : "false\n";
}

// The result is built from a character pointer, so it ends at the first null byte in the buffer.
std::string NameText(const Document& doc, NameId name, NameTextMode mode) {
    char buffer[128];
    GetNameText(doc, name, buffer, sizeof buffer, mode);
    return buffer;
}

// The file name: the F string of the file specification (a dictionary's F,
// or the specification itself when it is a string), at most 255 bytes, with
// line continuations dropped.
std::string FileName(const VersionDictionary& version) {
    Document& doc = version.Doc();
    ResolvedObject spec(doc, version.Get(nm::F));
    PdfObject string = spec.Get();
    // Declared outside the branch so that the object string is taken from still exists when its
    // bytes are read below.
    ResolvedObject inner;
    if (spec.Is(kDictionary)) {
        inner = ResolvedObject(doc, DictGet(doc, spec.Get(), nm::F));
        string = inner.Get();
    }
    if (!IsDirect(string, kString)) return {};
    std::vector<uint8_t> kept = StringBytes(doc, string);
    // The cut comes before CommentSafe, so the limit counts decoded bytes and not the length of
    // the text written.
    if (kept.size() > 255) kept.resize(255);
    return CommentSafe(kept);
}

Status Write(Document& doc, const std::string& text) { return WriteOutput(doc, text); }

}  // namespace

OpiComments::~OpiComments() = default;

std::unique_ptr<OpiComments> CreateOpi(Document& doc, PdfObject value) {
    OwnedObject opi = IsReference(value) ? ResolveObject(doc, RefKey(value)) : DeepCopy(doc, value);
    if (!opi.Is(kDictionary)) {
        return nullptr;
    }
    // 1.3 is tested first, so a dictionary holding both entries gets 1.3 comments. Ownership of
    // opi moves into the new object.
    if (DictHas(doc, opi.Get(), nm::v1_3)) return std::make_unique<Opi13Comments>(doc, std::move(opi));
    if (DictHas(doc, opi.Get(), nm::v2_0)) return std::make_unique<Opi20Comments>(doc, std::move(opi));
    return nullptr;
}

// The BeginOPI line is not written here; for 1.3 it opens CommentText.
Status Opi13Comments::WriteBegin() { return Write(doc_, "save\n"); }

// Closes, innermost first, the BeginObject that ends CommentText, the BeginOPI that starts it, and
// the save from WriteBegin.
Status Opi13Comments::WriteEnd() { return Write(doc_, "%%EndObject\n%%EndOPI\nrestore\n"); }

Status Opi13Comments::WriteComments() { return Write(doc_, CommentText()); }

std::string Opi13Comments::CommentText() const {
    VersionDictionary v(doc_, opi_.Get(), nm::v1_3);
    std::string out = "%%BeginOPI: 1.3\n%ALDImageFilename: ";
    out += FileName(v);
    out += '\n';
    AppendNumberLine(doc_, out, "%ALDImageCropRect: ", v.Get(nm::CropRect), 4);
    if (PdfObject color = v.Get(nm::Color); IsDirect(color, kArray) && ArrayCount(doc_, color) == 5) {
        bool numbers = true;
        // The four leading elements are checked before the keyword goes out; the fifth, when it is
        // a string, follows them in parentheses.
        for (uint32_t i = 0; i < 4; ++i) numbers = numbers && IsNumber(ArrayAt(doc_, color, i));
        if (numbers) {
            out += "%ALDImageColor: ";
            for (uint32_t i = 0; i < 4; ++i) AppendNumber(out, ArrayAt(doc_, color, i));
            if (IsDirect(ArrayAt(doc_, color, 4), kString)) {
                out += '(';
                out += CommentString(doc_, ArrayAt(doc_, color, 4));
                out += ')';
            }
            out += '\n';
        }
    }
    if (PdfObject type = v.Get(nm::ColorType); IsDirect(type, kName)) {
        out += "%ALDImageColorType: ";
        out += CommentSafe(NameText(doc_, static_cast<NameId>(PayloadOf(type)), NameTextMode::String));
        out += '\n';
    }
    AppendNumberLine(doc_, out, "%ALDImageCropFixed: ", v.Get(nm::CropFixed), 4);
    AppendNumberLine(doc_, out, "%ALDImageGrayMap: ", v.Get(nm::GrayMap), -1);
    if (PdfObject id = v.Get(nm::ID); IsDirect(id, kString)) {
        out += "%ALDImageID: ";
        out += CommentString(doc_, id);
        out += '\n';
    }
    AppendIntegerPair(doc_, out, "%ALDImageType: ", v.Get(nm::ImageType));
    AppendBooleanLine(out, "%ALDImageOverprint: ", v.Get(nm::Overprint));
    AppendNumberLine(doc_, out, "%ALDImagePosition: ", v.Get(nm::Position), 8);
    AppendNumberLine(doc_, out, "%ALDImageResolution: ", v.Get(nm::Resolution), 2);
    AppendIntegerPair(doc_, out, "%ALDImageDimensions: ", v.Get(nm::Size));
    if (PdfObject tags = v.Get(nm::Tags); IsDirect(tags, kArray)) {
        // Tags alternate number and text. An unpaired last element is ignored: with 5 elements the
        // pairs start at 0 and 2. Writing the test as i + 1 also keeps an empty array from
        // wrapping the unsigned count.
        for (uint32_t i = 0; i + 1 < ArrayCount(doc_, tags); i += 2) {
            PdfObject number = ArrayAt(doc_, tags, i);
            PdfObject text = ArrayAt(doc_, tags, i + 1);
            // Only the mismatched pair is skipped; later pairs are still written. The pair 270,
            // (Map) becomes "%ALDImageASCIITag270: Map".
            if (!IsDirect(number, kInteger) || !IsDirect(text, kString)) continue;
            out += "%ALDImageASCIITag";
            AppendInt(out, PayloadOf(number));
            out += ": ";
            out += CommentString(doc_, text);
            out += '\n';
        }
    }
    if (PdfObject tint = v.Get(nm::Tint); IsNumber(tint)) {
        out += "%ALDImageTint: ";
        // Done by hand because AppendNumber would leave a space before the line feed.
        if (IsDirect(tint, kInteger)) {
            AppendInt(out, PayloadOf(tint));
        } else {
            AppendReal(out, NumberOf(tint));
        }
        out += '\n';
    }
    AppendBooleanLine(out, "%ALDImageTransparency: ", v.Get(nm::Transparency));
    out += "%%BeginObject: image\n";
    return out;
}

// Unlike 1.3, the BeginOPI line belongs to this write, so CommentText starts directly with the
// file name.
Status Opi20Comments::WriteBegin() { return Write(doc_, "save\n%%BeginOPI: 2.0\n"); }

// EndIncludedImage matches the last line of CommentText; EndOPI and restore match WriteBegin.
Status Opi20Comments::WriteEnd() { return Write(doc_, "%%EndIncludedImage\n%%EndOPI\nrestore\n"); }

Status Opi20Comments::WriteComments() { return Write(doc_, CommentText()); }

std::string Opi20Comments::CommentText() const {
    VersionDictionary v(doc_, opi_.Get(), nm::v2_0);
    std::string out = "%%ImageFileName: ";
    out += FileName(v);
    out += '\n';
    AppendIntegerPair(doc_, out, "%%ImageDimensions: ", v.Get(nm::Size));
    AppendNumberLine(doc_, out, "%%ImageCropRect: ", v.Get(nm::CropRect), 4);
    AppendIntegerPair(doc_, out, "%%IncludedImageDimensions: ", v.Get(nm::IncludedImageDimensions));
    if (PdfObject quality = v.Get(nm::IncludedImageQuality); IsNumber(quality)) {
        out += "%%IncludedImageQuality: ";
        // Written as an integer, so a fraction is dropped.
        AppendInt(out, static_cast<int64_t>(NumberOf(quality)));
        out += '\n';
    }
    // Inks is either one of two accepted names or an array led by the name monochrome; anything
    // else writes no line.
    PdfObject inks = v.Get(nm::Inks);
    if (IsDirect(inks, kName)) {
        const std::string name = NameText(doc_, static_cast<NameId>(PayloadOf(inks)), NameTextMode::Name);
        if (name == "full_color" || name == "registration") {
            out += "%%ImageInks: " + name + "\n";
        }
    } else if (IsDirect(inks, kArray) && ArrayCount(doc_, inks) > 0 && IsDirect(ArrayAt(doc_, inks, 0), kName) &&
               NameText(doc_, static_cast<NameId>(PayloadOf(ArrayAt(doc_, inks, 0))), NameTextMode::Name) ==
                   "monochrome") {
        const uint32_t count = ArrayCount(doc_, inks);
        out += "%%ImageInks: monochrome ";
        // The leading name is not counted and the rest are pairs: 5 elements give (5 - 1) / 2 = 2
        // inks.
        AppendInt(out, (count - 1) / 2);
        out += ' ';
        // Starts at 1 to pass over the leading name. A well-formed pair comes out as "(Black) 1 ".
        for (uint32_t i = 1; i + 1 < count; i += 2) {
            PdfObject ink = ArrayAt(doc_, inks, i);
            PdfObject density = ArrayAt(doc_, inks, i + 1);
            if (!IsDirect(ink, kString) || !IsNumber(density)) continue;
            out += '(';
            out += CommentString(doc_, ink);
            out += ") ";
            AppendNumber(out, density);
        }
        out += '\n';
    }
    if (PdfObject main = v.Get(nm::MainImage); IsDirect(main, kString)) {
        out += "%%MainImage: ";
        out += CommentString(doc_, main);
        out += '\n';
    }
    AppendBooleanLine(out, "%%ImageOverprint: ", v.Get(nm::Overprint));
    if (PdfObject tags = v.Get(nm::Tags); IsDirect(tags, kArray)) {
        for (uint32_t i = 0; i + 1 < ArrayCount(doc_, tags); i += 2) {
            PdfObject number = ArrayAt(doc_, tags, i);
            PdfObject text = ArrayAt(doc_, tags, i + 1);
            // The same pairing as in 1.3, but the number follows the keyword and the text is in
            // parentheses: "%%TIFFASCIITag: 270 (Map)".
            if (!IsDirect(number, kInteger) || !IsDirect(text, kString)) continue;
            out += "%%TIFFASCIITag: ";
            AppendInt(out, PayloadOf(number));
            out += " (";
            out += CommentString(doc_, text);
            out += ")\n";
        }
    }
    // The block the end comment closes.
    out += "%%BeginIncludedImage\n";
    return out;
}

}  // namespace velpra
