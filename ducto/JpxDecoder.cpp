// JPEG 2000 (JP2 files and bare codestreams) through OpenJPEG: the colour
// components, or the opacity channel, as interleaved samples of 8 or 16 bits,
// or a record of what the image holds. Images beyond the sample budget are
// decoded at a reduced resolution level.
#include "ducto/Decoders.h"

#ifdef DUCTO_HAVE_OPENJPEG

#include "ducto/WholeInputDecoder.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>

namespace velpra::ducto {
namespace {

// Bytes, not pixels: shapeOf divides it by what one pixel costs in output and decoded components.
// Three 8-bit colours cost 3 + 3 * 4 = 15 bytes, so 2^27 allows 8947848 pixels.
constexpr uint64_t kDefaultSampleBudget = uint64_t{1} << 27;
constexpr uint32_t kMaxComponents = 32;

// The input is borrowed and must outlive the stream. The three callbacks keep at <= data->size(),
// so the subtractions of at from the size cannot wrap.
struct MemoryStream {
    const std::vector<uint8_t>* data;
    size_t at;
};

OPJ_SIZE_T readStream(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    const size_t left = s->data->size() - s->at;
    if (left == 0) {
        // OpenJPEG takes -1 as the end of the stream; a short count just means fewer bytes this
        // time.
        return static_cast<OPJ_SIZE_T>(-1);
    }
    const size_t take = std::min<size_t>(n, left);
    std::memcpy(buffer, s->data->data() + s->at, take);
    s->at += take;
    return take;
}
// Moves are clamped to the data and the distance really moved is returned: at 90 of 100 bytes, a
// skip of 25 moves 10 and returns 10.
OPJ_OFF_T skipStream(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (n < 0) {
        const size_t back = std::min<size_t>(static_cast<size_t>(-n), s->at);
        s->at -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const size_t step = std::min<size_t>(static_cast<size_t>(n), s->data->size() - s->at);
    s->at += step;
    return static_cast<OPJ_OFF_T>(step);
}
// The target is absolute. The position just past the last byte is accepted; the next read there
// reports the end.
OPJ_BOOL seekStream(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (n < 0 || static_cast<uint64_t>(n) > s->data->size()) {
        return OPJ_FALSE;
    }
    s->at = static_cast<size_t>(n);
    return OPJ_TRUE;
}
void quiet(const char*, void*) {}

// Divides by 2^shift rounding up, so 5 shifted by 1 gives 3. The sum is made in 64 bits because a
// value near 2^32 would wrap in 32.
uint32_t ceilShift(uint32_t value, uint32_t shift) {
    return static_cast<uint32_t>((static_cast<uint64_t>(value) + (uint64_t{1} << shift) - 1) >> shift);
}

// Owns the codec, stream and image of one decoding.
struct Session {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    // The stream keeps a pointer to this member, so a Session must stay where it is once open()
    // has run.
    MemoryStream source{};
    // Any of the three may still be null when open() gave up half way.
    ~Session() {
        if (image != nullptr) opj_image_destroy(image);
        if (stream != nullptr) opj_stream_destroy(stream);
        if (codec != nullptr) opj_destroy_codec(codec);
    }
};

// Decodes in two passes over the same input: a probe reads only the header to settle the Shape,
// then a second session decodes at the reduction chosen. Two are needed because the codec takes
// the reduction at setup, before the header is read.
class JpxDecoder final : public WholeInputDecoder {
public:
    JpxDecoder(int32_t colorComponents, int32_t deliver, uint64_t budget, int32_t bits, void* context,
               DuctoRead read)
        : WholeInputDecoder(context, read), colorComponents_(static_cast<size_t>(colorComponents)),
          deliver_(deliver), budget_(budget), bits_(bits) {}

private:
    // What the header says, after the reduction of resolution.
    struct Shape {
        uint32_t width = 0;
        uint32_t height = 0;
        // Resolution levels to discard; each one halves both sides, rounding up.
        uint32_t reduce = 0;
        uint32_t bits = 8;
        uint8_t space = DUCTO_JPX_SPACE_UNKNOWN;
        std::vector<uint32_t> colour; // component indexes
        // Component index of the opacity channel, -1 if there is none.
        int32_t opacity = -1;
    };

    // Brings a fresh Session up to the point where the header is read and s.image describes the
    // components, without decoding samples. On failure the Session holds whatever was created and
    // its destructor frees it. The input is referenced, not copied, so it must outlive s.
    bool open(Session& s, const std::vector<uint8_t>& input, uint32_t reduce) {
        // Input without this signature, or shorter than it, is handed to the codec as a bare
        // codestream.
        static constexpr uint8_t kJp2Signature[] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
        const bool jp2 = input.size() >= 8 && std::memcmp(input.data(), kJp2Signature, 8) == 0;
        s.codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
        if (s.codec == nullptr) return false;
        opj_set_info_handler(s.codec, quiet, nullptr);
        opj_set_warning_handler(s.codec, quiet, nullptr);
        opj_set_error_handler(s.codec, quiet, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        parameters.cp_reduce = reduce;
        if (!opj_setup_decoder(s.codec, &parameters)) return false;
        s.stream = opj_stream_create(65536, OPJ_TRUE);
        if (s.stream == nullptr) return false;
        s.source = MemoryStream{&input, 0};
        // No free function is given, since the Session owns the source.
        opj_stream_set_user_data(s.stream, &s.source, nullptr);
        opj_stream_set_user_data_length(s.stream, input.size());
        opj_stream_set_read_function(s.stream, readStream);
        opj_stream_set_skip_function(s.stream, skipStream);
        opj_stream_set_seek_function(s.stream, seekStream);
        return opj_read_header(s.stream, s.codec, &s.image) && s.image != nullptr;
    }

    // The shape of the image at the first resolution level that fits the
    // budget; false for images no level makes usable.
    bool shapeOf(const opj_image_t& image, uint32_t levels, Shape& shape) const {
        if (image.numcomps == 0 || image.numcomps > kMaxComponents || image.comps == nullptr ||
            image.x1 <= image.x0 || image.y1 <= image.y0) {
            return false;
        }
        for (uint32_t i = 0; i < image.numcomps; ++i) {
            const opj_image_comp_t& c = image.comps[i];
            // A zero precision would make the divisor maxIn zero in decodeAll, and dx and dy are
            // divisors there too. The upper limit keeps the scaling products well inside 64 bits.
            if (c.prec == 0 || c.prec > 31 || c.dx == 0 || c.dy == 0) return false;
            // The first component marked as alpha becomes the opacity; further marked ones are
            // neither colour nor opacity.
            if (c.alpha != 0 && shape.opacity < 0) {
                shape.opacity = static_cast<int32_t>(i);
            } else if (c.alpha == 0) {
                shape.colour.push_back(i);
            }
        }
        if (shape.colour.empty()) return false;
        // The caller's count cuts the colour list, and the first component cut off serves as
        // opacity if none was marked. With a count of 3 and four unmarked components, 0 to 2 are
        // colour and 3 is opacity.
        if (colorComponents_ > 0 && colorComponents_ < shape.colour.size()) {
            if (shape.opacity < 0) shape.opacity = static_cast<int32_t>(shape.colour[colorComponents_]);
            shape.colour.resize(colorComponents_);
        }
        // Two components are gray and its opacity, whether marked or not;
        // more than four carry extra channels after the colour.
        if (shape.colour.size() == 2 && shape.opacity < 0) shape.opacity = static_cast<int32_t>(shape.colour[1]);
        if (shape.colour.size() == 2 || shape.colour.size() > 4) shape.colour.resize(shape.colour.size() == 2 ? 1 : 4);
        switch (image.color_space) {
        case OPJ_CLRSPC_GRAY: shape.space = DUCTO_JPX_SPACE_GRAY; break;
        case OPJ_CLRSPC_SRGB:
        case OPJ_CLRSPC_SYCC:
        case OPJ_CLRSPC_EYCC: shape.space = DUCTO_JPX_SPACE_RGB; break;
        case OPJ_CLRSPC_CMYK: shape.space = DUCTO_JPX_SPACE_CMYK; break;
        default: break;
        }
        // By now n is 1, 3 or 4, which byCount relies on.
        const size_t n = shape.colour.size();
        const uint8_t byCount = n == 1 ? DUCTO_JPX_SPACE_GRAY : n == 3 ? DUCTO_JPX_SPACE_RGB : DUCTO_JPX_SPACE_CMYK;
        // The declared space stands only if it agrees with the number of colours: sRGB with one
        // component becomes gray, and gray with four becomes CMYK.
        if (shape.space == DUCTO_JPX_SPACE_UNKNOWN || (shape.space == DUCTO_JPX_SPACE_GRAY) != (n == 1) ||
            (shape.space == DUCTO_JPX_SPACE_RGB) != (n == 3)) {
            shape.space = byCount;
        }
        uint32_t precision = 0;
        for (uint32_t i : shape.colour) precision = std::max(precision, image.comps[i].prec);
        // The most precise colour component decides, so 12-bit data is delivered as 16 bits unless
        // the caller asked for 8.
        shape.bits = bits_ == 8 || precision <= 8 ? 8 : 16;
        // Output bytes plus four for each component's decoded 32-bit samples, counting components
        // that are not delivered.
        const uint64_t perPixel = (deliver_ == DUCTO_JPX_OPACITY ? 1 : n) * (shape.bits / 8) + 4 * image.numcomps;
        // With 15 bytes per pixel and the default budget, 8000 x 6000 and 4000 x 3000 are too
        // large, so 2000 x 1500 is taken with r = 2. Dividing the budget avoids a product that
        // could overflow.
        for (uint32_t r = 0; r < std::max<uint32_t>(levels, 1); ++r) {
            // Both edges are rounded before subtracting, as the reduced grid demands: edges 1 and
            // 4 at r = 1 give 2 - 1 = 1, not 2.
            const uint64_t w = ceilShift(image.x1, r) - ceilShift(image.x0, r);
            const uint64_t h = ceilShift(image.y1, r) - ceilShift(image.y0, r);
            if (w == 0 || h == 0) return false;
            if (w * h <= budget_ / perPixel) {
                shape.width = static_cast<uint32_t>(w);
                shape.height = static_cast<uint32_t>(h);
                shape.reduce = r;
                return true;
            }
        }
        return false;
    }

    // Counts the full size as a level, read from the first component of the default tile. Without
    // that information it stays 1, and shapeOf tries only the full size.
    static uint32_t resolutionLevels(opj_codec_t* codec) {
        uint32_t levels = 1;
        if (opj_codestream_info_v2_t* info = opj_get_cstr_info(codec)) {
            if (info->m_default_tile_info.tccp_info != nullptr) {
                levels = info->m_default_tile_info.tccp_info[0].numresolutions;
            }
            opj_destroy_cstr_info(&info);
        }
        return levels;
    }

    bool decodeAll(const std::vector<uint8_t>& input, std::vector<uint8_t>& out) override {
        Shape shape;
        {
            // The inner scope frees the probe before the second session allocates anything.
            Session probe;
            if (!open(probe, input, 0) || !shapeOf(*probe.image, resolutionLevels(probe.codec), shape)) return false;
        }
        if (deliver_ == DUCTO_JPX_INFO) {
            // The record is built from the header alone. Width and height are big-endian, so a
            // width of 2000 is stored as 0, 0, 7, 208; bytes not set below stay zero.
            out.assign(DUCTO_JPX_INFO_SIZE, 0);
            for (int i = 0; i < 4; ++i) {
                out[i] = static_cast<uint8_t>(shape.width >> (24 - 8 * i));
                out[4 + i] = static_cast<uint8_t>(shape.height >> (24 - 8 * i));
            }
            out[8] = static_cast<uint8_t>(shape.colour.size());
            out[9] = static_cast<uint8_t>(shape.bits);
            out[10] = shape.space;
            out[11] = shape.opacity >= 0 ? 1 : 0;
            out[12] = static_cast<uint8_t>(shape.reduce);
            return true;
        }
        if (deliver_ == DUCTO_JPX_OPACITY && shape.opacity < 0) return false;
        Session s;
        if (!open(s, input, shape.reduce)) return false;
        // A damaged codestream leaves the samples decoded so far, the rest zero.
        const bool clean = opj_decode(s.codec, s.stream, s.image) && opj_end_decompress(s.codec, s.stream);
        const opj_image_t& image = *s.image;
        std::vector<uint32_t> wanted = shape.colour;
        if (deliver_ == DUCTO_JPX_OPACITY) wanted.assign(1, static_cast<uint32_t>(shape.opacity));
        // The second session has its own image, and a failed decoding can leave components without
        // data, so the indexes are checked again.
        for (uint32_t i : wanted) {
            if (i >= image.numcomps || image.comps[i].data == nullptr) return false;
        }
        // shape.space already reports RGB for these images, so the samples must be converted to
        // match. Opacity is never converted.
        const bool ycc = deliver_ == DUCTO_JPX_COLOR && wanted.size() == 3 &&
                         (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC);
        const size_t bytes = shape.bits / 8;
        const size_t n = wanted.size();
        out.assign(static_cast<size_t>(shape.width) * shape.height * n * bytes, 0);
        const uint32_t outMax = shape.bits == 8 ? 255 : 65535;
        for (size_t k = 0; k < n; ++k) {
            const opj_image_comp_t& c = image.comps[wanted[k]];
            // Signed samples are moved up to start at zero: at 8 bits, -128..127 becomes 0..255.
            const int64_t offset = c.sgnd ? int64_t{1} << (c.prec - 1) : 0;
            const int64_t maxIn = (int64_t{1} << c.prec) - 1;
            // Subsampled components are spread over the image grid.
            const uint64_t sx = c.dx, sy = c.dy;
            for (uint32_t y = 0; y < shape.height; ++y) {
                // With dy = 2, rows 0 and 1 both use component row 0. The clamp repeats the last
                // row where the component ends before the grid.
                const uint64_t cy = std::min<uint64_t>(y / sy, c.h == 0 ? 0 : c.h - 1);
                for (uint32_t x = 0; x < shape.width; ++x) {
                    const uint64_t cx = std::min<uint64_t>(x / sx, c.w == 0 ? 0 : c.w - 1);
                    // An empty component leaves its samples at the zero set by assign.
                    if (c.w == 0 || c.h == 0) continue;
                    int64_t v = static_cast<int64_t>(c.data[cy * c.w + cx]) + offset;
                    v = std::clamp<int64_t>(v, 0, maxIn);
                    // Adding half the divisor rounds to nearest: a 10-bit 512 brought to 8 bits is
                    // (130560 + 511) / 1023 = 128, where plain division gives 127.
                    const uint32_t scaled = static_cast<uint32_t>((v * outMax + maxIn / 2) / maxIn);
                    uint8_t* at = out.data() + ((static_cast<size_t>(y) * shape.width + x) * n + k) * bytes;
                    if (bytes == 1) {
                        at[0] = static_cast<uint8_t>(scaled);
                    } else {
                        // Sixteen-bit samples are written high byte first, which toRgb depends on
                        // when reading them back.
                        at[0] = static_cast<uint8_t>(scaled >> 8);
                        at[1] = static_cast<uint8_t>(scaled);
                    }
                }
            }
        }
        // Must follow the loop, because toRgb expects all three samples of a pixel in the output
        // range.
        if (ycc) toRgb(out, bytes);
        // After a damaged codestream the result is false although out has been filled.
        return clean;
    }

    // YCbCr samples (already scaled to the output range) to RGB.
    static void toRgb(std::vector<uint8_t>& samples, size_t bytes) {
        const double maxValue = bytes == 1 ? 255.0 : 65535.0;
        // The chroma value that means no colour: 128 or 32768.
        const double half = (maxValue + 1) / 2;
        auto get = [&](const uint8_t* p) { return bytes == 1 ? p[0] : (p[0] << 8 | p[1]); };
        auto put = [&](uint8_t* p, double v) {
            // Clamping comes before the cast, since converting a negative or too large double to
            // an integer is undefined.
            const uint32_t q = static_cast<uint32_t>(std::clamp(v + 0.5, 0.0, maxValue));
            if (bytes == 1) {
                p[0] = static_cast<uint8_t>(q);
            } else {
                p[0] = static_cast<uint8_t>(q >> 8);
                p[1] = static_cast<uint8_t>(q);
            }
        };
        for (size_t at = 0; at + 3 * bytes <= samples.size(); at += 3 * bytes) {
            uint8_t* p = samples.data() + at;
            // All three are read before the first put, which overwrites them in place. For 8-bit
            // samples 100, 128, 228, cb is 0 and cr is 100, giving 240, 29, 100.
            const double y = get(p), cb = get(p + bytes) - half, cr = get(p + 2 * bytes) - half;
            put(p, y + 1.402 * cr);
            put(p + bytes, y - 0.344136 * cb - 0.714136 * cr);
            put(p + 2 * bytes, y + 1.772 * cb);
        }
    }

    // Zero sets no limit on the colour components.
    size_t colorComponents_;
    int32_t deliver_;
    uint64_t budget_;
    // 8 forces 8-bit output; 0 lets the precision decide.
    int32_t bits_;
};

} // namespace

// Null parameters act as a zeroed structure. Values out of range yield a null decoder, before any
// input is read.
std::unique_ptr<Decoder> makeJpxDecoder(const DuctoJpxParameters* parameters, void* context, DuctoRead read) {
    DuctoJpxParameters p{};
    if (parameters != nullptr) p = *parameters;
    if (p.colorComponents < 0 || p.colorComponents > 32 || p.deliver < DUCTO_JPX_COLOR || p.deliver > DUCTO_JPX_INFO || p.sampleBudget < 0 ||
        (p.bits != 0 && p.bits != 8)) {
        return nullptr;
    }
    const uint64_t budget = p.sampleBudget == 0 ? kDefaultSampleBudget : static_cast<uint64_t>(p.sampleBudget);
    return std::make_unique<JpxDecoder>(p.colorComponents, p.deliver, budget, p.bits, context, read);
}

} // namespace velpra::ducto

#else

namespace velpra::ducto {
// Built without OpenJPEG, the factory gives null for every request, the same answer as for
// rejected parameters.
std::unique_ptr<Decoder> makeJpxDecoder(const DuctoJpxParameters*, void*, DuctoRead) { return nullptr; }
} // namespace velpra::ducto

#endif
