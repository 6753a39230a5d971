#pragma once
// Image XObjects: written again wherever they are painted, as an inline
// image for the prolog's BI/ID/EI, as an explicitly masked image (PostScript
// ImageType 3), as a colour-key masked image (ImageType 4), or as the mask
// dictionary of an explicitly masked image.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Status.h"
#include "pdf/PdfObject.h"
#include "resources/ResourceKinds.h"
#include "xobjects/XObjectResource.h"

namespace velpra {

class ColorSpaceResource;
class OpiComments;
class StreamReader;
struct SampleRows;

class ImageXObject : public XObjectResource {
public:
    enum class Form : uint32_t { Plain = 0, ExplicitMask = 1, ColorKey = 2 };

    // stream: the resolved image stream.
    ImageXObject(Document& doc, PdfObject reference, OwnedObject stream);
    ~ImageXObject() override;

    Status Define() override { return 0; }
    Status Paint(uint32_t contentContext, bool mask) override;
    bool IsLarge() const override { return large_; }

    Form ImageForm() const { return form_; }
    uint32_t Components() const { return components_; }

    // Sample bits above which an image is large.
    static constexpr uint64_t kLargeBits = 65536;
    static bool ExceedsLargeBits(int64_t width, int64_t height, uint64_t components, int64_t bits);
    // Whether the image (a reference or stream) is painted exactly although
    // it has a soft mask: the mask lets everything through, or each sample
    // all or nothing (an explicitly masked image).
    static bool PaintsSoftMaskExactly(Document& doc, PdfObject image);

private:
    struct SpaceInfo {
        std::string operand;  // the operand text (empty when unknown)
        bool known = false;
        ColorSpaceFamily family{};
        uint32_t components = 1;
    };
    SpaceInfo ColorSpaceInfo() const;
    // "/ColorSpace ..." line; direct spaces write their body. Also reports
    // the family for the Decode default (known false: no Decode default).
    Status WriteColorSpaceEntry(std::string& text, SpaceInfo& info);
    // Writes "<space> setcolorspace" for the explicit-mask form.
    Status WriteSetColorSpace(std::string& text);
    void AppendHead(std::string& text, bool narrowed = false) const;
    // 16-bit samples, which PostScript images cannot take: the forms that
    // carry the data themselves write their high bytes as 8-bit samples.
    bool Narrowed() const { return bits_ == 16 && !imageMask_; }
    Status WriteNarrowed(std::string& text, uint32_t contentContext);
    // Decoded samples as the image's data: "ID" and the counted data (page
    // content) or a data-source procedure, then "EI".
    // rows: the samples' row layout, which lets page data be compressed by
    // rows (CompressSamples); null where the data has another layout.
    Status WriteDecodedSamples(std::string& text, const std::vector<uint8_t>& data, uint32_t contentContext,
                               const SampleRows* rows = nullptr);
    // Data compressed by CompressSamples, following ID in the file.
    Status WriteCompressedSamples(std::string& text, const std::vector<uint8_t>& encoded, const char* filter,
                                  const std::string& decodeParms);
    // The stream's own data following ID in the file, under its filters.
    Status WriteStreamData(std::string& text);
    void AppendDecode(std::string& text, const SpaceInfo* info, bool maskDefault) const;
    void AppendInterpolate(std::string& text) const;
    void AppendImageMatrix(std::string& text) const;

    // JPX data: the size, depth and colour space of the decoded samples,
    // read once from the codestream; false when it does not decode.
    bool ReadJpxShape();
    // The decoded JPX samples as the image's data: "ID" and the counted data
    // (page content) or a data-source procedure, then "EI".
    Status WriteJpxSamples(std::string& text, uint32_t contentContext);

    Status PaintInline(uint32_t contentContext);
    Status PaintMaskDictionary(uint32_t contentContext);
    Status PaintExplicitMask(uint32_t contentContext);
    // Level 2 has no masked images: the image painted inside a clip made of
    // the painted samples of a 1-bit mask (rows from the top, padded to
    // bytes; paintedBit is the value that lets the image through). Nothing
    // when no sample is painted; when the clip would be too large, nothing
    // or (wholeWhenComplex) the whole image.
    Status PaintClippedByMask(const std::vector<uint8_t>& bits, int64_t width, int64_t height, int paintedBit,
                              uint32_t contentContext, bool wholeWhenComplex = false);
    // The 1-bit rows of a colour-keyed image: 1 where every component lies in
    // its MaskColor range. False when the samples cannot be read.
    bool ReadColorKeyMask(std::vector<uint8_t>& bits);
    // *painted false: the mask lets everything through, nothing is written.
    Status PaintBinarySoftMask(uint32_t contentContext, bool* painted);
    // The data dictionary of an explicitly masked image, and its end.
    Status WriteMaskedData(uint32_t contentContext);
    Status PaintColorKey(uint32_t contentContext);
    // Filter entries, "ID", the raw bytes and "\nEI\n".
    Status WritePassThrough(std::string& text);
    // Data the file carries as text, or compressed poorly by Flate or LZW,
    // written decoded and compressed again when that is smaller. False when
    // the stream's own data is to be written instead.
    bool RepacksData(StreamReader& reader) const;
    // The samples' rows as the stream's filters give them.
    SampleRows Rows() const;
    // The data-source procedure, "ID" and "\nEI\n".
    Status WriteDataSource(std::string& text);
    // A data source held in memory (for data that cannot follow in the file).
    Status WriteMemorySource(std::string& text, StreamReader& reader);
    // A colour space given directly is written out as the image dictionary
    // is made: data that the writer will decode is decoded before that, so
    // that data that fails to decode leaves nothing half-written.
    // passThrough: the data follows in the file (WritePassThrough).
    Status HoldDecodedData(bool passThrough);
    // The held data, else the stream decoded (all filters or the first two).
    Status DecodedData(StreamReader& reader, std::vector<uint8_t>& data, bool allFilters);

    OwnedObject stream_;
    PdfObject dict_;  // the stream's dictionary
    Form form_ = Form::Plain;
    bool imageMask_ = false;
    int32_t width_ = 0, height_ = 0, bits_ = 0;
    uint32_t components_ = 1;
    bool large_ = false;
    bool jpx_ = false, jpxRead_ = false, jpxUsable_ = false;
    // Colour components of decoded JPX data whose space the dictionary does
    // not give (or gives with another number of components); 0: none.
    uint32_t jpxDeviceComponents_ = 0;
    // Colour components asked of the decoder (0: as the codestream says).
    uint32_t jpxColorComponents_ = 0;
    PdfObject maskRef_;
    PdfObject softMaskRef_;  // a soft mask that is all or nothing, else null
    OwnedObject maskColors_;
    bool hasAlternate_ = false;
    PdfObject alternateRef_;
    bool colorSpaceIsRef_ = false;
    PdfObject colorSpaceRef_;
    bool colorSpaceDirect_ = false;  // a direct ColorSpace entry is present
    std::unique_ptr<ColorSpaceResource> colorSpace_;
    std::unique_ptr<OpiComments> opi_;
    std::vector<uint8_t> held_;
    bool holding_ = false;
};

// What an image's soft mask (a reference to its stream) lets through:
// everything (it changes nothing; also a reference to no stream), each
// sample all or nothing, or partly. A mask that cannot be read counts as
// partial.
enum class SoftMaskCoverage : uint8_t { Full, Binary, Partial };
SoftMaskCoverage SoftMaskCoverageOf(Document& doc, PdfObject mask);

}  // namespace velpra
