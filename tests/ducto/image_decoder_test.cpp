// The JBIG2 and JPX decoders: samples as PDF images take them, JBIG2Globals,
// the JPX info record, opacity, 16-bit and subsampled components, reduced
// resolution under a budget, and damaged data.
#include "CodecHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifdef DUCTO_HAVE_OPENJPEG
#include <openjpeg.h>
#endif

namespace ductotest {
namespace {

const uint8_t kJbig2 = DUCTO_DECODER_TYPE(DUCTO_JBIG2);
const uint8_t kJpx = DUCTO_DECODER_TYPE(DUCTO_JPX);

bool HaveDecoder(uint8_t type) {
    auto read = [](void*, uint8_t*, uint32_t, uint32_t* delivered) -> int32_t {
        *delivered = 0;
        return 0;
    };
    void* handle = CreateDecoder(type, nullptr, nullptr, read);
    if (handle != nullptr) DestroyDecoder(handle);
    return handle != nullptr;
}

void Append32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// One segment header of an embedded JBIG2 stream, associated with page 1.
void Segment(Bytes& out, uint32_t number, uint8_t type, const Bytes& data) {
    Append32(out, number);
    out.push_back(type);
    out.push_back(0);  // no referred-to segments
    out.push_back(1);  // page 1
    Append32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// An 8 x 1 page whose one row is four white then four black pixels, coded
// as an MMR generic region (horizontal mode: 001, white 4: 1011, black 4: 011).
Bytes Jbig2Page(bool endOfPage = true) {
    Bytes out;
    Bytes page;
    Append32(page, 8);
    Append32(page, 1);
    Append32(page, 0);
    Append32(page, 0);
    page.push_back(0);
    page.push_back(0);
    page.push_back(0);
    Segment(out, 0, 48, page);
    Bytes region;
    Append32(region, 8);
    Append32(region, 1);
    Append32(region, 0);
    Append32(region, 0);
    region.push_back(0);     // combination OR
    region.push_back(1);     // MMR
    region.push_back(0x36);  // 0011011011, padded
    region.push_back(0xC0);
    Segment(out, 1, 38, region);
    if (endOfPage) Segment(out, 2, 49, {});
    return out;
}

TEST(Jbig2Decoder, PageBitmapWithZeroForBlack) {
    if (!HaveDecoder(kJbig2)) GTEST_SKIP() << "module built without JBIG2";
    for (const Split split : {Split{}, Split{1, 1, 1}, Split{3, 2, 1}}) {
        const DecodeResult r = decode(kJbig2, nullptr, Jbig2Page(), split);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, Bytes{0xF0});
    }
    // A page without its end segment, and globals that hold nothing of use,
    // still give the page.
    const DecodeResult unended = decode(kJbig2, nullptr, Jbig2Page(false), {});
    EXPECT_EQ(unended.output, Bytes{0xF0});
    struct {
        DuctoJbig2Parameters header;
        uint8_t globals[8];
    } block{{0, 8}, {0, 0, 0, 9, 50, 0, 0, 0}};
    const DecodeResult withGlobals = decode(kJbig2, &block, Jbig2Page(), {});
    EXPECT_EQ(withGlobals.output, Bytes{0xF0});
    // Parameters out of range give no decoder.
    DuctoJbig2Parameters bad{0, -1};
    EXPECT_FALSE(decode(kJbig2, &bad, Jbig2Page(), {}).created);
}

TEST(Jbig2Decoder, DamagedDataEndsWithAnError) {
    if (!HaveDecoder(kJbig2)) GTEST_SKIP() << "module built without JBIG2";
    Bytes cut = Jbig2Page();
    cut.resize(10);
    EXPECT_EQ(decode(kJbig2, nullptr, cut, {}).status, -1);
    // A page declaring 2^31 x 2^31 pixels cannot be allocated.
    Bytes huge;
    Bytes page;
    Append32(page, 0x7fffffff);
    Append32(page, 0x7fffffff);
    page.insert(page.end(), 11, 0);
    Segment(huge, 0, 48, page);
    Segment(huge, 1, 49, {});
    const DecodeResult r = decode(kJbig2, nullptr, huge, {});
    EXPECT_EQ(r.status, -1);
    EXPECT_TRUE(r.output.empty());
}

#ifdef DUCTO_HAVE_OPENJPEG

struct Component {
    uint32_t precision = 8;
    uint32_t subsampling = 1;
    bool alpha = false;
};

// Where the encoder writes: JP2 files go back to fill in box lengths.
struct Sink {
    Bytes bytes;
    size_t at = 0;
};
OPJ_SIZE_T WriteToBytes(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->bytes.size() < sink->at + n) sink->bytes.resize(sink->at + n);
    std::memcpy(sink->bytes.data() + sink->at, buffer, n);
    sink->at += n;
    return n;
}
OPJ_OFF_T SkipInBytes(OPJ_OFF_T n, void* user) {
    static_cast<Sink*>(user)->at += static_cast<size_t>(n);
    return n;
}
OPJ_BOOL SeekInBytes(OPJ_OFF_T n, void* user) {
    static_cast<Sink*>(user)->at = static_cast<size_t>(n);
    return OPJ_TRUE;
}

// A lossless codestream (J2K, or a JP2 file when jp2) of w x h pixels whose
// component c holds value(c, x, y).
template <typename Value>
Bytes EncodeJpx(uint32_t w, uint32_t h, std::vector<Component> comps, OPJ_COLOR_SPACE space, bool jp2,
                Value value, int resolutions = 1) {
    std::vector<opj_image_cmptparm_t> parms(comps.size());
    for (size_t c = 0; c < comps.size(); ++c) {
        parms[c] = {};
        parms[c].dx = parms[c].dy = comps[c].subsampling;
        parms[c].w = (w + comps[c].subsampling - 1) / comps[c].subsampling;
        parms[c].h = (h + comps[c].subsampling - 1) / comps[c].subsampling;
        parms[c].prec = comps[c].precision;
    }
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(comps.size()), parms.data(), space);
    image->x1 = w;
    image->y1 = h;
    for (size_t c = 0; c < comps.size(); ++c) {
        image->comps[c].alpha = comps[c].alpha ? 1 : 0;
        for (uint32_t y = 0; y < parms[c].h; ++y) {
            for (uint32_t x = 0; x < parms[c].w; ++x) {
                image->comps[c].data[y * parms[c].w + x] = value(c, x, y);
            }
        }
    }
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.numresolution = resolutions;
    p.tcp_numlayers = 1;
    p.tcp_rates[0] = 0;
    p.cp_disto_alloc = 1;
    opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &p, image);
    Sink out;
    opj_stream_t* stream = opj_stream_create(65536, OPJ_FALSE);
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, WriteToBytes);
    opj_stream_set_skip_function(stream, SkipInBytes);
    opj_stream_set_seek_function(stream, SeekInBytes);
    const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? out.bytes : Bytes{};
}

