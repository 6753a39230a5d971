// Data written by Ghostscript's encode filters decodes with ours to the same
// bytes, whatever the cut of the input and the size of the output buffers.
#include "CodecHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ductotest {
namespace {

const Split kSplits[] = {
    {1, SIZE_MAX, 65536}, // everything at once
    {2, 1, 7},            // a byte per call, tiny output
    {3, 3, 1},            // one output byte per call
    {4, 100, 333},
    {5, 4096, 4096},
};

// An ASSERT that fails here leaves only this helper, and the calling test goes on with its next
// input.
void expectSameForEverySplit(uint8_t type, const void* parameters, const Bytes& encoded, const Bytes& expected) {
    for (const Split& split : kSplits) {
        SCOPED_TRACE("split seed " + std::to_string(split.seed));
        const DecodeResult result = decode(type, parameters, encoded, split);
        ASSERT_TRUE(result.created);
        EXPECT_FALSE(result.stalled);
        // Status 0 means the decoder recognised the end of the data; the right bytes alone are not
        // enough.
        EXPECT_EQ(result.status, 0);
        ASSERT_EQ(result.output.size(), expected.size());
        // Compared as a bool, so a failure does not print two vectors of up to 70000 bytes.
        EXPECT_TRUE(result.output == expected);
    }
}

struct LosslessCase {
    const char* name;
    // PostScript run with the output file on the stack; it may bring operands of its own, like the
    // 128 that RunLengthEncode takes.
    const char* encodeFilter;
    uint8_t codecType;
};

class LosslessDecoding : public testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessDecoding, GhostscriptDataDecodesToTheOriginal) {
    if (!haveGhostscript()) {
        GTEST_SKIP() << "gs not installed";
    }
    // 70000 bytes exceed both the 64K buffer of the gs program and the largest output buffer, so
    // neither side finishes in one step. The empty input leaves little more than an end marker to
    // decode, and the single byte makes an incomplete ASCII85 group.
    for (const Bytes& original : {patternedBytes(70000, 7), randomBytes(5000, 8), Bytes{}, Bytes{42}}) {
        SCOPED_TRACE("length " + std::to_string(original.size()));
        const auto encoded = ghostscriptEncode(original, GetParam().encodeFilter);
        ASSERT_TRUE(encoded.has_value());
        expectSameForEverySplit(GetParam().codecType, nullptr, *encoded, original);
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, LosslessDecoding,
    testing::Values(LosslessCase{"AsciiHex", "/ASCIIHexEncode filter", DUCTO_DECODER_TYPE(DUCTO_ASCIIHEX)},
                    LosslessCase{"Ascii85", "/ASCII85Encode filter", DUCTO_DECODER_TYPE(DUCTO_ASCII85)},
                    LosslessCase{"Lzw", "/LZWEncode filter", DUCTO_DECODER_TYPE(DUCTO_LZW)},
                    LosslessCase{"Flate", "/FlateEncode filter", DUCTO_DECODER_TYPE(DUCTO_FLATE)},
                    LosslessCase{"RunLength", "128 /RunLengthEncode filter", DUCTO_DECODER_TYPE(DUCTO_RUNLENGTH)}),
    [](const testing::TestParamInfo<LosslessCase>& param) { return std::string(param.param.name); });

// ---- CCITTFax ----

struct FaxCase {
    // As in the CCITTFax filters: below 0 is pure two-dimensional Group 4, 0 is one-dimensional
    // Group 3, and above 0 mixes both kinds of row.
    int32_t k;
    bool endOfLine;
    bool byteAlign;
    int32_t columns;
    int32_t rows;
    bool endOfBlock;
    bool blackIs1;
};

// gtest allows no minus sign in a test name, so a negative K is spelled with an m: K -1 at 5000
// columns with byte alignment gives Km1_C5000_Align. Rows are not part of the name, so cases must
// differ in something else.
std::string faxName(const FaxCase& c) {
    std::string name = "K" + std::string(c.k < 0 ? "m" : "") + std::to_string(std::abs(c.k)) + "_C" +
                       std::to_string(c.columns);
    name += c.endOfLine ? "_Eol" : "";
    name += c.byteAlign ? "_Align" : "";
    name += c.endOfBlock ? "" : "_NoEob";
    name += c.blackIs1 ? "_BlackIs1" : "";
    return name;
}

// Rows of runs with geometric lengths, some very long, as fax images have.
Bytes faxImage(int32_t columns, int32_t rows, uint32_t seed, bool blackIs1) {
    std::mt19937 random(seed);
    // Rows start on a byte boundary: 77 columns take 10 bytes.
    const size_t rowBytes = (static_cast<size_t>(columns) + 7) / 8;
    Bytes image(rowBytes * static_cast<size_t>(rows), 0);
    Bytes previous(rowBytes, 0);
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = image.data() + rowBytes * static_cast<size_t>(y);
        // Two rows in three repeat the one above with at most three pixels flipped; the first row
        // has none above it and is always drawn afresh.
        if (y > 0 && random() % 3 != 0) {
            std::copy_n(previous.data(), rowBytes, row); // similar rows favour 2-D codes
            for (int flips = static_cast<int>(random() % 4); flips > 0; --flips) {
                const size_t x = random() % static_cast<size_t>(columns);
                // The leftmost pixel is the top bit of its byte: x = 10 is the bit 0x20 of byte 1.
                row[x / 8] = static_cast<uint8_t>(row[x / 8] ^ (0x80u >> (x % 8)));
            }
        } else {
            bool bit = random() % 2 != 0;
            for (int32_t x = 0; x < columns;) {
                // One run in eight is drawn from 0 to 2999. A length of 0 only swaps the colour,
                // which joins the runs on either side, and the inner loop cuts a run off at the
                // last column.
                const int32_t run = random() % 8 == 0 ? static_cast<int32_t>(random() % 3000)
                                                      : static_cast<int32_t>(1 + random() % 20);
                for (int32_t i = 0; i < run && x < columns; ++i, ++x) {
                    if (bit) {
                        row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
                    }
                }
                bit = !bit;
            }
        }
        std::copy_n(row, rowBytes, previous.data());
    }
    // Bits past the last column come out white, as Ghostscript gives them.
    if (columns % 8 != 0 && !blackIs1) {
        // Without BlackIs1 white is a 1 bit, so the unused bits are set: 300 columns leave four of
        // them, a pad of 0x0F. With BlackIs1 white is 0, which those bits already are, since no
        // pixel is ever drawn past the last column.
        const auto pad = static_cast<uint8_t>(0xFFu >> (columns % 8));
        for (size_t at = rowBytes - 1; at < image.size(); at += rowBytes) {
            image[at] = static_cast<uint8_t>(image[at] | pad);
        }
    }
    return image;
}

