/*
 * Rewrites a PDF inline image as PostScript text, from its dictionary operands to the closing EI.
 * TranslateInlineImage gathers the key and value pairs above the top mark and passes them to
 * InlineImageWriter, whose Write builds the dictionary text, finds where the image data ends, and
 * copies or re-encodes that data. The head, colour space and body are appended in that order,
 * because each step uses fields the earlier ones set. On a page the data follows ID with its
 * length given; in other contexts it goes out through a data source. The consumed count tells the
 * caller where to go on reading.
 */
#include "page/InlineImage.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/ErrorInfo.h"
#include "codec/CodecChannel.h"
#include "pdf/Document.h"
#include "pdf/FilterParameters.h"
#include "pdf/Limits.h"
#include "pdf/OperandStack.h"
#include "pdf/StringDecoding.h"
#include "ps/DataEmbedding.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceScope.h"

namespace velpra {
namespace {

// Copied ASCII text at most this long goes into a procedure as one string.
constexpr size_t kCopiedAsciiLength = 65536;
// EI candidates tried when looking for the end of filtered data.
constexpr uint32_t kMaxEndCandidates = 64;
// White space skipped at most before JPEG data.
constexpr uint32_t kMaxLeadingWhite = 16;

// NUL counts as white space here, as PDF syntax has it.
bool IsWhite(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0; }

// These characters end a keyword without white space, so the EI in "EI/" is still recognised.
bool IsDelimiter(uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// Position of the next "EI" keyword at or after from (white space before
// it, white space, a delimiter or the end after it); length when none.
uint32_t FindEndKeyword(const uint8_t* data, uint32_t length, uint32_t from) {
    // The search starts at 1 at the earliest because the byte before the keyword is read.
    for (uint32_t i = std::max(from, 1u); i + 1 < length; ++i) {
        if (data[i] == 'E' && data[i + 1] == 'I' && IsWhite(data[i - 1]) &&
            (i + 2 == length || IsWhite(data[i + 2]) || IsDelimiter(data[i + 2]))) {
            return i;
        }
    }
    // An EI at the very start has no byte before it, so the loop cannot see it. It is taken only
    // when no later keyword was found.
    if (from == 0 && length >= 2 && data[0] == 'E' && data[1] == 'I') return 0;
    return length;
}

// Where the loop goes on after image data ending at end: the EI keyword
// when only white space lies between, else the next EI keyword.
uint32_t ResumeAfter(const uint8_t* data, uint32_t length, uint32_t end) {
    // Clamping keeps the reads inside data. Unlike FindEndKeyword, the test after this accepts an
    // EI that follows the data with no white space between, as in "~>EI".
    uint32_t i = std::min(end, length);
    while (i < length && IsWhite(data[i])) ++i;
    if (i + 1 < length && data[i] == 'E' && data[i + 1] == 'I' &&
        (i + 2 == length || IsWhite(data[i + 2]) || IsDelimiter(data[i + 2]))) {
        return i;
    }
    if (i >= length) return length;
    // Something other than EI follows the data, so the bytes up to the next keyword are passed
    // over.
    const uint32_t next = FindEndKeyword(data, length, end);
    return next;
}

// The value is not released through this struct. TranslateInlineImage releases the operands once
// the image is written.
struct Entry {
    NameId key = 0;
    PdfObject value;
};

// The image dictionary's entries, abbreviated keys taken as their full names.
class ImageDictionary {
public:
    // Searches from the back, so the last of several equal keys wins. A missing key gives a null
    // object, which the callers' type tests treat as absent.
    PdfObject Get(NameId full) const {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->key == full) return it->value;
        }
        return MakeNull();
    }
    bool Has(NameId full) const {
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == full; });
    }
    std::vector<Entry> entries;
};

// Full names and unknown keys pass through unchanged, so a dictionary may mix short and long
// forms.
NameId FullKey(NameId key) {
    switch (key) {
        case nm::W: return nm::Width;
        case nm::H: return nm::Height;
        case nm::BPC: return nm::BitsPerComponent;
        case nm::IM: return nm::ImageMask;
        case nm::CS: return nm::ColorSpace;
        case nm::D: return nm::Decode;
        case nm::I: return nm::Interpolate;
        case nm::F: return nm::Filter;
        case nm::DP: return nm::DecodeParms;
        default: return key;
    }
}