DecodeResult DecodeJpx(const Bytes& data, int32_t deliver, int32_t colorComponents = 0, int32_t budget = 0,
                       int32_t bits = 0, const Split& split = {}) {
    DuctoJpxParameters p{colorComponents, deliver, budget, bits};
    return decode(kJpx, &p, data, split);
}

Bytes Info(uint32_t w, uint32_t h, uint8_t comps, uint8_t bits, uint8_t space, uint8_t alpha, uint8_t reduce) {
    Bytes out;
    Append32(out, w);
    Append32(out, h);
    out.insert(out.end(), {comps, bits, space, alpha, reduce, 0, 0, 0});
    return out;
}

TEST(JpxDecoder, SamplesAndInfoOfEachColourSpace) {
    if (!HaveDecoder(kJpx)) GTEST_SKIP() << "module built without JPX";
    auto pattern = [](size_t c, uint32_t x, uint32_t y) { return static_cast<int>((c * 70 + x * 13 + y * 29) % 256); };
    struct Case {
        std::vector<Component> comps;
        OPJ_COLOR_SPACE space;
        bool jp2;
        uint8_t expectedSpace;
    } cases[] = {
        {{{}}, OPJ_CLRSPC_GRAY, true, DUCTO_JPX_SPACE_GRAY},
        {{{}, {}, {}}, OPJ_CLRSPC_SRGB, true, DUCTO_JPX_SPACE_RGB},
        {{{}, {}, {}, {}}, OPJ_CLRSPC_CMYK, false, DUCTO_JPX_SPACE_CMYK},
        // A bare codestream says nothing of its space: by the count.
        {{{}, {}, {}}, OPJ_CLRSPC_UNSPECIFIED, false, DUCTO_JPX_SPACE_RGB},
    };
    for (const Case& c : cases) {
        const Bytes data = EncodeJpx(5, 3, c.comps, c.space, c.jp2, pattern);
        ASSERT_FALSE(data.empty());
        const uint8_t n = static_cast<uint8_t>(c.comps.size());
        EXPECT_EQ(DecodeJpx(data, DUCTO_JPX_INFO).output, Info(5, 3, n, 8, c.expectedSpace, 0, 0));
        Bytes expected;
        for (uint32_t y = 0; y < 3; ++y) {
            for (uint32_t x = 0; x < 5; ++x) {
                for (size_t k = 0; k < n; ++k) expected.push_back(static_cast<uint8_t>(pattern(k, x, y)));
            }
        }
        for (const Split split : {Split{}, Split{7, 3, 1}}) {
            const DecodeResult r = DecodeJpx(data, DUCTO_JPX_COLOR, 0, 0, 0, split);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.output, expected) << int(n);
        }
    }
}

