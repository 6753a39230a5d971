#include "xobjects/OpiComments.h"

#include <span>
#include <vector>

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
    VersionDictionary(PdfObject opi, NameId version) : held_(DictGet(opi, version)) {}
    PdfObject Get(NameId key) const { return DictGet(held_.Get(), key); }
    bool IsDictionary() const { return held_.Is(kDictionary); }

private:
    ResolvedObject held_;
};

// The bytes of a string; in a literal string a backslash at the end of a
// line continues the string on the next one and stands for nothing.
std::vector<uint8_t> StringBytes(PdfObject string) {
    if (StringKind(string) != kLiteralString) return DecodeStringBytes(string);
    std::span<const uint8_t> source = StringData(string);
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\\' && i + 1 < source.size()) {
            if (source[i + 1] == '\r' || source[i + 1] == '\n') {
                i += source[i + 1] == '\r' && i + 2 < source.size() && source[i + 2] == '\n' ? 2 : 1;
                continue;
            }
            joined.push_back(source[i]);
            joined.push_back(source[++i]);
            continue;
        }
        joined.push_back(source[i]);
    }
    return Unescape(joined);
}

// Bytes of a string from the PDF, kept on one comment line.
std::string CommentString(PdfObject string) { return CommentSafe(StringBytes(string)); }

void AppendNumber(std::string& out, PdfObject number) {
    if (IsDirect(number, kInteger)) {
        AppendInt(out, PayloadOf(number));
    } else {
        AppendReal(out, NumberOf(number));
    }
    out += ' ';
}

// A direct array of numbers with count elements (any count when count < 0).
bool IsNumberArray(PdfObject array, int32_t count) {
    if (!IsDirect(array, kArray)) return false;
    const uint32_t n = ArrayCount(array);
    if (count >= 0 && n != static_cast<uint32_t>(count)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (!IsNumber(ArrayAt(array, i))) return false;
    }
    return true;
}

// "keyword" followed by the array's numbers and a line feed.
void AppendNumberLine(std::string& out, const char* keyword, PdfObject array, int32_t count) {
    if (!IsNumberArray(array, count)) return;
    out += keyword;
    for (uint32_t i = 0; i < ArrayCount(array); ++i) AppendNumber(out, ArrayAt(array, i));
    out += '\n';
}

// "keyword" followed by two integers.
void AppendIntegerPair(std::string& out, const char* keyword, PdfObject array) {
    if (!IsNumberArray(array, 2)) return;
    out += keyword;
    for (uint32_t i = 0; i < 2; ++i) {
        AppendInt(out, static_cast<int64_t>(NumberOf(ArrayAt(array, i))));
        out += ' ';
    }
    out += '\n';
}

void AppendBooleanLine(std::string& out, const char* keyword, PdfObject value) {
    if (!IsDirect(value, kBoolean)) return;
    out += keyword;
    out += PayloadOf(value) != 0 ? "true\n" : "false\n";
}

std::string NameText(NameId name, NameTextMode mode) {
    char buffer[128];
    GetNameText(name, buffer, sizeof buffer, mode);
    return buffer;
}

// The file name: the F string of the file specification (a dictionary's F,
// or the specification itself when it is a string), at most 255 bytes, with
// line continuations dropped.
std::string FileName(const VersionDictionary& version) {
    ResolvedObject spec(version.Get(nm::F));
    PdfObject string = spec.Get();
    ResolvedObject inner;
    if (spec.Is(kDictionary)) {
        inner = ResolvedObject(DictGet(spec.Get(), nm::F));
        string = inner.Get();
    }
    if (!IsDirect(string, kString)) return {};
    std::vector<uint8_t> kept = StringBytes(string);
    if (kept.size() > 255) kept.resize(255);
    return CommentSafe(kept);
}

int32_t Write(const std::string& text) { return WriteOutput(text); }

}  // namespace

OpiComments::~OpiComments() { Release(opi_); }

std::unique_ptr<OpiComments> CreateOpi(PdfObject value) {
    PdfObject opi = IsReference(value) ? ResolveObject(RefKey(value)) : DeepCopy(value);
    if (!IsDirect(opi, kDictionary)) {
        Release(opi);
        return nullptr;
    }
    if (DictHas(opi, nm::v1_3)) return std::make_unique<Opi13Comments>(opi);
    if (DictHas(opi, nm::v2_0)) return std::make_unique<Opi20Comments>(opi);
    Release(opi);
    return nullptr;
}

int32_t Opi13Comments::WriteBegin() { return Write("save\n"); }

int32_t Opi13Comments::WriteEnd() { return Write("%%EndObject\n%%EndOPI\nrestore\n"); }

int32_t Opi13Comments::WriteComments() { return Write(CommentText()); }