NameId FullSpaceName(NameId name) {
    switch (name) {
        case nm::G: return nm::DeviceGray;
        case nm::RGB: return nm::DeviceRGB;
        case nm::CMYK: return nm::DeviceCMYK;
        case nm::I: return nm::Indexed;
        default: return name;
    }
}

// Unknown filters pass through unchanged, and ClassifyFilters then leaves them out of its choice.
NameId FullFilterName(NameId name) {
    switch (name) {
        case nm::AHx: return nm::ASCIIHexDecode;
        case nm::A85: return nm::ASCII85Decode;
        case nm::LZW: return nm::LZWDecode;
        case nm::Fl: return nm::FlateDecode;
        case nm::RL: return nm::RunLengthDecode;
        case nm::CCF: return nm::CCITTFaxDecode;
        case nm::DCT: return nm::DCTDecode;
        default: return name;
    }
}

// The result 0 means "not a name", and AppendIndexed tests for it before asking the scope.
NameId NameOf(PdfObject value) { return IsDirect(value, kName) ? static_cast<NameId>(PayloadOf(value)) : 0; }

// Reals are cut toward zero, so 8.9 gives 8. Anything else gives 0, so a missing Width makes
// ExpectedSize return 0.
int32_t IntegerOf(PdfObject value) {
    if (IsDirect(value, kInteger)) return PayloadOf(value);
    if (IsDirect(value, kReal)) return static_cast<int32_t>(RealOf(value));
    return 0;
}

// A null result tells the caller that the name is no device space and must be looked up in the
// scope. The names carry no slash, so PostScript executes them instead of pushing them as
// literals.
const char* DeviceSpaceText(NameId full) {
    switch (full) {
        case nm::DeviceGray: return "DefaultGray";
        case nm::DeviceRGB: return "DefaultRGB";
        case nm::DeviceCMYK: return "DefaultCMYK";
        default: return nullptr;
    }
}

void AppendNumber(std::string& out, PdfObject value) {
    if (IsDirect(value, kInteger)) {
        AppendInt(out, PayloadOf(value));
    } else {
        AppendReal(out, NumberOf(value));
    }
    out += ' ';
}

// Breaks the line after every 64 bytes, or 128 digits. PostScript ignores white space inside a hex
// string.
void AppendHex(std::string& out, const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += '<';
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 64 == 0) out += '\n';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    out += '>';
}

// Decodes input with one filter, stopping once limit bytes are produced or
// the decoder ends. 0, or -1 on a decoder failure; out then holds what was
// decoded before it.
Status DecodeBytes(Document& doc, uint32_t kind, PdfObject parameters, const uint8_t* input, uint32_t length,
                   size_t limit, std::vector<uint8_t>& out) {
    out.clear();
    CodecChannel decoder = MakeCodecChannel(doc, 0, kind, parameters);
    std::vector<uint8_t> buffer(65536);
    uint32_t offset = 0;
    // idle counts calls in a row that neither took input nor gave output, and any progress resets
    // it. Without it, a decoder waiting for more of a truncated input would loop forever. Running
    // out this way still returns 0, so callers must compare the size of out with what they need.
    for (uint32_t idle = 0; idle < kMaxIdleDecodeCalls && out.size() < limit;) {
        uint32_t offered = length - offset;
        // Offering the decoder no more room than the limit leaves keeps out from ever growing past
        // limit.
        uint32_t produced = static_cast<uint32_t>(std::min<size_t>(buffer.size(), limit - out.size()));
        const int32_t status = decoder.Decode(input + offset, &offered, buffer.data(), &produced);
        if (status == -1) return -1;
        offset += offered;
        out.insert(out.end(), buffer.data(), buffer.data() + produced);
        // The end of the data is tested only after the insert, because the last call may still
        // have produced bytes.
        if (status == 0) break;
        idle = offered == 0 && produced == 0 ? idle + 1 : 0;
    }
    return 0;
}