class FaxDecoding : public testing::TestWithParam<FaxCase> {};

TEST_P(FaxDecoding, GhostscriptDataDecodesToTheOriginal) {
    if (!haveGhostscript()) {
        GTEST_SKIP() << "gs not installed";
    }
    const FaxCase& c = GetParam();
    // The seed depends only on columns and K, so cases that differ just in their flags and have
    // equal rows encode the same image.
    const Bytes image = faxImage(c.columns, c.rows, static_cast<uint32_t>(c.columns + c.k), c.blackIs1);
    auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
    // The encoder's dictionary and the decoder's block below are filled from the same case and
    // have to agree, or the decoder would read the codes wrongly.
    const std::string parameters = "<< /K " + std::to_string(c.k) + " /EndOfLine " + flag(c.endOfLine) +
                                   " /EncodedByteAlign " + flag(c.byteAlign) + " /Columns " +
                                   std::to_string(c.columns) + " /Rows " + std::to_string(c.rows) +
                                   " /EndOfBlock " + flag(c.endOfBlock) + " /BlackIs1 " + flag(c.blackIs1) + " >>";
    const auto encoded = ghostscriptEncode(image, parameters + " /CCITTFaxEncode filter");
    ASSERT_TRUE(encoded.has_value());
    // The decoder is told the row count only where the data has no end of block.
    const DuctoCcittParameters block{0, c.k, c.endOfLine, c.byteAlign, c.columns, c.endOfBlock ? 0 : c.rows,
                                     c.endOfBlock, c.blackIs1};
    expectSameForEverySplit(DUCTO_DECODER_TYPE(DUCTO_CCITTFAX), &block, *encoded, image);
}

// The last three cases have no end of block, so there the row count is what ends the data. At 5000
// columns a run can exceed 2560 pixels, the longest that a single make-up code covers.
INSTANTIATE_TEST_SUITE_P(Parameters, FaxDecoding,
    testing::Values(FaxCase{0, false, false, 1728, 40, true, false}, FaxCase{0, true, false, 1728, 40, true, false},
                    FaxCase{0, true, true, 1728, 40, true, false}, FaxCase{0, false, true, 77, 60, true, true},
                    FaxCase{1, false, false, 1728, 40, true, false}, FaxCase{4, true, false, 300, 50, true, false},
                    FaxCase{4, true, true, 1728, 40, true, false}, FaxCase{2, false, true, 99, 50, true, true},
                    FaxCase{-1, false, false, 1728, 40, true, false}, FaxCase{-1, false, true, 5000, 20, true, false},
                    FaxCase{-1, false, false, 1, 30, true, true}, FaxCase{-1, false, false, 640, 40, false, false},
                    FaxCase{0, false, false, 333, 40, false, true}, FaxCase{3, true, false, 1728, 30, false, false}),
    [](const testing::TestParamInfo<FaxCase>& param) { return faxName(param.param); });