std::string Opi13Comments::CommentText() const {
    VersionDictionary v(opi_, nm::v1_3);
    std::string out = "%%BeginOPI: 1.3\n%ALDImageFilename: ";
    out += FileName(v);
    out += '\n';
    AppendNumberLine(out, "%ALDImageCropRect: ", v.Get(nm::CropRect), 4);
    if (PdfObject color = v.Get(nm::Color); IsDirect(color, kArray) && ArrayCount(color) == 5) {
        bool numbers = true;
        for (uint32_t i = 0; i < 4; ++i) numbers = numbers && IsNumber(ArrayAt(color, i));
        if (numbers) {
            out += "%ALDImageColor: ";
            for (uint32_t i = 0; i < 4; ++i) AppendNumber(out, ArrayAt(color, i));
            if (IsDirect(ArrayAt(color, 4), kString)) {
                out += '(';
                out += CommentString(ArrayAt(color, 4));
                out += ')';
            }
            out += '\n';
        }
    }
    if (PdfObject type = v.Get(nm::ColorType); IsDirect(type, kName)) {
        out += "%ALDImageColorType: ";
        out += CommentSafe(NameText(static_cast<NameId>(PayloadOf(type)), NameTextMode::String));
        out += '\n';
    }
    AppendNumberLine(out, "%ALDImageCropFixed: ", v.Get(nm::CropFixed), 4);
    AppendNumberLine(out, "%ALDImageGrayMap: ", v.Get(nm::GrayMap), -1);
    if (PdfObject id = v.Get(nm::ID); IsDirect(id, kString)) {
        out += "%ALDImageID: ";
        out += CommentString(id);
        out += '\n';
    }
    AppendIntegerPair(out, "%ALDImageType: ", v.Get(nm::ImageType));
    AppendBooleanLine(out, "%ALDImageOverprint: ", v.Get(nm::Overprint));
    AppendNumberLine(out, "%ALDImagePosition: ", v.Get(nm::Position), 8);
    AppendNumberLine(out, "%ALDImageResolution: ", v.Get(nm::Resolution), 2);
    AppendIntegerPair(out, "%ALDImageDimensions: ", v.Get(nm::Size));
    if (PdfObject tags = v.Get(nm::Tags); IsDirect(tags, kArray)) {
        for (uint32_t i = 0; i + 1 < ArrayCount(tags); i += 2) {
            PdfObject number = ArrayAt(tags, i);
            PdfObject text = ArrayAt(tags, i + 1);
            if (!IsDirect(number, kInteger) || !IsDirect(text, kString)) continue;
            out += "%ALDImageASCIITag";
            AppendInt(out, PayloadOf(number));
            out += ": ";
            out += CommentString(text);
            out += '\n';
        }
    }
    if (PdfObject tint = v.Get(nm::Tint); IsNumber(tint)) {
        out += "%ALDImageTint: ";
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

int32_t Opi20Comments::WriteBegin() { return Write("save\n%%BeginOPI: 2.0\n"); }

int32_t Opi20Comments::WriteEnd() { return Write("%%EndIncludedImage\n%%EndOPI\nrestore\n"); }

int32_t Opi20Comments::WriteComments() { return Write(CommentText()); }

std::string Opi20Comments::CommentText() const {
    VersionDictionary v(opi_, nm::v2_0);
    std::string out = "%%ImageFileName: ";
    out += FileName(v);
    out += '\n';
    AppendIntegerPair(out, "%%ImageDimensions: ", v.Get(nm::Size));
    AppendNumberLine(out, "%%ImageCropRect: ", v.Get(nm::CropRect), 4);
    AppendIntegerPair(out, "%%IncludedImageDimensions: ", v.Get(nm::IncludedImageDimensions));
    if (PdfObject quality = v.Get(nm::IncludedImageQuality); IsNumber(quality)) {
        out += "%%IncludedImageQuality: ";
        AppendInt(out, static_cast<int64_t>(NumberOf(quality)));
        out += '\n';
    }
    PdfObject inks = v.Get(nm::Inks);
    if (IsDirect(inks, kName)) {
        const std::string name = NameText(static_cast<NameId>(PayloadOf(inks)), NameTextMode::Name);
        if (name == "full_color" || name == "registration") {
            out += "%%ImageInks: " + name + "\n";
        }
    } else if (IsDirect(inks, kArray) && ArrayCount(inks) > 0 && IsDirect(ArrayAt(inks, 0), kName) &&
               NameText(static_cast<NameId>(PayloadOf(ArrayAt(inks, 0))), NameTextMode::Name) ==
                   "monochrome") {
        const uint32_t count = ArrayCount(inks);
        out += "%%ImageInks: monochrome ";
        AppendInt(out, (count - 1) / 2);
        out += ' ';
        for (uint32_t i = 1; i + 1 < count; i += 2) {
            PdfObject ink = ArrayAt(inks, i);
            PdfObject density = ArrayAt(inks, i + 1);
            if (!IsDirect(ink, kString) || !IsNumber(density)) continue;
            out += '(';
            out += CommentString(ink);
            out += ") ";
            AppendNumber(out, density);
        }
        out += '\n';
    }
    if (PdfObject main = v.Get(nm::MainImage); IsDirect(main, kString)) {
        out += "%%MainImage: ";
        out += CommentString(main);
        out += '\n';
    }
    AppendBooleanLine(out, "%%ImageOverprint: ", v.Get(nm::Overprint));
    if (PdfObject tags = v.Get(nm::Tags); IsDirect(tags, kArray)) {
        for (uint32_t i = 0; i + 1 < ArrayCount(tags); i += 2) {
            PdfObject number = ArrayAt(tags, i);
            PdfObject text = ArrayAt(tags, i + 1);
            if (!IsDirect(number, kInteger) || !IsDirect(text, kString)) continue;
            out += "%%TIFFASCIITag: ";
            AppendInt(out, PayloadOf(number));
            out += " (";
            out += CommentString(text);
            out += ")\n";
        }
    }
    // The block the end comment closes.
    out += "%%BeginIncludedImage\n";
    return out;
}

}  // namespace velpra