// Describes at most two layers: an outer ASCII filter and one binary filter beneath it.
struct FilterChoice {
    bool ascii85 = false;   // the data is ASCII85 text
    bool asciiHex = false;  // the data is ASCIIHex text
    NameId binary = 0;      // the binary filter (full name), 0 for none
    PdfObject binaryParms;  // its parameters
    PdfObject parmsArray;   // DecodeParms when it is an array
};

// Looks at the first filter, and at the second only when the first is an ASCII one. For [/A85 /Fl]
// the result is ascii85 set, binary FlateDecode and the second element of DecodeParms.
FilterChoice ClassifyFilters(const Document& doc, const ImageDictionary& dict) {
    FilterChoice choice;
    PdfObject filter = dict.Get(nm::Filter);
    PdfObject parms = dict.Get(nm::DecodeParms);
    auto classify = [&](NameId name, PdfObject p, bool asciiAllowed) {
        const NameId full = FullFilterName(name);
        if (asciiAllowed && full == nm::ASCII85Decode) {
            choice.ascii85 = true;
        } else if (asciiAllowed && full == nm::ASCIIHexDecode) {
            choice.asciiHex = true;
        } else if (full == nm::LZWDecode || full == nm::FlateDecode || full == nm::RunLengthDecode ||
                   full == nm::CCITTFaxDecode || full == nm::DCTDecode) {
            choice.binary = full;
            choice.binaryParms = p;
        }
    };
    if (IsDirect(filter, kName)) {
        classify(NameOf(filter), parms, true);
    } else if (IsDirect(filter, kArray) && ArrayCount(doc, filter) > 0) {
        // Parameters are matched to an array of filters only by position; a single dictionary
        // beside a filter array is not used.
        const bool parmArray = IsDirect(parms, kArray);
        if (parmArray) choice.parmsArray = parms;
        classify(NameOf(ArrayAt(doc, filter, 0)), parmArray ? ArrayAt(doc, parms, 0) : MakeNull(), true);
        if (choice.ascii85 || choice.asciiHex) {
            if (ArrayCount(doc, filter) > 1) {
                // Passing false keeps a second ASCII filter from being recorded, as only the
                // outermost layer may be text.
                classify(NameOf(ArrayAt(doc, filter, 1)), parmArray ? ArrayAt(doc, parms, 1) : MakeNull(), false);
            }
        }
    }
    return choice;
}

// Writes one image. It keeps references to the document and the dictionary, so both must outlive
// it, and its fields are filled by the Append methods as Write calls them.
class InlineImageWriter {
public:
    InlineImageWriter(Document& doc, const ImageDictionary& dict, ResourceScope* scope, uint32_t context)
        : doc_(doc), dict_(dict), scope_(scope), context_(context) {}

    Status Write(const uint8_t* data, uint32_t length, uint32_t* consumed);

private:
    void AppendHead(std::string& text);
    void AppendColorSpace(std::string& text);
    void AppendIndexed(std::string& text, PdfObject array);
    void AppendBody(std::string& text, const FilterChoice& filters);
    uint64_t ExpectedSize() const;
    // Writes the data (and DataLength and ID around it as the context needs).
    Status WriteEncoded(uint32_t encoderKind, const std::vector<uint8_t>& bytes, std::string& text);
    Status WriteCopied(const uint8_t* bytes, size_t count, bool hex, std::string& text);

    Document& doc_;
    const ImageDictionary& dict_;
    ResourceScope* scope_;
    uint32_t context_;
    bool mask_ = false;
    int32_t width_ = 0, height_ = 0, bits_ = 0;
    // Stays false when no ColorSpace entry was written; AppendBody then adds no default Decode for
    // the family.
    bool familyKnown_ = false;
    ColorSpaceFamily family_{};
    // Starts at 1, which is right for stencil masks and is also what ExpectedSize uses when the
    // colour space stays unknown.
    uint32_t components_ = 1;
};

// Must run before the other Append methods: it sets mask_, which turns off the colour space, and
// the sizes used for Decode and ExpectedSize.
void InlineImageWriter::AppendHead(std::string& text) {
    width_ = IntegerOf(dict_.Get(nm::Width));
    height_ = IntegerOf(dict_.Get(nm::Height));
    bits_ = IntegerOf(dict_.Get(nm::BitsPerComponent));
    PdfObject mask = dict_.Get(nm::ImageMask);
    mask_ = IsDirect(mask, kBoolean) && PayloadOf(mask) != 0;
    if (mask_ && bits_ == 0) bits_ = 1;  // a stencil mask has one bit per sample
    text += "BI\n/Width ";
    AppendInt(text, width_);
    text += "\n/Height ";
    AppendInt(text, height_);
    text += "\n/BitsPerComponent ";
    AppendInt(text, bits_);
    text += '\n';
    if (mask_) text += "/ImageMask true\n";
}