TEST(JpxDecoder, OpacityDepthAndSubsampling) {
    if (!HaveDecoder(kJpx)) GTEST_SKIP() << "module built without JPX";
    // Gray with an opacity channel of its own: colour and opacity apart.
    const Bytes ga = EncodeJpx(2, 1, {{}, {8, 1, true}}, OPJ_CLRSPC_GRAY, true,
                               [](size_t c, uint32_t x, uint32_t) { return static_cast<int>(c == 0 ? 10 + x : 200 + x); });
    EXPECT_EQ(DecodeJpx(ga, DUCTO_JPX_INFO).output, Info(2, 1, 1, 8, DUCTO_JPX_SPACE_GRAY, 1, 0));
    EXPECT_EQ(DecodeJpx(ga, DUCTO_JPX_COLOR).output, (Bytes{10, 11}));
    EXPECT_EQ(DecodeJpx(ga, DUCTO_JPX_OPACITY).output, (Bytes{200, 201}));
    // Four components in a bare codestream under a three-component space:
    // the fourth is the opacity.
    const Bytes rgba = EncodeJpx(1, 1, {{}, {}, {}, {}}, OPJ_CLRSPC_UNSPECIFIED, false,
                                 [](size_t c, uint32_t, uint32_t) { return static_cast<int>(c * 50 + 1); });
    EXPECT_EQ(DecodeJpx(rgba, DUCTO_JPX_INFO, 3).output, Info(1, 1, 3, 8, DUCTO_JPX_SPACE_RGB, 1, 0));
    EXPECT_EQ(DecodeJpx(rgba, DUCTO_JPX_COLOR, 3).output, (Bytes{1, 51, 101}));
    EXPECT_EQ(DecodeJpx(rgba, DUCTO_JPX_OPACITY, 3).output, (Bytes{151}));
    const Bytes rgb = EncodeJpx(1, 1, {{}, {}, {}}, OPJ_CLRSPC_SRGB, true, [](size_t, uint32_t, uint32_t) { return 9; });
    EXPECT_EQ(DecodeJpx(rgb, DUCTO_JPX_OPACITY).status, -1);
    // 16-bit samples: big-endian, or narrowed to 8 bits when asked.
    const Bytes deep = EncodeJpx(2, 1, {{16}}, OPJ_CLRSPC_GRAY, true,
                                 [](size_t, uint32_t x, uint32_t) { return x == 0 ? 0x1234 : 0xFFFF; });
    EXPECT_EQ(DecodeJpx(deep, DUCTO_JPX_INFO).output, Info(2, 1, 1, 16, DUCTO_JPX_SPACE_GRAY, 0, 0));
    EXPECT_EQ(DecodeJpx(deep, DUCTO_JPX_COLOR).output, (Bytes{0x12, 0x34, 0xFF, 0xFF}));
    EXPECT_EQ(DecodeJpx(deep, DUCTO_JPX_COLOR, 0, 0, 8).output, (Bytes{0x12, 0xFF}));
    // 4-bit samples are scaled to the full range.
    const Bytes shallow = EncodeJpx(2, 1, {{4}}, OPJ_CLRSPC_GRAY, true,
                                    [](size_t, uint32_t x, uint32_t) { return x == 0 ? 0 : 15; });
    EXPECT_EQ(DecodeJpx(shallow, DUCTO_JPX_COLOR).output, (Bytes{0, 255}));
    // Subsampled chroma is spread over the full grid.
    const Bytes sub = EncodeJpx(4, 2, {{}, {8, 2}, {8, 2}}, OPJ_CLRSPC_SRGB, true,
                                [](size_t c, uint32_t x, uint32_t) { return static_cast<int>(c == 0 ? 100 : 20 * c + x); });
    const DecodeResult r = DecodeJpx(sub, DUCTO_JPX_COLOR);
    ASSERT_EQ(r.output.size(), 4u * 2 * 3);
    EXPECT_EQ(Bytes(r.output.begin(), r.output.begin() + 12), (Bytes{100, 20, 40, 100, 20, 40, 100, 21, 41, 100, 21, 41}));
}