TEST(FaxDecodingDefaults, NullParametersMeanGroup3At1728Columns) {
    if (!haveGhostscript()) {
        GTEST_SKIP() << "gs not installed";
    }
    const Bytes image = faxImage(1728, 10, 99, false);
    // The empty dictionary leaves the filter at its PostScript defaults, K 0 and 1728 columns, and
    // a null parameter block has to mean the same.
    const auto encoded = ghostscriptEncode(image, "<< >> /CCITTFaxEncode filter");
    ASSERT_TRUE(encoded.has_value());
    expectSameForEverySplit(DUCTO_DECODER_TYPE(DUCTO_CCITTFAX), nullptr, *encoded, image);
}

// ---- DCT ----

struct DctCase {
    const char* name;
    int colors;
    // Goes to the encoder only: gs decodes with an empty dictionary and is not told about the
    // colour transform.
    const char* extra; // further DCTEncode parameters
};

class DctDecoding : public testing::TestWithParam<DctCase> {};

// A smooth image compresses well and keeps the comparison meaningful.
Bytes smoothImage(int width, int height, int colors) {
    Bytes image;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < colors; ++c) {
                // Each channel has its own slopes, so swapped channels would show, and a
                // checkerboard of 16-pixel squares adds some edges. At x = 16, y = 0 the first
                // channel is 16 * 3 + 40 = 88; larger sums wrap at 256.
                image.push_back(static_cast<uint8_t>((x * (c + 1) * 3 + y * (4 - c) * 2 + ((x / 16 + y / 16) % 2) * 40) & 0xFF));
            }
        }
    }
    return image;
}

TEST_P(DctDecoding, MatchesGhostscriptWithinTolerance) {
    if (!haveGhostscript()) {
        GTEST_SKIP() << "gs not installed";
    }
    const DctCase& c = GetParam();
    // Neither side is a multiple of 8, so the blocks at the right and bottom edges are only partly
    // used and the rest must be cut off.
    const int width = 61;
    const int height = 37;
    const Bytes image = smoothImage(width, height, c.colors);
    const std::string parameters = "<< /Columns " + std::to_string(width) + " /Rows " + std::to_string(height) +
                                   " /Colors " + std::to_string(c.colors) + " " + c.extra + " >>";
    const auto encoded = ghostscriptEncode(image, parameters + " /DCTEncode filter");
    ASSERT_TRUE(encoded.has_value());
    // DCT loses detail, so the yardstick is what gs decodes from the same data, not the image that
    // went in.
    const auto reference = ghostscriptDecode(*encoded, "<< >> /DCTDecode filter");
    ASSERT_TRUE(reference.has_value());
    ASSERT_EQ(reference->size(), image.size());
    for (const Split& split : kSplits) {
        SCOPED_TRACE("split seed " + std::to_string(split.seed));
        const DuctoDctParameters block{};
        const DecodeResult result = decode(DUCTO_DECODER_TYPE(DUCTO_DCT), &block, *encoded, split);
        ASSERT_EQ(result.status, 0);
        // The loop below indexes both vectors up to image.size(), so equal sizes have to be
        // certain before it starts.
        ASSERT_EQ(result.output.size(), reference->size());
        int worst = 0;
        for (size_t i = 0; i < image.size(); ++i) {
            // Widened to int, so that the difference of two bytes can be negative before abs.
            worst = std::max(worst, std::abs(int(result.output[i]) - int((*reference)[i])));
        }
        // Decoders may round the inverse transform and the colour conversion differently, so a few
        // steps out of 255 are accepted. The limit holds for the worst single sample, not for an
        // average.
        EXPECT_LE(worst, 6);
    }
}

INSTANTIATE_TEST_SUITE_P(Colours, DctDecoding,
    testing::Values(DctCase{"Gray", 1, ""}, DctCase{"Rgb", 3, ""}, DctCase{"RgbNoTransform", 3, "/ColorTransform 0"},
                    DctCase{"Cmyk", 4, ""}, DctCase{"Ycck", 4, "/ColorTransform 1"}),
    [](const testing::TestParamInfo<DctCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace ductotest