// Handles [/Indexed base highest lookup]. Nothing is added to text until the base is resolved, so
// an unknown base leaves no half-written entry.
void InlineImageWriter::AppendIndexed(std::string& text, PdfObject array) {
    PdfObject base = ArrayAt(doc_, array, 1);
    std::string baseText;
    uint32_t baseComponents = 0;
    if (const char* device = DeviceSpaceText(FullSpaceName(NameOf(base)))) {
        baseText = std::string(device) + " ";
    } else if (scope_ != nullptr && NameOf(base) != 0) {
        ColorSpaceFamily family{};
        // The return value is not used; an empty baseText is what shows that the name was not
        // found.
        scope_->FindColorSpace(NameOf(base), baseText, &family, &baseComponents);
    }
    if (baseText.empty()) return;  // no base to index into
    text += "/ColorSpace [/Indexed ";
    text += baseText;
    AppendInt(text, IntegerOf(ArrayAt(doc_, array, 2)));
    text += ' ';
    PdfObject lookup = ArrayAt(doc_, array, 3);
    if (IsDirect(lookup, kString)) AppendHex(text, DecodeStringBytes(doc_, lookup));
    text += "]\n";
    familyKnown_ = true;
    family_ = ColorSpaceFamily::Indexed;
    // A pixel holds one index however many components the base has, so ExpectedSize must count 1.
    components_ = 1;
}

void InlineImageWriter::AppendColorSpace(std::string& text) {
    if (mask_) return;
    PdfObject space = dict_.Get(nm::ColorSpace);
    if (IsDirect(space, kName)) {
        const NameId full = FullSpaceName(NameOf(space));
        if (const char* device = DeviceSpaceText(full)) {
            text += "/ColorSpace ";
            text += device;
            text += '\n';
            familyKnown_ = true;
            family_ = full == nm::DeviceGray   ? ColorSpaceFamily::DeviceGray
                      : full == nm::DeviceRGB ? ColorSpaceFamily::DeviceRGB
                                              : ColorSpaceFamily::DeviceCMYK;
            components_ = full == nm::DeviceGray ? 1 : full == nm::DeviceRGB ? 3 : 4;
            return;
        }
        std::string operand;
        ColorSpaceFamily family{};
        uint32_t components = 1;
        // The entry is written only when the scope gave some operand text. Otherwise the family
        // stays unknown and the image goes out without a ColorSpace.
        if (scope_ != nullptr && scope_->FindColorSpace(full, operand, &family, &components) && !operand.empty()) {
            text += "/ColorSpace " + operand + "\n";
            familyKnown_ = true;
            family_ = family;
            // At least one component is kept, so the expected size does not fall to zero because
            // of the colour space.
            components_ = components > 0 ? components : 1;
        }
        return;
    }
    if (IsDirect(space, kArray) && ArrayCount(doc_, space) == 4 &&
        FullSpaceName(NameOf(ArrayAt(doc_, space, 0))) == nm::Indexed) {
        AppendIndexed(text, space);
    }
}

