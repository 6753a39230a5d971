/*
 * Turns an image stream of the PDF into PostScript: an inline BI/ID/EI image, the mask dictionary
 * of another image, a Type 3 masked image, or an image painted through a clip. The constructor
 * reads the dictionary once and settles the form, colour space, sample shape and whether the image
 * is large; Paint then picks the route from the form, the kind of content being written and the
 * language level. Text is gathered in a string that helpers may send out part way, so a caller
 * goes on with what they leave in it. In page content the sample data can follow in the file,
 * while elsewhere it has to sit in a procedure or in memory. A decode held by HoldDecodedData is
 * taken by the next DecodedData call, and Paint drops any remainder.
 */
#include "xobjects/ImageXObject.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/CodecChannel.h"
#include "color/ColorSpaceResource.h"
#include "pdf/FilterParameters.h"
#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"
#include "pdf/WholeStream.h"
#include "ps/DataEmbedding.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"
#include "resources/ResourceRegistry.h"
#include "xobjects/OpiComments.h"
#include "xobjects/XObjectGuard.h"

namespace velpra {
namespace {

// Streams whose ASCII text at most this long is copied into a procedure.
constexpr uint32_t kCopiedAsciiLength = 65536;

// A real is cut toward zero, so 8.0 gives 8 and 7.9 gives 7. Anything else gives 0, which the
// callers treat as absent or unusable.
int32_t IntegerEntry(const Document& doc, PdfObject dict, NameId key) {
    PdfObject value = DictGet(doc, dict, key);
    if (IsDirect(value, kInteger)) return PayloadOf(value);
    if (IsDirect(value, kReal)) return static_cast<int32_t>(RealOf(value));
    return 0;
}

void AppendNumberElement(std::string& out, PdfObject element) {
    if (IsDirect(element, kInteger)) {
        AppendInt(out, PayloadOf(element));
    } else {
        AppendReal(out, NumberOf(element));
    }
    out += ' ';
}

// Appends the stream's stored bytes, still encoded, to out. The bound on the loop ends it even if
// the reader keeps reporting more.
void GatherRaw(StreamReader& reader, std::vector<uint8_t>& out) {
    for (uint32_t guard = 0; guard < 0x10000000; ++guard) {
        const uint8_t* bytes = nullptr;
        uint32_t count = 0;
        const int32_t status = reader.ReadRawChunk(&bytes, &count);
        // Taken before the status is looked at, because the last chunk can carry data together
        // with its end status.
        out.insert(out.end(), bytes, bytes + count);
        if (status != kChunkMore) return;
    }
}

// Data that follows ID in the file: the exact count bounds what the prolog
// reads, and the counted %%BeginData section keeps DSC readers from taking
// any line of it for a structure comment.
void AppendCountedData(std::string& text, uint64_t length) {
    text += "/DataLength ";
    AppendInt(text, static_cast<int64_t>(length));
    text += '\n';
    AppendBeginData(text, "ID\n", length);
}
// Closes what AppendCountedData opens. The leading newline is not part of the counted length; it
// is there because the data need not end in one and a DSC comment has to start its line.
constexpr std::string_view kCountedDataEnd = "\n%%EndData\nEI\n";

Status WriteBytes(Document& doc, const std::vector<uint8_t>& bytes) {
    return bytes.empty() ? Status(0) : WriteOutput(doc, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The Range of a Lab space object ([/Lab << ... >>]); the default when absent.
void LabRange(Document& doc, PdfObject space, float range[4]) {
    range[0] = -100;
    range[1] = 100;
    range[2] = -100;
    range[3] = 100;
    ResolvedObject array(doc, space);
    if (!array.Is(kArray) || ArrayCount(doc, array.Get()) < 2) return;
    ResolvedObject dict(doc, ArrayAt(doc, array.Get(), 1));
    ResolvedObject values(doc, DictGet(doc, dict.Get(), nm::Range));
    if (!values.Is(kArray) || ArrayCount(doc, values.Get()) != 4) return;
    for (uint32_t i = 0; i < 4; ++i) {
        // Judged one by one: an element that is not a number leaves its own bound at the default,
        // so [-80 /x -90 90] gives -80 100 -90 90.
        if (IsNumber(ArrayAt(doc, values.Get(), i))) range[i] = NumberOf(ArrayAt(doc, values.Get(), i));
    }
}

// Runs a JPX decoder delivering what over the whole encoded data, keeping at
// most limit bytes; false when the codec fails or is missing.
bool DecodeJpx(Document& doc, const std::vector<uint8_t>& raw, int32_t deliver, uint32_t colorComponents,
               std::vector<uint8_t>& out, size_t limit) {
    CodecChannel channel(0, kJpxDecoder, JpxParameterBlock(deliver, colorComponents), &doc.codecChannels,
                         CodecEntryPointsOf(doc));
    std::vector<uint8_t> buffer(65536);
    size_t offset = 0;
    // Each turn offers the input not yet taken and appends what was produced. Once the input is
    // used up the decoder is still called with a length of zero until it reports its end with
    // status 0.
    for (uint32_t guard = 0; guard < 0x100000; ++guard) {
        uint32_t taken = static_cast<uint32_t>(std::min<size_t>(raw.size() - offset, 0x10000000));
        uint32_t produced = static_cast<uint32_t>(buffer.size());
        const int32_t status = channel.Decode(raw.data() + offset, &taken, buffer.data(), &produced);
        offset += taken;
        if (status == -1) return false;
        // The chunk that would pass the limit is dropped whole, but earlier chunks stay in out.
        // WriteJpxSamples relies on that to paint damaged data as far as it goes.
        if (out.size() + produced > limit) return false;
        out.insert(out.end(), buffer.begin(), buffer.begin() + produced);
        if (status == 0) return true;
    }
    return false;
}

uint32_t BigEndian32(const uint8_t* p) {
    // Each byte is widened before its shift, since a plain byte would be promoted to a signed int
    // and shifted into the sign bit. The bytes 00 00 02 80 give 640.
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

bool ImageXObject::ExceedsLargeBits(int64_t width, int64_t height, uint64_t components, int64_t bits) {
    // Sizes that are zero, negative or unknown do not count as large. This also keeps p from being
    // zero in the division below.
    if (width <= 0 || height <= 0 || components == 0 || bits <= 0) return false;
    // Every factor fits 32 bits, so each pairwise product fits 64; the whole
    // product exceeds the limit exactly when q > floor(limit / p).
    const uint64_t p = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t q = components * static_cast<uint64_t>(bits);
    // Dividing avoids a product of 128 bits. With a limit of 100 and p = 30 the quotient is 3: q =
    // 3 (90) stays within the limit, q = 4 (120) exceeds it.
    return q > kLargeBits / p;
}

// The order of the steps matters: the soft mask is looked at only once Mask has been ruled out,
// and the component count needs the colour space fields, which in turn must be set before the size
// is judged. For JPX data the shape found here is provisional and is replaced by ReadJpxShape at
// the first paint.
ImageXObject::ImageXObject(Document& doc, PdfObject reference, OwnedObject stream)
    : XObjectResource(doc, reference), stream_(std::move(stream)), dict_(StreamDict(doc, stream_.Get())) {
    ResourceRegistry* registry = doc_.registry;
    PdfObject imageMask = DictGet(doc_, dict_, nm::ImageMask);
    imageMask_ = IsDirect(imageMask, kBoolean) && PayloadOf(imageMask) != 0;
    if (!imageMask_ && DictHas(doc_, dict_, nm::Mask)) {
        PdfObject entry = DictGet(doc_, dict_, nm::Mask);
        ResolvedObject mask(doc_, entry);
        if (mask.Is(kArray)) {
            form_ = Form::ColorKey;
            // Copied because the resolved array is local to this block, while PaintColorKey needs
            // the key colours at each paint.
            maskColors_ = DeepCopy(doc_, mask.Get());
        } else if (mask.Is(kStream) && IsReference(entry)) {
            // A mask stream counts only when given by reference, since PaintExplicitMask reaches
            // it through the registry or resolves it again by that reference.
            form_ = Form::ExplicitMask;
            maskRef_ = entry;
            // What cannot be registered is recorded by the registry and found missing when painted.
            if (registry != nullptr) (void)registry->Register(ResourceKind::XObject, entry);
        }
    }
    // A soft mask that is all or nothing paints as an explicitly masked image.
    if (form_ == Form::Plain && PaintsSoftMaskExactly(doc_, reference)) {
        // Also set for a mask that is opaque throughout. PaintBinarySoftMask reads the samples
        // again and tells the two cases apart.
        softMaskRef_ = DictGet(doc_, dict_, LookupOrAddName(doc_, "SMask"));
    }
    if (ResolvedObject alternates(doc_, DictGet(doc_, dict_, nm::Alternates)); alternates.Is(kArray)) {
        for (uint32_t i = 0; i < ArrayCount(doc_, alternates.Get()); ++i) {
            ResolvedObject entry(doc_, ArrayAt(doc_, alternates.Get(), i));
            PdfObject printing = DictGet(doc_, entry.Get(), nm::DefaultForPrinting);
            // Entries not marked as the default for printing are passed over. The first one that
            // is marked ends the search.
            if (!entry.Is(kDictionary) || !IsDirect(printing, kBoolean) || PayloadOf(printing) == 0) continue;
            PdfObject image = DictGet(doc_, entry.Get(), nm::Image);
            // A marked alternate whose Image is not a reference is not used, yet the search still
            // ends, so the image itself is painted.
            if (IsReference(image)) {
                hasAlternate_ = true;
                alternateRef_ = image;
                if (registry != nullptr) (void)registry->Register(ResourceKind::XObject, image);
            }
            break;
        }
    }
    if (!imageMask_) {
        PdfObject space = DictGet(doc_, dict_, nm::ColorSpace);
        if (IsReference(space)) {
            colorSpaceIsRef_ = true;
            colorSpaceRef_ = space;
            if (registry != nullptr) {
                (void)registry->Register(ResourceKind::ColorSpace, space);
                registry->MarkDocumentLevel(ResourceKind::ColorSpace, space);
            }
        } else if (TypeOf(space) != kNull) {
            // Kept apart from colorSpace_, which may be null after a failed creation. The pair
            // lets the writers tell a space that could not be built, which they report, from one
            // that was not given.
            colorSpaceDirect_ = true;
            colorSpace_ = CreateColorSpace(doc_, space);
        }
        if (DictHas(doc_, dict_, nm::OPI)) opi_ = CreateOpi(doc_, DictGet(doc_, dict_, nm::OPI));
    }
    width_ = IntegerEntry(doc_, dict_, nm::Width);
    height_ = IntegerEntry(doc_, dict_, nm::Height);
    bits_ = IntegerEntry(doc_, dict_, nm::BitsPerComponent);
    if (imageMask_ && bits_ == 0) bits_ = 1;  // a stencil mask has one bit per sample
    if (!imageMask_) {
        // Asks for the space through the fields set just above. An unknown space leaves
        // components_ as it was.
        SpaceInfo info = ColorSpaceInfo();
        if (info.known && info.components > 0) components_ = info.components;
    }
    large_ = ExceedsLargeBits(width_, height_, components_, bits_);
    NameId names[2] = {};
    PdfObject params[2];
    // Only JPX as the sole filter takes the JPX route; a chain of filters that includes it goes
    // through the stream reader like other data.
    jpx_ = !imageMask_ && GetStreamFilters(doc_, stream_.Get(), names, params) == 1 &&
           DecoderKindOfFilter(doc_, names[0]) == kJpxDecoder;
}

ImageXObject::~ImageXObject() = default;

// Asks the codec for the codestream's size and component count and overwrites the values taken
// from the dictionary with them. The outcome is remembered before the work starts, so a failed
// image is neither decoded nor reported again at later paints.
bool ImageXObject::ReadJpxShape() {
    if (jpxRead_) return jpxUsable_;
    jpxRead_ = true;
    StreamReader reader(doc_, RefKey(reference_), stream_.Get());
    std::vector<uint8_t> raw;
    GatherRaw(reader, raw);
    // A codestream with one component more than the dictionary's space
    // carries its opacity there.
    const SpaceInfo space = ColorSpaceInfo();
    // An Indexed space counts as one component here, because the codestream then holds one index
    // per pixel, whatever the number of colours in the base space.
    if (space.known) jpxColorComponents_ = space.family == ColorSpaceFamily::Indexed ? 1 : space.components;
    std::vector<uint8_t> info;
    if (!DecodeJpx(doc_, raw, kJpxDeliverInfo, jpxColorComponents_, info, kJpxInfoSize) ||
        info.size() != kJpxInfoSize) {
        RecordError(doc_, kErrDecode, reference_);
        return false;
    }
    // The information block holds the width in bytes 0 to 3, the height in bytes 4 to 7 and the
    // component count in byte 8.
    const uint32_t width = BigEndian32(info.data());
    const uint32_t height = BigEndian32(info.data() + 4);
    const uint32_t components = info[8];
    // The upper bound keeps the sizes within the signed 32-bit fields they are stored in. Counts
    // other than 1, 3 and 4 are refused because ColorSpaceInfo picks a device space for just these
    // three.
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff ||
        (components != 1 && components != 3 && components != 4)) {
        RecordError(doc_, kErrDecode, reference_);
        return false;
    }
    // The decoded samples are what the codestream holds, at 8 bits, in the
    // dictionary's colour space when that has as many components, else in
    // the device space of their number.
    width_ = static_cast<int32_t>(width);
    height_ = static_cast<int32_t>(height);
    bits_ = 8;
    // For example, an RGB dictionary with a codestream of one component gives 1 here, and the
    // image is painted in DeviceGray; an Indexed space with three components is painted in
    // DeviceRGB. Once this field is set, ColorSpaceInfo answers with the device space, so the
    // dictionary's space had to be fetched earlier.
    if (!space.known || (space.family != ColorSpaceFamily::Indexed && space.components != components) ||
        (space.family == ColorSpaceFamily::Indexed && components != 1)) {
        jpxDeviceComponents_ = components;
    }
    components_ = space.family == ColorSpaceFamily::Indexed && jpxDeviceComponents_ == 0 ? 1 : components;
    // Judged again, since the constructor worked from dictionary values that may be absent or
    // differ from the codestream.
    large_ = ExceedsLargeBits(width_, height_, components_, bits_);
    jpxUsable_ = true;
    return true;
}

Status ImageXObject::WriteJpxSamples(std::string& text, uint32_t contentContext) {
    StreamReader reader(doc_, RefKey(reference_), stream_.Get());
    std::vector<uint8_t> raw;
    GatherRaw(reader, raw);
    // One byte per sample without row padding: 100 by 50 pixels in three components are 15000
    // bytes. It serves as the limit on what the decoder may deliver.
    const size_t expected = static_cast<size_t>(width_) * static_cast<size_t>(height_) * components_;
    std::vector<uint8_t> data;
    // Damaged data paints as far as it decoded.
    if (!DecodeJpx(doc_, raw, kJpxDeliverColor, jpxColorComponents_, data, expected)) {
        RecordError(doc_, kErrDecode, reference_);
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do, before the
    // samples are compressed.
    std::vector<uint8_t>().swap(raw);
    return WriteDecodedSamples(text, data, contentContext);
}

// Describes the space the samples are painted in. A device space chosen for JPX data goes before
// the dictionary's space; after that comes the registered space, then the one built from a direct
// definition. The answer can therefore change once ReadJpxShape has run.
ImageXObject::SpaceInfo ImageXObject::ColorSpaceInfo() const {
    SpaceInfo info;
    if (jpxDeviceComponents_ != 0) {
        const std::string_view device = DeviceSpaceForComponents(static_cast<int32_t>(jpxDeviceComponents_));
        // The device string's last character is cut off because both users of the operand put
        // their own separator after it.
        info.operand = std::string(device.substr(0, device.size() - 1));
        info.family = jpxDeviceComponents_ == 1   ? ColorSpaceFamily::DeviceGray
                      : jpxDeviceComponents_ == 3 ? ColorSpaceFamily::DeviceRGB
                                                  : ColorSpaceFamily::DeviceCMYK;
        info.components = jpxDeviceComponents_;
        info.known = true;
        return info;
    }
    if (colorSpaceIsRef_) {
        if (ResourceRegistry* registry = doc_.registry; registry != nullptr) {
            registry->ColorSpaceOperand(colorSpaceRef_, info.operand, &info.family, &info.components);
        }
        // An empty operand is how a space the registry cannot name shows here; without a registry
        // it stays empty as well.
        info.known = !info.operand.empty();
    } else if (colorSpace_) {
        colorSpace_->ColorSpaceOperand(info.operand, &info.family, &info.components);
        info.known = true;
    }
    return info;
}

void ImageXObject::AppendHead(std::string& text, bool narrowed) const {
    text += "/Width ";
    AppendInt(text, width_);
    text += "\n/Height ";
    AppendInt(text, height_);
    text += "\n/BitsPerComponent ";
    // The narrowed depth has to agree with WriteNarrowed, which leaves one byte of each two-byte
    // sample.
    AppendInt(text, narrowed ? 8 : bits_);
    text += '\n';
}

namespace {

// "[w 0 0 -h 0 h]": the unit square to samples whose rows run from the top.
void AppendSampleMatrix(std::string& text, int64_t width, int64_t height) {
    // For 640 by 480 samples this gives [640 0 0 -480 0 480]: the top edge of the unit square, y =
    // 1, maps to row 0, and the bottom edge, y = 0, maps to 480.
    text += "[";
    AppendInt(text, width);
    text += " 0 0 -";
    AppendInt(text, height);
    text += " 0 ";
    AppendInt(text, height);
    text += "]";
}

void AppendImageMatrixOf(std::string& text, int64_t width, int64_t height) {
    text += "/ImageMatrix ";
    AppendSampleMatrix(text, width, height);
    text += '\n';
}

}  // namespace

void ImageXObject::AppendImageMatrix(std::string& text) const { AppendImageMatrixOf(text, width_, height_); }

void ImageXObject::AppendInterpolate(std::string& text) const {
    PdfObject value = DictGet(doc_, dict_, nm::Interpolate);
    if (IsDirect(value, kBoolean)) text += PayloadOf(value) != 0 ? "/Interpolate true\n" : "/Interpolate false\n";
}

// An array in the image's own dictionary wins and is copied as it stands. Otherwise a mask gets [0
// 1], and an image gets the default of its colour space family; where the family is unknown no
// entry is written.
void ImageXObject::AppendDecode(std::string& text, const SpaceInfo* info, bool maskDefault) const {
    if (PdfObject decode = DictGet(doc_, dict_, nm::Decode); IsDirect(decode, kArray)) {
        text += "/Decode [";
        for (uint32_t i = 0; i < ArrayCount(doc_, decode); ++i) AppendNumberElement(text, ArrayAt(doc_, decode, i));
        text += "]\n";
        return;
    }
    if (maskDefault || imageMask_) {
        text += "/Decode [0 1]\n";
        return;
    }
    if (info == nullptr || !info->known) return;
    switch (info->family) {
        case ColorSpaceFamily::DeviceGray:
        case ColorSpaceFamily::CalGray:
        case ColorSpaceFamily::Separation: text += "/Decode [0 1]\n"; return;
        case ColorSpaceFamily::DeviceRGB:
        case ColorSpaceFamily::CalRGB: text += "/Decode [0 1 0 1 0 1]\n"; return;
        case ColorSpaceFamily::DeviceCMYK: text += "/Decode [0 1 0 1 0 1 0 1]\n"; return;
        case ColorSpaceFamily::Lab: {
            float range[4];
            // The a and b components have no fixed span, so their limits come from the space
            // itself. With the default range the entry is 0 100 -100 100 -100 100.
            LabRange(doc_, colorSpaceIsRef_ ? colorSpaceRef_ : DictGet(doc_, dict_, nm::ColorSpace), range);
            text += "/Decode [0 100 ";
            for (float v : range) {
                AppendReal(text, v);
                text += ' ';
            }
            text += "]\n";
            return;
        }
        case ColorSpaceFamily::ICCBased:
        case ColorSpaceFamily::DeviceN:
            text += "/Decode [";
            // One pair per component, with at most 32 pairs.
            for (uint32_t i = 0; i < info->components && i < 32; ++i) text += "0 1 ";
            text += "]\n";
            return;
        case ColorSpaceFamily::Indexed: {
            // Indexed samples decode to themselves, so the upper end is the largest value of the
            // depth: 15 for 4 bits, 255 for 8. A depth outside 1 to 16 is taken as 8.
            const int32_t bits = bits_ >= 1 && bits_ <= 16 ? bits_ : 8;
            text += "/Decode [0 ";
            AppendInt(text, (int64_t{1} << bits) - 1);
            text += "]\n";
            return;
        }
        default: return;
    }
}

// A registered or device space is written by its operand. A space given directly writes its own
// definition to the output, so what was gathered in text before the call is no longer there
// afterwards. info is filled in either way, for the Decode entry that follows.
Status ImageXObject::WriteColorSpaceEntry(std::string& text, SpaceInfo& info) {
    info = ColorSpaceInfo();
    if (colorSpaceIsRef_ || jpxDeviceComponents_ != 0) {
        if (info.known) text += "/ColorSpace " + info.operand + "\n";
        return 0;
    }
    if (colorSpace_) {
        // The space's own definition: a space given directly names no resource.
        text += "/ColorSpace ";
        if (int32_t r = colorSpace_->Output(text); r != 0) return r;
        // Output was handed the text gathered so far; starting again with a lone newline keeps
        // that from being written twice and separates the definition from the next entry.
        text.assign(1, '\n');
        return 0;
    }
    // The space was given but could not be built. The error is recorded and the image goes on
    // without a ColorSpace entry.
    if (colorSpaceDirect_) RecordError(doc_, kErrUndefinedColorSpace, reference_);
    return 0;
}

Status ImageXObject::WriteSetColorSpace(std::string& text) {
    SpaceInfo info = ColorSpaceInfo();
    // The three device families are left to the branch below, where their short operand does
    // instead of a full definition.
    if (colorSpace_ && jpxDeviceComponents_ == 0 && info.family != ColorSpaceFamily::DeviceGray &&
        info.family != ColorSpaceFamily::DeviceRGB && info.family != ColorSpaceFamily::DeviceCMYK) {
        if (int32_t r = colorSpace_->Output(text); r != 0) return r;
        text.clear();
    } else if (info.known) {
        text += info.operand;
    } else {
        if (colorSpaceDirect_) RecordError(doc_, kErrUndefinedColorSpace, reference_);
        // With no usable space the number of components decides. Where there is no device space
        // for that number, the default grey is used.
        const char* device = DeviceSpaceForComponents(static_cast<int32_t>(components_));
        text += *device != 0 ? device : "DefaultGray ";
    }
    text += " setcolorspace\n";
    return 0;
}

// Paints the alternate, if there is one, or else the image in its own form. With mask set, a plain
// image writes just its dictionary, which the masked image being painted takes as its MaskDict.
// Painting can lead through the registry to other XObjects, and where the guard is not entered
// nothing is painted and the call still succeeds.
Status ImageXObject::Paint(uint32_t contentContext, bool mask) {
    XObjectGuard guard(doc_, reference_);
    if (!guard.Entered()) return 0;
    // Comes before the JPX data is looked at, so an image replaced by its alternate costs no
    // decoding.
    if (hasAlternate_) {
        ResourceRegistry* registry = doc_.registry;
        return registry != nullptr ? registry->PaintXObject(alternateRef_, contentContext, mask) : Status(0);
    }
    // JPX data that does not decode paints nothing; the page goes on.
    if (jpx_ && !ReadJpxShape()) return 0;
    if (opi_) {
        if (int32_t r = opi_->WriteBegin(); r != 0) return r;
        if (int32_t r = opi_->WriteComments(); r != 0) return r;
    }
    int32_t result = 0;
    // A form compares this count before and after its content is translated, and keeps a save
    // around its procedure when it has changed. It has to go up before anything of the image is
    // written.
    ++doc_.imageWrites;
    switch (form_) {
        case Form::Plain:
            if (mask) {
                result = PaintMaskDictionary(contentContext);
                break;
            }
            // A result of 0 with painted still false means the soft mask hides nothing; the image
            // is then painted inline like one without a mask.
            if (bool painted = false; IsReference(softMaskRef_)) {
                result = PaintBinarySoftMask(contentContext, &painted);
                if (painted || result != 0) break;
            }
            result = PaintInline(contentContext);
            break;
        case Form::ExplicitMask: result = PaintExplicitMask(contentContext); break;
        case Form::ColorKey: result = PaintColorKey(contentContext); break;
    }
    // Cleared after failures too, since held data left behind would be taken by the first
    // DecodedData call of a later paint.
    holding_ = false;
    std::vector<uint8_t>().swap(held_);
    if (result != 0) return result;
    return opi_ ? opi_->WriteEnd() : Status(0);
}

// Decodes ahead of time for an image with a direct colour space. WriteColorSpaceEntry sends the
// start of such an image to the output, and a decode that failed after that would leave half an
// image there. Failing here, nothing of the image dictionary has been written yet.
Status ImageXObject::HoldDecodedData(bool passThrough) {
    holding_ = false;
    held_.clear();
    if (!colorSpace_ || colorSpaceIsRef_ || jpx_ || imageMask_) return 0;
    StreamReader reader(doc_, RefKey(reference_), stream_.Get());
    // Has to match what the later caller would ask for, as DecodedData does not look at its own
    // flag when data is held: everything for narrowed samples, and for others everything only with
    // more than two filters.
    bool all = true;
    if (!Narrowed()) {
        // Passed through, or decoded by the printer's own rules where it fails.
        if (passThrough && reader.FilterCount() <= 2) return 0;
        all = reader.FilterCount() > 2;
    }
    if (int32_t r = DecodedData(reader, held_, all); r != 0) {
        held_.clear();
        return r;
    }
    holding_ = true;
    return 0;
}

// Hands over the held data if there is any, and otherwise decodes now. Held data can be taken
// once; a second call decodes the stream again.
Status ImageXObject::DecodedData(StreamReader& reader, std::vector<uint8_t>& data, bool allFilters) {
    if (holding_) {
        holding_ = false;
        // Returns before the predictor step below, because held data came through this method and
        // has already had it; undoing it twice would spoil the samples.
        data.swap(held_);
        std::vector<uint8_t>().swap(held_);
        return 0;
    }
    const Status result = allFilters ? reader.DecodeStreamAll(data) : reader.DecodeStream(data);
    if (result == 0) UndoLastPredictor(doc_, stream_.Get(), data);
    return result;
}

Status ImageXObject::PaintInline(uint32_t contentContext) {
    std::string text = "BI\n";
    AppendHead(text, Narrowed());
    AppendInterpolate(text);
    SpaceInfo info;
    // Data may follow in the file in page content, and also in a form when the image is large,
    // since a form holding a large image is translated in line at each painting instead of being
    // stored as a procedure.
    const bool passThrough = contentContext == kContextPage || (contentContext == kContextForm && large_);
    // Has to come before the colour space entry, which may send the text gathered so far to the
    // output.
    if (int32_t r = HoldDecodedData(passThrough); r != 0) return r;
    if (imageMask_) {
        text += "/ImageMask true\n";
    } else if (int32_t r = WriteColorSpaceEntry(text, info); r != 0) {
        return r;
    }
    AppendDecode(text, &info, false);
    // The branches go from special to general: JPX has a decoder of its own, narrowed samples must
    // be decoded in any case, and only then does it matter whether the stored bytes can follow in
    // the file.
    if (jpx_) return WriteJpxSamples(text, contentContext);
    if (Narrowed()) return WriteNarrowed(text, contentContext);
    if (passThrough) return WritePassThrough(text);
    return WriteDataSource(text);
}

// Writes the data after ID in one of three ways: decoded and compressed anew where the printer
// should not see the filters, repacked where that makes it smaller, or else copied as stored.
Status ImageXObject::WritePassThrough(std::string& text) {
    StreamReader reader(doc_, RefKey(reference_), stream_.Get());
    const uint32_t filters = reader.FilterCount();
    if (filters > 2 || HasFilterDecodedForPrinter(reader)) {
        // More filters than the file data carries, or one the printer need
        // not know (or, at Level 2, lacks): the decoded data follows,
        // compressed again. Data of such a filter that fails (recorded by the
        // reader) paints as far as it decoded, as the printer's own filter
        // would paint it.
        const bool partial = filters <= 2 && HasFilterDecodedForPrinter(reader);
        // Has to be set before decoding starts. The reader is then used directly, because
        // DecodedData returns on an error without undoing the predictor, and here the part that
        // did decode is still wanted. Nothing is held in this case, so no held data is passed
        // over.
        if (partial) reader.KeepDecodedOnError();
        std::vector<uint8_t> data;
        if (int32_t r = partial ? reader.DecodeStreamAll(data) : DecodedData(reader, data, true); r != 0) {
            if (!partial) return r;
            RecordError(doc_, r, reference_);
        }
        if (partial) UndoLastPredictor(doc_, stream_.Get(), data);
        // Large images in forms also follow in the file.
        const SampleRows rows = Rows();
        // Passed as page content whatever the real context, so that the samples follow as counted
        // data and not inside a procedure.
        return WriteDecodedSamples(text, data, kContextPage, &rows);
    }
    if (RepacksData(reader)) {
        std::vector<uint8_t> data;
        std::vector<uint8_t> encoded;
        const char* filter = nullptr;
        std::string parms;
        const SampleRows rows = Rows();
        // Data that does not decode whole is left to the printer's filters,
        // which paint as far as it goes.
        // Charged as decoded, as the work of compressing it is.
        if (DecodedData(reader, data, true) == 0 && data.size() == rows.RowBytes() * static_cast<uint64_t>(height_)) {
            if (int32_t r = ChargeEmbeddedBytes(doc_, data.size(), RefKey(reference_)); r != 0) return r;
            // The new data is used only if it is shorter than the stored data; a tie or a failed
            // compression falls through to copying the stream.
            if (CompressSamples(doc_, data, rows, encoded, &filter, parms) == 0 && encoded.size() < reader.DataLength()) {
                return WriteCompressedSamples(text, encoded, filter, parms);
            }
        }
    }
    return WriteStreamData(text);
}

// Expects text to hold the open image dictionary and finishes the image after it. The length
// declared is that of the compressed bytes. Nothing is charged here, so callers charge for the
// samples first.
Status ImageXObject::WriteCompressedSamples(std::string& text, const std::vector<uint8_t>& encoded, const char* filter,
                                            const std::string& decodeParms) {
    text += "/Filter ";
    text += filter;
    text += '\n';
    if (!decodeParms.empty()) {
        text += "/DecodeParms ";
        text += decodeParms;
        text += '\n';
    }
    AppendCountedData(text, encoded.size());
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    if (int32_t r = WriteBytes(doc_, encoded); r != 0) return r;
    return WriteOutput(doc_, kCountedDataEnd);
}

// Negative sizes become 0 before the cast, as they would otherwise turn into huge unsigned values.
// RepacksData refuses the row size of zero that results.
SampleRows ImageXObject::Rows() const {
    SampleRows rows;
    rows.colors = imageMask_ ? 1 : components_;
    rows.bitsPerComponent = static_cast<uint32_t>(std::max(bits_, 0));
    rows.columns = static_cast<uint64_t>(std::max(width_, 0));
    return rows;
}

// Decides whether decoding and compressing again is worth it. It asks for Level 3, one or two
// filters without parameters, and a decoded size within both limits. Held data also rules it out.
bool ImageXObject::RepacksData(StreamReader& reader) const {
    // Bounds the extra work: the data is decoded and compressed once more.
    static constexpr uint64_t kRepackLimit = uint64_t{64} << 20;
    const uint32_t filters = reader.FilterCount();
    if (doc_.languageLevel < 3 || holding_ || filters == 0 || filters > 2 || height_ <= 0) return false;
    // The decoded size, against which the stored length is measured. For 15000 bytes, binary data
    // of 3751 bytes is repacked (15004 > 15000), while 3750 bytes are kept as they are.
    const uint64_t size = Rows().RowBytes() * static_cast<uint64_t>(height_);
    if (size == 0 || size > kRepackLimit || size > doc_.limits.decodedStreamBytes) return false;
    bool text = false;
    for (uint32_t i = 0; i < filters; ++i) {
        if (TypeOf(reader.FilterParams(i)) != kNull) return false;
        const uint32_t kind = DecoderKindOfFilter(doc_, reader.FilterName(i));
        if (kind == kAsciiHexDecoder || kind == kAscii85Decoder) {
            // Text coding alone is reason enough to repack: hexadecimal takes two characters for
            // each byte and ASCII85 five for each four.
            text = true;
        } else if (kind != kFlateDecoder && kind != kLzwDecoder) {
            return false;
        }
    }
    // Data compressed to a quarter of its size or better is kept as it is.
    return text || uint64_t{reader.DataLength()} * 4 > size;
}

// Copies the stored bytes unchanged and leaves the decoding to the printer, so the stream's own
// filters are declared in front of them.
Status ImageXObject::WriteStreamData(std::string& text) {
    StreamReader reader(doc_, RefKey(reference_), stream_.Get());
    if (int32_t r = ChargeEmbeddedBytes(doc_, reader.DataLength(), RefKey(reference_)); r != 0) return r;
    AppendFilterEntries(text, reader);
    // The length is declared before the data is read, so the loop below has to deliver that many
    // bytes for the end marker to be found in its place.
    AppendCountedData(text, reader.DataLength());
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    for (uint32_t guard = 0; guard < 0x10000000; ++guard) {
        const uint8_t* bytes = nullptr;
        uint32_t count = 0;
        const int32_t status = reader.ReadRawChunk(&bytes, &count);
        if (count > 0) {
            if (int32_t r = WriteOutput(doc_, bytes, count); r != 0) return r;
        }
        if (status != kChunkMore) break;
    }
    return WriteOutput(doc_, kCountedDataEnd);
}

// In page content the samples are compressed and follow as counted data; elsewhere they become a
// data source inside the dictionary, and ID data does not follow. rows, when given, lets the
// compressor work with the row layout; without it the bytes are compressed as a plain run.
Status ImageXObject::WriteDecodedSamples(std::string& text, const std::vector<uint8_t>& data,
                                         uint32_t contentContext, const SampleRows* rows) {
    if (contentContext == kContextPage) {
        if (int32_t r = ChargeEmbeddedBytes(doc_, data.size(), RefKey(reference_)); r != 0) return r;
        std::vector<uint8_t> encoded;
        const char* filter = nullptr;
        std::string parms;
        const Status result = rows != nullptr ? CompressSamples(doc_, data, *rows, encoded, &filter, parms)
                                              : Recompress(doc_, data.data(), data.size(), encoded, &filter);
        if (result != 0) return -1;
        return WriteCompressedSamples(text, encoded, filter, parms);
    }
    if (int32_t r = WriteSampleDataSource(doc_, text, data, RefKey(reference_)); r != 0) return r;
    return WriteOutput(doc_, "\nEI\n");
}

Status ImageXObject::WriteNarrowed(std::string& text, uint32_t contentContext) {
    StreamReader reader(doc_, RefKey(reference_), stream_.Get());
    std::vector<uint8_t> data;
    if (int32_t r = DecodedData(reader, data, true); r != 0) return r;
    // Keeps the first, more significant byte of each pair: 12 34 AB CD becomes 12 AB. Working in
    // place is possible because the read position 2 * i is never behind the write position i.
    for (size_t i = 0; 2 * i < data.size(); ++i) data[i] = data[2 * i];
    data.resize(data.size() / 2);
    return WriteDecodedSamples(text, data, contentContext);
}

// Writes an image whose data must be part of the dictionary, as inside a form's procedure. Short
// ASCII data is copied as a string literal; other data is decoded and written as a new source.
Status ImageXObject::WriteDataSource(std::string& text) {
    StreamReader reader(doc_, RefKey(reference_), stream_.Get());
    const uint32_t filters = reader.FilterCount();
    const NameId first = reader.FilterName(0);
    if (filters == 1 && (first == nm::ASCIIHexDecode || first == nm::ASCII85Decode) &&
        StreamDataLength(doc_, stream_.Get()) < kCopiedAsciiLength) {
        const bool hex = first == nm::ASCIIHexDecode;
        std::vector<uint8_t> raw;
        GatherRaw(reader, raw);
        // Copied only when it is clean data ending at its marker: anything
        // else would break the procedure, or run what follows the marker.
        if (const size_t extent = AsciiDataExtent(raw.data(), raw.size(), hex); extent > 0) {
            if (int32_t r = ChargeEmbeddedBytes(doc_, extent, RefKey(reference_)); r != 0) return r;
            // The literal opened here is closed by the data's own end marker, which the extent
            // includes. Bytes after the marker are not copied.
            text += hex ? "/Filter /ASCIIHexDecode\n/DataSource {{<" : "/Filter /ASCII85Decode\n/DataSource {{<~";
            if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
            if (int32_t r = WriteOutput(doc_, raw.data(), static_cast<uint32_t>(extent)); r != 0) return r;
            // The string sits in an inner procedure and 0 get takes it out, so each call of the
            // data source yields the string itself.
            return WriteOutput(doc_, "\n} 0 get}\nID\n\nEI\n");
        }
    }
    std::vector<uint8_t> data;
    if (int32_t r = DecodedData(reader, data, filters > 2); r != 0) return r;
    if (int32_t r = WriteSampleDataSource(doc_, text, data, RefKey(reference_)); r != 0) return r;
    return WriteOutput(doc_, "\nEI\n");
}

Status ImageXObject::WriteMemorySource(std::string& text, StreamReader& reader) {
    // The source goes straight to the output, so the entries before it must be written first.
    // Clearing text keeps a caller from writing them again.
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    text.clear();
    return WriteAscii85SourceOrEmpty(reader);
}

// Writes a Type 1 image dictionary and leaves it as an operand, with no operator that paints. It
// stands directly after the MaskDict key that PaintExplicitMask has written.
Status ImageXObject::PaintMaskDictionary(uint32_t contentContext) {
    std::string text = "<</ImageType 1\n";
    AppendHead(text);
    AppendImageMatrix(text);
    AppendDecode(text, nullptr, true);
    AppendInterpolate(text);
    text += "/DataSource ";
    StreamReader reader(doc_, RefKey(reference_), stream_.Get());
    if (contentContext == kContextPage) {
        if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
        if (int32_t r = WriteReusableStream(reader, 1); r != 0) return r;
    } else if (int32_t r = WriteMemorySource(text, reader); r != 0) {
        return r;
    }
    return WriteOutput(doc_, ">>\n");
}

namespace {

// The most clip rectangles of a mask: four numbers each fill one
// PostScript array, which holds at most 65535.
constexpr size_t kMaxMaskRectangles = 16000;

// Made means a clip was appended. With Empty, for a mask that paints nothing or has too little
// data, and with TooComplex, the text is left as it was.
enum class MaskClip : uint8_t { Made, Empty, TooComplex };

// Appends "[x y w h ...] rectclip" of the runs of paintedBit in each row, in
// the mask's image space (pixels, rows from the top), a run that repeats in
// the rows below taking them into its rectangle.
MaskClip AppendMaskClip(std::string& text, const std::vector<uint8_t>& bits, int64_t width, int64_t height,
                        int paintedBit) {
    // A run covers the columns from x0 up to but not including x1, over h rows starting at y.
    struct Rectangle {
        int64_t x0, x1, y, h;
    };
    const size_t row = static_cast<size_t>((width + 7) / 8);
    if (width <= 0 || height <= 0 || bits.size() < row * static_cast<size_t>(height)) return MaskClip::Empty;
    // open holds the rectangles that reach the row above, ordered by x0, and next those that reach
    // the current row. A rectangle moves to done once a row does not continue it.
    std::vector<Rectangle> done, open, next;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* line = bits.data() + static_cast<size_t>(y) * row;
        // Bits run from the most significant down: column 10 is in byte 1, shifted right by 5.
        auto painted = [&](int64_t at) { return ((line[at / 8] >> (7 - at % 8)) & 1) == paintedBit; };
        next.clear();
        size_t k = 0;
        for (int64_t x = 0; x < width;) {
            if (!painted(x)) {
                ++x;
                continue;
            }
            const int64_t start = x;
            while (x < width && painted(x)) ++x;
            while (k < open.size() && open[k].x0 < start) done.push_back(open[k++]);
            // A run continues a rectangle only if both ends agree. For the rows 0110, 0110 and
            // 1110 the first two share the rectangle 1 0 2 2, and the third starts a new one, 0 2
            // 3 1.
            if (k < open.size() && open[k].x0 == start && open[k].x1 == x) {
                next.push_back(open[k++]);
                ++next.back().h;
            } else {
                next.push_back({start, x, y, 1});
            }
            // Checked inside the row as well, so that a very wide row of alternating pixels stops
            // early.
            if (done.size() + next.size() > kMaxMaskRectangles) return MaskClip::TooComplex;
        }
        // What is left of open had no matching run in this row and is finished.
        done.insert(done.end(), open.begin() + static_cast<std::ptrdiff_t>(k), open.end());
        open.swap(next);
        if (done.size() + open.size() > kMaxMaskRectangles) return MaskClip::TooComplex;
    }
    done.insert(done.end(), open.begin(), open.end());
    if (done.empty()) return MaskClip::Empty;
    text += "[";
    for (size_t i = 0; i < done.size(); ++i) {
        const Rectangle& r = done[i];
        for (const int64_t v : {r.x0, r.y, r.x1 - r.x0, r.h}) {
            AppendInt(text, v);
            text += ' ';
        }
        // A line break after each eighth rectangle keeps the output lines short.
        if (i % 8 == 7) text += '\n';
    }
    text += "] rectclip\n";
    return MaskClip::Made;
}

// The samples of a stencil mask stream as 1-bit rows, its size, and whether
// its Decode array turns them over; false when it is not such a mask or
// its data is short.
bool ReadStencilMask(Document& doc, PdfObject maskRef, std::vector<uint8_t>& bits, int64_t* width,
                     int64_t* height, bool* inverted) {
    OwnedObject stream = ResolveObject(doc, RefKey(maskRef));
    if (!stream.Is(kStream)) return false;
    const PdfObject dict = StreamDict(doc, stream.Get());
    const PdfObject bitsValue = DictGet(doc, dict, nm::BitsPerComponent);
    // An absent depth is accepted, as a stencil mask has one bit per sample; a different depth
    // means the stream is not such a mask.
    if (IsDirect(bitsValue, kInteger) && PayloadOf(bitsValue) != 1) return false;
    *width = IntegerEntry(doc, dict, nm::Width);
    *height = IntegerEntry(doc, dict, nm::Height);
    if (*width <= 0 || *height <= 0) return false;
    ResolvedObject decode(doc, DictGet(doc, dict, nm::Decode));
    *inverted = decode.Is(kArray) && ArrayCount(doc, decode.Get()) >= 2 &&
                NumberOf(ArrayAt(doc, decode.Get(), 0)) == 1;
    if (DecodeStreamOf(doc, RefKey(maskRef), stream.Get(), bits) != 0) return false;
    // Rows are padded to whole bytes, so a mask 10 pixels wide needs 2 bytes for each row.
    return bits.size() >= static_cast<size_t>((*width + 7) / 8) * static_cast<size_t>(*height);
}

}  // namespace

// Clips to the mask's pixels, then paints the image as usual. The inverse matrix makes the mask's
// pixels the user space for rectclip, and the matrix itself then brings back the unit square the
// image is painted in. For a 4 by 2 mask, [4 0 0 -2 0 2], pixel corner 0 0 lies at 0 1, the top
// left of the image.
Status ImageXObject::PaintClippedByMask(const std::vector<uint8_t>& bits, int64_t width, int64_t height,
                                        int paintedBit, uint32_t contentContext, bool wholeWhenComplex) {
    std::string matrix;
    AppendSampleMatrix(matrix, width, height);
    std::string text = "gsave\n" + matrix + " matrix invertmatrix concat\n";
    switch (AppendMaskClip(text, bits, width, height, paintedBit)) {
        case MaskClip::Made: break;
        // Neither early return has written the gsave, which is still only in text, so no grestore
        // is due.
        case MaskClip::Empty: return 0;
        case MaskClip::TooComplex: return wholeWhenComplex ? PaintInline(contentContext) : Status(0);
    }
    text += matrix + " concat\n";
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    if (int32_t r = PaintInline(contentContext); r != 0) return r;
    return WriteOutput(doc_, "grestore\n");
}

// Below Level 3, which has no Type 3 images, the mask becomes a clip. From Level 3 on, a Type 3
// dictionary is built in steps: the colour space, the mask's dictionary written by the mask's own
// Paint, then the image data from WriteMaskedData.
Status ImageXObject::PaintExplicitMask(uint32_t contentContext) {
    if (doc_.languageLevel < 3) {
        std::vector<uint8_t> bits;
        int64_t width = 0, height = 0;
        bool inverted = false;
        // Samples of 1 (after Decode) mask the image out.
        if (!ReadStencilMask(doc_, maskRef_, bits, &width, &height, &inverted)) return 0;
        return PaintClippedByMask(bits, width, height, inverted ? 1 : 0, contentContext);
    }
    // Outside page content the data cannot follow in the file; it is held in
    // memory instead, and the error says the image is not the usual form.
    if (contentContext != kContextPage) RecordError(doc_, kErrType3Image, reference_);
    std::string text;
    // Set ahead of the dictionary, since a PostScript image dictionary carries no colour space and
    // the image operator uses the current one.
    if (int32_t r = WriteSetColorSpace(text); r != 0) return r;
    // InterleaveType 3 means that mask and image have separate data sources, so the two may differ
    // in size.
    text += "<<\n/ImageType 3\n/InterleaveType 3\n/MaskDict ";
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    ResourceRegistry* registry = doc_.registry;
    if (registry == nullptr) return kErrUnregistered;
    if (int32_t r = registry->PaintXObject(maskRef_, contentContext, true); r != 0) return r;
    return WriteMaskedData(contentContext);
}

// Second half of a Type 3 image, shared by explicit masks and binary soft masks. The colour space
// must be set, and the outer dictionary must be open with its MaskDict already written. Both
// dictionaries are closed here.
Status ImageXObject::WriteMaskedData(uint32_t contentContext) {
    std::string text = "/DataDict <</ImageType 1\n";
    AppendHead(text);
    AppendImageMatrix(text);
    SpaceInfo info = ColorSpaceInfo();
    AppendDecode(text, &info, false);
    AppendInterpolate(text);
    text += "/DataSource ";
    StreamReader reader(doc_, RefKey(reference_), stream_.Get());
    if (contentContext == kContextPage) {
        if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
        if (int32_t r = WriteReusableStream(reader, 0); r != 0) return r;
    } else if (int32_t r = WriteMemorySource(text, reader); r != 0) {
        return r;
    }
    // The prolog paints it, so that an interpreter without masked images
    // skips it instead of failing the page.
    return WriteOutput(doc_, ">>\n>>\n_im\n");
}

// Builds a one-bit mask with 1 where a pixel has a key colour. On false the caller paints the
// image whole; that covers JPX data, depths PDF does not define, too few key values, short data
// and images of more than 2^26 pixels.
bool ImageXObject::ReadColorKeyMask(std::vector<uint8_t>& bits) {
    const int64_t depth = bits_;
    const uint32_t components = components_;
    const PdfObject colors = maskColors_.Get();
    if (jpx_ || width_ <= 0 || height_ <= 0 || uint64_t(width_) * uint64_t(height_) > (uint64_t{1} << 26) ||
        (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) || components == 0 ||
        components > 32 || ArrayCount(doc_, colors) < 2 * components) {
        return false;
    }
    std::vector<float> low(components), high(components);
    for (uint32_t c = 0; c < components; ++c) {
        low[c] = NumberOf(ArrayAt(doc_, colors, 2 * c));
        high[c] = NumberOf(ArrayAt(doc_, colors, 2 * c + 1));
    }
    std::vector<uint8_t> data;
    if (DecodeStreamOf(doc_, RefKey(reference_), stream_.Get(), data) != 0) return false;
    const size_t width = static_cast<size_t>(width_), height = static_cast<size_t>(height_);
    // Rows start on whole bytes: 5 pixels of three 4-bit components are 60 bits and take 8 bytes.
    const size_t rowBytes = (width * components * static_cast<size_t>(depth) + 7) / 8;
    if (data.size() < rowBytes * height) return false;
    const size_t maskRow = (width + 7) / 8;
    bits.assign(maskRow * height, 0);
    const uint32_t full = (1u << depth) - 1;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* line = data.data() + y * rowBytes;
        for (size_t x = 0; x < width; ++x) {
            bool keyed = true;
            for (uint32_t c = 0; c < components && keyed; ++c) {
                const size_t sample = x * components + c;
                uint32_t v = 0;
                if (depth == 16) {
                    v = uint32_t{line[2 * sample]} << 8 | line[2 * sample + 1];
                } else if (depth == 8) {
                    v = line[sample];
                } else {
                    const size_t bit = sample * static_cast<size_t>(depth);
                    // Moves the sample to the low end of its byte and masks it. With 4 bits,
                    // sample 3 starts at bit 12, which is byte 1 with a shift of 0, the low half.
                    v = (line[bit / 8] >> (8 - depth - static_cast<int64_t>(bit % 8))) & full;
                }
                // Both ends of a range belong to it, and a pixel is keyed only if each component
                // lies within its own range, so the first one outside ends the loop.
                keyed = static_cast<float>(v) >= low[c] && static_cast<float>(v) <= high[c];
            }
            if (keyed) bits[y * maskRow + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
        }
    }
    return true;
}

Status ImageXObject::PaintColorKey(uint32_t contentContext) {
    if (doc_.languageLevel < 3) {
        // Samples of the key colours are left out by a clip; an image whose
        // samples cannot be read here paints whole.
        std::vector<uint8_t> bits;
        if (!ReadColorKeyMask(bits)) return PaintInline(contentContext);
        // The painted bit is 0 because the mask has 1 at the key colours. A mask with too many
        // rectangles paints the image whole, not at all being the worse choice for a few stray key
        // pixels.
        return PaintClippedByMask(bits, width_, height_, 0, contentContext, true);
    }
    std::string text = "BI\n";
    AppendHead(text, Narrowed());
    AppendInterpolate(text);
    SpaceInfo info;
    // The flag must agree with the choice at the end of this method, where page content alone is
    // passed through.
    if (int32_t r = HoldDecodedData(contentContext == kContextPage); r != 0) return r;
    if (int32_t r = WriteColorSpaceEntry(text, info); r != 0) return r;
    AppendDecode(text, &info, false);
    text += "/ImageType 4\n/MaskColor [";
    // One pair per colour component; surplus entries are ignored, as viewers do.
    const PdfObject colors = maskColors_.Get();
    uint32_t pairs = ArrayCount(doc_, colors) / 2;
    // Limiting the pairs to the space's components matters because the interpreter tells single
    // values from ranges by the number of entries.
    if (info.known && info.components > 0) pairs = std::min(pairs, info.components);
    bool ranges = false;
    for (uint32_t i = 0; i < pairs; ++i) {
        if (NumberOf(ArrayAt(doc_, colors, 2 * i)) != NumberOf(ArrayAt(doc_, colors, 2 * i + 1))) {
            ranges = true;
        }
    }
    for (uint32_t i = 0; i < pairs; ++i) {
        // Single values are written when each pair has equal ends: 255 255 0 0 10 10 becomes 255 0
        // 10. One true range, as in 250 255 0 0 10 10, makes all six values necessary.
        for (uint32_t k = 0; k < (ranges ? 2u : 1u); ++k) {
            const int64_t value = static_cast<int64_t>(NumberOf(ArrayAt(doc_, colors, 2 * i + k)));
            // Key colours of 16 bits are brought down the same way as the samples in
            // WriteNarrowed, so 65535 becomes 255.
            AppendInt(text, Narrowed() ? value >> 8 : value);
            text += ' ';
        }
    }
    text += "]\n";
    if (Narrowed()) return WriteNarrowed(text, contentContext);
    if (contentContext == kContextPage) return WritePassThrough(text);
    return WriteDataSource(text);
}

namespace {

// Reads a soft mask's samples; with bits, also the 1-bit mask of an image
// masked the same way (1 where the soft mask lets nothing through), rows
// padded to whole bytes, and its size.
SoftMaskCoverage ReadSoftMask(Document& doc, PdfObject mask, std::vector<uint8_t>* bits, int64_t* maskWidth,
                              int64_t* maskHeight) {
    // Covers an image without a soft mask too: the absent entry is no reference, and Partial keeps
    // it out of the masked route.
    if (!IsReference(mask)) {
        return SoftMaskCoverage::Partial;
    }
    OwnedObject stream = ResolveObject(doc, RefKey(mask));
    if (!stream.Is(kStream)) {
        return SoftMaskCoverage::Full;  // no mask: readers paint the image as it is
    }
    const PdfObject dict = StreamDict(doc, stream.Get());
    const PdfObject bitsValue = DictGet(doc, dict, nm::BitsPerComponent);
    const int32_t depth = IsDirect(bitsValue, kInteger) ? PayloadOf(bitsValue) : 0;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) {
        return SoftMaskCoverage::Partial;
    }
    // A Decode array of [1 0] turns the samples over.
    bool inverted = false;
    ResolvedObject decode(doc, DictGet(doc, dict, nm::Decode));
    if (decode.Is(kArray) && ArrayCount(doc, decode.Get()) >= 2) {
        const float d0 = NumberOf(ArrayAt(doc, decode.Get(), 0)), d1 = NumberOf(ArrayAt(doc, decode.Get(), 1));
        // Besides [1 0] only the plain [0 1] is accepted, as other arrays map the end values to
        // partial opacity.
        if (d0 == 1 && d1 == 0) {
            inverted = true;
        } else if (d0 != 0 || d1 != 1) {
            return SoftMaskCoverage::Partial;
        }
    }
    const PdfObject widthValue = DictGet(doc, dict, nm::Width);
    const PdfObject heightValue = DictGet(doc, dict, nm::Height);
    const int64_t width = IsDirect(widthValue, kInteger) ? PayloadOf(widthValue) : 0;
    const int64_t height = IsDirect(heightValue, kInteger) ? PayloadOf(heightValue) : 0;
    if (width <= 0 || height <= 0) {
        return SoftMaskCoverage::Partial;
    }
    std::vector<uint8_t> data;
    const size_t rowBytes = static_cast<size_t>((width * depth + 7) / 8);
    // Samples the data lacks are painted as zero, which is not full.
    if (DecodeStreamOf(doc, RefKey(mask), stream.Get(), data) != 0) return SoftMaskCoverage::Partial;
    if (static_cast<uint64_t>(data.size()) < uint64_t{rowBytes} * height) {
        return SoftMaskCoverage::Partial;
    }
    const size_t maskRow = static_cast<size_t>((width + 7) / 8);
    if (bits != nullptr) {
        bits->assign(maskRow * static_cast<size_t>(height), 0);
        *maskWidth = width;
        *maskHeight = height;
    }
    // Row padding of 1-, 2- and 4-bit samples may hold anything: samples are
    // read one by one.
    const uint32_t full = depth == 16 ? 0xFFFFu : (1u << depth) - 1;
    // Only the two end values count as all or nothing. For an 8-bit mask they are 255 and 0, and
    // the other way round when inverted.
    const uint32_t opaque = inverted ? 0 : full, clear = inverted ? full : 0;
    bool allOpaque = true;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = data.data() + static_cast<size_t>(y) * rowBytes;
        for (int64_t x = 0; x < width; ++x) {
            const size_t bit = static_cast<size_t>(x) * depth;
            const uint32_t v = depth == 16 ? (uint32_t{row[2 * x]} << 8) | row[2 * x + 1]
                                           : (row[bit / 8] >> (8 - depth - bit % 8)) & full;
            if (v == opaque) continue;
            // One value in between settles the answer and ends the scan. The bits gathered by then
            // are incomplete, so they may be used only when the result is Binary.
            if (v != clear) return SoftMaskCoverage::Partial;
            allOpaque = false;
            if (bits != nullptr) {
                (*bits)[static_cast<size_t>(y) * maskRow + static_cast<size_t>(x) / 8] |=
                    static_cast<uint8_t>(0x80u >> (x % 8));
            }
        }
    }
    return allOpaque ? SoftMaskCoverage::Full : SoftMaskCoverage::Binary;
}

}  // namespace

SoftMaskCoverage SoftMaskCoverageOf(Document& doc, PdfObject mask) {
    return ReadSoftMask(doc, mask, nullptr, nullptr, nullptr);
}

// True when the soft mask can be replaced by an explicit one without changing the result, which
// includes a mask that is opaque throughout. The image must not be a stencil or have a Mask entry,
// and must state a depth of at most 8 bits. The constructor relies on this to set softMaskRef_.
bool ImageXObject::PaintsSoftMaskExactly(Document& doc, PdfObject image) {
    ResolvedObject stream(doc, image);
    if (!stream.Is(kStream)) return false;
    const PdfObject dict = StreamDict(doc, stream.Get());
    const PdfObject imageMask = DictGet(doc, dict, nm::ImageMask);
    const PdfObject bits = DictGet(doc, dict, nm::BitsPerComponent);
    if ((IsDirect(imageMask, kBoolean) && PayloadOf(imageMask) != 0) || DictHas(doc, dict, nm::Mask) ||
        !IsDirect(bits, kInteger) || PayloadOf(bits) > 8) {
        return false;
    }
    return SoftMaskCoverageOf(doc, DictGet(doc, dict, LookupOrAddName(doc, "SMask"))) != SoftMaskCoverage::Partial;
}

// Paints the image with its soft mask turned into a one-bit mask. painted is set only when this
// method takes the image over; a result of 0 without it tells Paint to go on with the plain image.
Status ImageXObject::PaintBinarySoftMask(uint32_t contentContext, bool* painted) {
    std::vector<uint8_t> bits;
    int64_t width = 0, height = 0;
    if (ReadSoftMask(doc_, softMaskRef_, &bits, &width, &height) != SoftMaskCoverage::Binary) {
        return 0;  // a mask that lets everything through: the plain image
    }
    *painted = true;
    // The bits are 1 where the soft mask lets nothing through.
    if (doc_.languageLevel < 3) return PaintClippedByMask(bits, width, height, 0, contentContext);
    if (contentContext != kContextPage) RecordError(doc_, kErrType3Image, reference_);
    std::string space;
    if (int32_t r = WriteSetColorSpace(space); r != 0) return r;
    if (int32_t r = WriteOutput(doc_, space); r != 0) return r;
    // The mask dictionary is written here and not by the mask's own Paint, because its samples are
    // the bits derived above and not the stream's data.
    std::string text("<<\n/ImageType 3\n/InterleaveType 3\n/MaskDict <</ImageType 1\n/Width ");
    AppendInt(text, width);
    text += " /Height ";
    AppendInt(text, height);
    text += " /BitsPerComponent 1\n";
    AppendImageMatrixOf(text, width, height);
    // With this Decode a 1 masks the image out, which matches the bits from ReadSoftMask.
    text += "/Decode [0 1]\n/DataSource ";
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    if (int32_t r = WriteAscii85MemorySource(doc_, bits); r != 0) return r;
    if (int32_t r = WriteOutput(doc_, ">>\n"); r != 0) return r;
    return WriteMaskedData(contentContext);
}

}  // namespace velpra