TEST(JpxDecoder, LargeImagesDecodeAtAReducedResolution) {
    if (!HaveDecoder(kJpx)) GTEST_SKIP() << "module built without JPX";
    const Bytes data = EncodeJpx(64, 32, {{}}, OPJ_CLRSPC_GRAY, true, [](size_t, uint32_t, uint32_t) { return 128; }, 4);
    // 64 x 32 at one byte and four of the library's each: beyond 4000 bytes,
    // one level down (32 x 16) fits.
    EXPECT_EQ(DecodeJpx(data, DUCTO_JPX_INFO, 0, 4000).output, Info(32, 16, 1, 8, DUCTO_JPX_SPACE_GRAY, 0, 1));
    const DecodeResult r = DecodeJpx(data, DUCTO_JPX_COLOR, 0, 4000);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, Bytes(32 * 16, 128));
    // No level fits: no image.
    EXPECT_EQ(DecodeJpx(data, DUCTO_JPX_INFO, 0, 8).status, -1);
}

TEST(JpxDecoder, DamagedDataIsAnErrorNeverACrash) {
    if (!HaveDecoder(kJpx)) GTEST_SKIP() << "module built without JPX";
    const Bytes data = EncodeJpx(16, 16, {{}, {}, {}}, OPJ_CLRSPC_SRGB, false,
                                 [](size_t c, uint32_t x, uint32_t y) { return static_cast<int>((c + x * y) % 256); });
    // Cut inside the tile data: what decoded is delivered before the error.
    Bytes cut(data.begin(), data.begin() + data.size() / 2);
    const DecodeResult r = DecodeJpx(cut, DUCTO_JPX_COLOR);
    EXPECT_TRUE(r.status == -1 || r.status == 0);
    // A codestream header declaring 2^31 - 1 square pixels: the size header
    // (SIZ) follows the SOC marker; no level of it fits the budget.
    Bytes huge(data.begin(), data.end());
    for (size_t at : {8u, 12u}) {
        huge[at] = 0x7f;
        huge[at + 1] = huge[at + 2] = huge[at + 3] = 0xff;
    }
    EXPECT_EQ(DecodeJpx(huge, DUCTO_JPX_INFO).status, -1);
    EXPECT_EQ(DecodeJpx(huge, DUCTO_JPX_COLOR).status, -1);
    // Out-of-range parameters give no decoder.
    DuctoJpxParameters bad{0, 7, 0, 0};
    EXPECT_FALSE(decode(kJpx, &bad, data, {}).created);
}

#endif

}  // namespace
}  // namespace ductotest