void InlineImageWriter::AppendBody(std::string& text, const FilterChoice& filters) {
    // The image's own Decode comes first. The defaults below are spelled out because Decode is
    // optional in PDF but required in a PostScript image dictionary.
    if (PdfObject decode = dict_.Get(nm::Decode); IsDirect(decode, kArray)) {
        text += "/Decode [";
        for (uint32_t i = 0; i < ArrayCount(doc_, decode); ++i) AppendNumber(text, ArrayAt(doc_, decode, i));
        text += "]\n";
    } else if (mask_) {
        text += "/Decode [0 1]\n";
    } else if (familyKnown_) {
        switch (family_) {
            case ColorSpaceFamily::DeviceGray:
            case ColorSpaceFamily::CalGray:
            case ColorSpaceFamily::Separation: text += "/Decode [0 1]\n"; break;
            case ColorSpaceFamily::DeviceRGB:
            case ColorSpaceFamily::CalRGB: text += "/Decode [0 1 0 1 0 1]\n"; break;
            case ColorSpaceFamily::DeviceCMYK: text += "/Decode [0 1 0 1 0 1 0 1]\n"; break;
            // The a and b ranges are PDF's defaults for Lab.
            case ColorSpaceFamily::Lab: text += "/Decode [0 100 -100 100 -100 100]\n"; break;
            case ColorSpaceFamily::Indexed: {
                // A depth outside 1 to 16 is treated as 8, giving [0 255]; this also keeps the
                // shift below in range.
                const int32_t bits = bits_ >= 1 && bits_ <= 16 ? bits_ : 8;
                text += "/Decode [0 ";
                AppendInt(text, (int64_t{1} << bits) - 1);
                text += "]\n";
                break;
            }
            case ColorSpaceFamily::DeviceN:
            case ColorSpaceFamily::ICCBased:
                text += "/Decode [";
                for (uint32_t i = 0; i < components_ && i < 32; ++i) text += "0 1 ";
                text += "]\n";
                break;
            default: break;
        }
    }
    if (PdfObject intent = dict_.Get(nm::Intent); IsDirect(intent, kName)) {
        text += "/Intent ";
        AppendPsName(doc_, text, NameOf(intent));
        text += '\n';
    }
    if (PdfObject interpolate = dict_.Get(nm::Interpolate); IsDirect(interpolate, kBoolean)) {
        text += PayloadOf(interpolate) != 0 ? "/Interpolate true\n" : "/Interpolate false\n";
    }
    // Both filters are named, the ASCII one first, because the data is decoded in that order.
    // Write keeps the binary layer as it is in this case and renews at most the ASCII text around
    // it.
    if (filters.binary != 0 && (filters.ascii85 || filters.asciiHex)) {
        text += filters.ascii85 ? "/Filter [/ASCII85Decode " : "/Filter [/ASCIIHexDecode ";
        AppendPsName(doc_, text, filters.binary);
        text += "]\n";
        if (TypeOf(filters.parmsArray) != kNull) {
            text += "/DecodeParms [";
            for (uint32_t i = 0; i < ArrayCount(doc_, filters.parmsArray); ++i) {
                PdfObject element = ArrayAt(doc_, filters.parmsArray, i);
                if (TypeOf(element) == kNull || IsDirect(element, kDictionary)) {
                    std::string parms;
                    WriteDecodeParms(doc_, element, parms);
                    // The line end becomes a space so that the next element can follow in the same
                    // array.
                    if (!parms.empty() && parms.back() == '\n') parms.back() = ' ';
                    text += parms;
                }
            }
            text += "]\n";
        }
    } else if (filters.asciiHex && filters.binary == 0) {
        text += "/Filter /ASCIIHexDecode\n";
    } else {
        // Also covers data that had only a binary filter or none, since Write sends its samples as
        // ASCII85. The Filter entry has to stay the last thing in text, because WriteEncoded
        // recognises it by the ending.
        text += "/Filter /ASCII85Decode\n";
    }
}

// Rows are padded to whole bytes: 10 pixels of 3 components at 1 bit are 30 bits, so 4 bytes a
// row. A missing or negative dimension gives 0. The document's limit caps the result, and with it
// the memory Write fills.
uint64_t InlineImageWriter::ExpectedSize() const {
    if (width_ <= 0 || height_ <= 0 || bits_ <= 0) return 0;
    const uint64_t rowBits = uint64_t{components_} * static_cast<uint64_t>(bits_) * static_cast<uint64_t>(width_);
    const uint64_t row = (rowBits + 7) / 8;
    const uint64_t size = row * static_cast<uint64_t>(height_);
    return std::min<uint64_t>(size, doc_.limits.decodedStreamBytes);
}

Status InlineImageWriter::WriteEncoded(uint32_t encoderKind, const std::vector<uint8_t>& bytes, std::string& text) {
    // Samples under an ASCII filter alone may go compressed under it.
    static constexpr std::string_view kAscii85Entry = "/Filter /ASCII85Decode\n";
    static constexpr std::string_view kAsciiHexEntry = "/Filter /ASCIIHexDecode\n";
    // True only for a lone ASCII filter, when bytes are plain samples. With a filter pair the
    // bytes are still compressed and the entry must stay as written.
    const bool samplesOnly = text.ends_with(kAscii85Entry) || text.ends_with(kAsciiHexEntry);
    // The entry is taken off because the compression chosen below may need a different one.
    if (samplesOnly) text.resize(text.size() - (text.ends_with(kAscii85Entry) ? kAscii85Entry : kAsciiHexEntry).size());
    if (context_ != kContextPage) {
        if (samplesOnly) return WriteSampleDataSource(doc_, text, bytes);
        if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
        return WriteDataSourceProcedure(doc_, bytes.data(), bytes.size());
    }
    // The charge is made on the size before compression, and a refusal returns before anything is
    // written.
    if (int32_t r = ChargeEmbeddedBytes(doc_, bytes.size(), ObjectRef{}); r != 0) return r;
    std::vector<uint8_t> compressed;
    std::string entry;
    if (samplesOnly) {
        if (CompressForText(doc_, bytes.data(), bytes.size(), compressed, entry)) {
            // Compressed samples go out as ASCII85 even if the source was hex.
            encoderKind = kAscii85Encoder;
        } else {
            // Without compression the entry removed above comes back in the form that fits the
            // encoder.
            entry = encoderKind == kAsciiHexEncoder ? kAsciiHexEntry : kAscii85Entry;
        }
        text += entry;
    }
    const std::vector<uint8_t>& samples = compressed.empty() ? bytes : compressed;
    std::vector<uint8_t> encoded;
    // Encoded into memory first because DataLength stands before the data and needs the final
    // size.
    if (EncodeToMemory(doc_, encoderKind, samples.data(), samples.size(), encoded) != 0) return -1;
    text += "/DataLength ";
    AppendInt(text, static_cast<int64_t>(encoded.size()));
    text += "\nID\n";
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    return encoded.empty() ? Status(0) : WriteOutput(doc_, encoded.data(), static_cast<uint32_t>(encoded.size()));
}

// Sends the ASCII text unchanged, so count must cover the end marker as well where the text has
// one.
Status InlineImageWriter::WriteCopied(const uint8_t* bytes, size_t count, bool hex, std::string& text) {
    if (int32_t r = ChargeEmbeddedBytes(doc_, count, ObjectRef{}); r != 0) return r;
    if (context_ != kContextPage) {
        // Only the opening of the string literal is written here; the copied text brings the
        // closing marker. The inner braces hold the string as the element of a procedure, and "0
        // get" takes it out each time the source is called.
        text += hex ? "/DataSource {{<" : "/DataSource {{<~";
        if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
        if (int32_t r = WriteOutput(doc_, bytes, static_cast<uint32_t>(count)); r != 0) return r;
        return WriteOutput(doc_, "\n} 0 get}\nID\n");
    }
    text += "/DataLength ";
    AppendInt(text, static_cast<int64_t>(count));
    text += "\nID\n";
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    return WriteOutput(doc_, bytes, static_cast<uint32_t>(count));
}

// Leaves consumed at 0 on the early errors, before any output has been written.
Status InlineImageWriter::Write(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    *consumed = 0;
    std::string text;
    AppendHead(text);
    AppendColorSpace(text);
    const FilterChoice filters = ClassifyFilters(doc_, dict_);
    // Level 2 has no Flate filter and takes no LZW parameters: such data
    // under its ASCII filter is decoded whole and written as ASCII85 text.
    const bool decodeWhole = (filters.ascii85 || filters.asciiHex) && doc_.languageLevel < 3 &&
                             (filters.binary == nm::FlateDecode ||
                              (filters.binary == nm::LZWDecode && IsDirect(filters.binaryParms, kDictionary)));
    if (decodeWhole) {
        // Only ascii85 is set, so the dictionary names neither the binary filter nor its
        // parameters, both of which are gone once the data is decoded.
        FilterChoice written;
        written.ascii85 = true;
        AppendBody(text, written);
    } else {
        AppendBody(text, filters);
    }
    // Has to come after AppendHead and AppendColorSpace, which set the dimensions and the
    // component count.
    const uint64_t expected = ExpectedSize();
    uint32_t end = 0;  // end of the image data in data
    int32_t result = 0;
    if (filters.ascii85 || filters.asciiHex) {
        const bool hex = filters.asciiHex;
        // The text runs to its end marker, searched from the second byte up
        // to the EI keyword (text that lacks its marker ends there).
        const uint32_t limit = FindEndKeyword(data, length, 1);
        // The first byte is normally the white space after ID, so no marker is looked for there.
        uint32_t i = std::min(1u, length);
        end = limit;
        for (; i < limit; ++i) {
            if (hex && data[i] == '>') {
                end = i + 1;
                break;
            }
            // Both characters of the marker must lie before the limit. With "~" at 40, end becomes
            // 42, just past the ">".
            if (!hex && data[i] == '~' && i + 1 < limit && data[i + 1] == '>') {
                end = i + 2;
                break;
            }
        }
        // One white-space byte after ID separates the keyword from the data and is not part of it.
        const uint32_t skip = length > 0 && IsWhite(data[0]) ? 1 : 0;
        const size_t extent = AsciiDataExtent(data + skip, end - skip, hex);
        // The text is copied only if the extent found covers all of it, it is short enough for one
        // string, and its binary layer need not be removed.
        if (extent == end - skip && end - skip < kCopiedAsciiLength && !decodeWhole) {
            result = WriteCopied(data, end, hex, text);
        } else {
            // Damaged text, or too long for one string: decoded and encoded again.
            // Damaged text paints what decodes before the damage, the missing
            // samples being all ones bits; text that yields nothing is an error.
            std::vector<uint8_t> bytes;
            // Removes the ASCII layer only; what remains is samples or, with a binary filter,
            // still compressed data.
            if (DecodeBytes(doc_, hex ? kAsciiHexDecoder : kAscii85Decoder, MakeNull(), data + skip, end - skip,
                            doc_.limits.decodedStreamBytes, bytes) != 0) {
                if (bytes.empty()) {
                    RecordError(doc_, kErrDecode, MakeNull());
                    return kErrDecode;
                }
            }
            if (decodeWhole) {
                std::vector<uint8_t> samples;
                // Here the limit is the image size, so surplus output is cut off. Samples decoded
                // before a failure are kept.
                if (DecodeBytes(doc_, DecoderKindOfFilter(filters.binary), filters.binaryParms, bytes.data(),
                                static_cast<uint32_t>(bytes.size()), expected, samples) != 0 &&
                    samples.empty()) {
                    RecordError(doc_, kErrDecode, MakeNull());
                    return kErrDecode;
                }
                bytes.swap(samples);
            }
            // Padding is right only when bytes are samples. Under a remaining binary filter they
            // are compressed, and their count says nothing about the image size.
            if ((filters.binary == 0 || decodeWhole) && bytes.size() < expected) {
                bytes.resize(static_cast<size_t>(expected), 0xFF);
            }
            // The encoder must agree with the Filter entry already in text, which is ASCII85
            // whenever the data was decoded whole.
            result = WriteEncoded(hex && !decodeWhole ? kAsciiHexEncoder : kAscii85Encoder, bytes, text);
        }
    } else if (filters.binary != 0) {
        uint32_t skip = length > 0 && IsWhite(data[0]) ? 1 : 0;
        if (filters.binary == nm::DCTDecode) {
            // JPEG data begins with its 0xFF marker; some writers put more
            // white space between ID and it.
            while (skip < length && skip < kMaxLeadingWhite && IsWhite(data[skip])) ++skip;
        }
        // The data ends before an EI keyword: the first one before which the
        // data decodes to the whole image (a lone EI inside binary data is
        // passed over), else the first one.
        const uint32_t kind = DecoderKindOfFilter(filters.binary);
        std::vector<uint8_t> bytes;
        // Without a keyword this is length, and the whole remainder is tried as data.
        uint32_t candidate = FindEndKeyword(data, length, skip);
        const uint32_t first = candidate;
        std::vector<uint8_t> firstBytes;
        bool found = false;
        bool firstDecoded = false;
        for (uint32_t tries = 0; tries < kMaxEndCandidates; ++tries) {
            // Each try decodes again from the start of the data. If 300 bytes are expected and the
            // data up to the first EI gives 120, that EI lies inside the data and the next one is
            // tried.
            const bool decoded =
                DecodeBytes(doc_, kind, filters.binaryParms, data + skip, candidate - skip, expected, bytes) == 0;
            if (tries == 0) {
                // The first result is kept for the fallback below, since later tries overwrite
                // bytes.
                firstBytes = bytes;
                firstDecoded = decoded;
            }
            if (decoded && bytes.size() >= expected) {
                found = true;
                break;
            }
            if (candidate >= length) break;
            // Adding 2 steps over the letters just tried, so every round moves forward.
            candidate = FindEndKeyword(data, length, candidate + 2);
        }
        if (!found) {
            // Damaged or short data: what decodes is painted and the missing
            // samples are all ones bits, as viewers fill them. Data that
            // yields nothing at all is an error.
            if (!firstDecoded && firstBytes.empty()) {
                RecordError(doc_, kErrDecode, MakeNull());
                return kErrDecode;
            }
            candidate = first;
            bytes.swap(firstBytes);
            // This can only lengthen bytes, because decoding stopped at expected at the latest.
            bytes.resize(static_cast<size_t>(expected), 0xFF);
        }
        // These are decoded samples, matching the lone ASCII85 entry AppendBody wrote for this
        // case.
        result = WriteEncoded(kAscii85Encoder, bytes, text);
        *consumed = candidate;
        // ResumeAfter is not needed on this path, since candidate is already the position of an EI
        // or the end of the data.
        if (result == 0) result = WriteOutput(doc_, "\nEI\n");
        return result;
    } else {
        const uint32_t skip = length > 0 && IsWhite(data[0]) ? 1 : 0;
        const uint32_t available = length - skip;
        // Unfiltered data has no end marker, so its length comes from the image size; taking the
        // smaller value keeps a truncated image from being read past its end.
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(expected, available));
        end = skip + count;
        result = WriteEncoded(kAscii85Encoder, std::vector<uint8_t>(data + skip, data + end), text);
    }
    if (result != 0) return result;
    *consumed = ResumeAfter(data, length, end);
    // The source's own EI is not copied. This one closes the PostScript image, on a line of its
    // own.
    return WriteOutput(doc_, "\nEI\n");
}

}  // namespace

Status TranslateInlineImage(Document& doc, OperandStack& operands, ResourceScope* scope,
                            uint32_t contentContext, const uint8_t* data, uint32_t length, uint32_t* consumed) {
    *consumed = 0;
    // The entries above the nearest mark, read bottom-up as (key, value)
    // pairs; they and the mark go.
    ImageDictionary dict;
    uint32_t mark = 0;
    const bool hasMark = operands.FindTopMark(&mark);
    const uint32_t count = operands.Count();
    // Without a mark the loop has nothing to read, and the writer gets an empty dictionary.
    const uint32_t first = hasMark ? mark + 1 : count;
    // Steps by pairs, so a key left without a value at the top is ignored. A pair whose key is not
    // a name is skipped whole, which keeps the later pairs aligned.
    for (uint32_t i = first; i + 1 < count; i += 2) {
        PdfObject key = operands.Get(i);
        if (IsDirect(key, kName)) dict.entries.push_back({FullKey(NameOf(key)), operands.Get(i + 1)});
    }
    std::vector<PdfObject> taken;
    // Counts the mark too: with the mark at 2 and 7 operands, 5 go, namely the mark and two pairs.
    // Without a mark at most one operand goes.
    const uint32_t drop = hasMark ? count - mark : std::min(count, 1u);
    // The objects are noted before Drop, while their positions on the stack still hold.
    for (uint32_t i = count - drop; i < count; ++i) taken.push_back(operands.Get(i));
    InlineImageWriter writer(doc, dict, scope, contentContext);
    const int32_t result = writer.Write(data, length, consumed);
    operands.Drop(drop);
    // Released only now because the dictionary's values were in use until Write returned. This
    // also runs when Write failed, so the operands go in either case.
    for (PdfObject object : taken) Release(doc, object);
    return result;
}

}  // namespace velpra
