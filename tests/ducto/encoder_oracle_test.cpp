// What our encoders write reads back through Ghostscript's decode filters,
// and it leaves the encoder while the data comes, not at the end.
#include "CodecHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace ductotest {
namespace {

struct EncoderCase {
    const char* name;
    uint8_t codecType;
    const char* decodeFilter;
};

class EncoderRoundTrip : public testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderRoundTrip, GhostscriptReadsBackTheData) {
    if (!haveGhostscript()) {
        GTEST_SKIP() << "gs not installed";
    }
    for (const Bytes& original : {patternedBytes(300000, 3), randomBytes(4099, 4), Bytes(9000, 0), Bytes{},
                                  Bytes{7}, Bytes{0, 0, 0, 0, 1}}) {
        for (const size_t piece : {size_t{1}, size_t{5}, size_t{65536}}) {
            SCOPED_TRACE("length " + std::to_string(original.size()) + " piece " + std::to_string(piece));
            const EncodeResult encoded = encode(GetParam().codecType, original, piece);
            ASSERT_EQ(encoded.status, 0);
            const auto decoded = ghostscriptDecode(encoded.output, GetParam().decodeFilter);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_TRUE(*decoded == original);
            // Our own decoder reads it too, and stops at the end marker.
            Bytes withTrailer = encoded.output;
            withTrailer.insert(withTrailer.end(), {'\n', 'E', 'I'});
            const DecodeResult ours = decode(static_cast<uint8_t>(GetParam().codecType + 1), nullptr, withTrailer, {});
            EXPECT_EQ(ours.status, 0);
            EXPECT_TRUE(ours.output == original);
            EXPECT_EQ(ours.consumed, encoded.output.size());
        }
    }
}

TEST_P(EncoderRoundTrip, RunsAfterEndOfDataReadAsSeparateStreams) {
    if (!haveGhostscript()) {
        GTEST_SKIP() << "gs not installed";
    }
    // One encoder, two runs; each run read by its own filter on one file.
    // The caller writes openings itself; here none are needed.
    const Bytes first = patternedBytes(10000, 5);
    const Bytes second = randomBytes(333, 6);
    EncodeResult a = encode(GetParam().codecType, first, 1000);
    EncodeResult b = encode(GetParam().codecType, second, 1000);
    Bytes both = a.output;
    both.insert(both.end(), b.output.begin(), b.output.end());
    const std::string filter = GetParam().decodeFilter;
    const std::string readRun = "/dec infile " + filter + " def\n"
                                "{ dec buf readstring exch outfile exch writestring not {exit} if } loop\n";
    const auto decoded = ghostscriptProgram(both, readRun + readRun + "outfile closefile\n");
    ASSERT_TRUE(decoded.has_value());
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_TRUE(*decoded == expected);
}

INSTANTIATE_TEST_SUITE_P(Encoders, EncoderRoundTrip,
    testing::Values(EncoderCase{"AsciiHex", DUCTO_ENCODER_TYPE(DUCTO_ASCIIHEX), "/ASCIIHexDecode filter"},
                    EncoderCase{"Ascii85", DUCTO_ENCODER_TYPE(DUCTO_ASCII85), "/ASCII85Decode filter"},
                    EncoderCase{"Lzw", DUCTO_ENCODER_TYPE(DUCTO_LZW), "/LZWDecode filter"},
                    EncoderCase{"Flate", DUCTO_ENCODER_TYPE(DUCTO_FLATE), "/FlateDecode filter"}),
    [](const testing::TestParamInfo<EncoderCase>& param) { return std::string(param.param.name); });

TEST(EncoderOutput, TextLinesStayShortAndNeverStartWithPercent) {
    // Data chosen so that base-85 digits are all '%' (value 4 in every place).
    Bytes percent;
    for (int i = 0; i < 400; ++i) {
        percent.insert(percent.end(), {0x0C, 0x97, 0xF5, 0xB4});
    }
    for (const uint8_t type : {DUCTO_ENCODER_TYPE(DUCTO_ASCIIHEX), DUCTO_ENCODER_TYPE(DUCTO_ASCII85)}) {
        for (const Bytes& data : {percent, randomBytes(20000, 9)}) {
            const EncodeResult encoded = encode(type, data, 17);
            ASSERT_EQ(encoded.status, 0);
            size_t column = 0;
            size_t longest = 0;
            for (size_t i = 0; i < encoded.output.size(); ++i) {
                if (encoded.output[i] == '\n') {
                    column = 0;
                    continue;
                }
                if (column == 0 && i > 0) { // the caller's opening stands before the first
                    EXPECT_NE(encoded.output[i], '%') << "at " << i;
                }
                longest = std::max(longest, ++column);
            }
            EXPECT_LE(longest, 80u);
            const DecodeResult back = decode(static_cast<uint8_t>(type + 1), nullptr, encoded.output, {});
            EXPECT_TRUE(back.output == data);
        }
    }
}

TEST(EncoderOutput, HexAndBase85HoldBackOnlyWhatTheFormatForces) {
    const Bytes data = randomBytes(1001, 10);
    // Hex: all digits are out before Encode_EOD; the EOD call writes only '>'.
    EncodeResult hex = encode(DUCTO_ENCODER_TYPE(DUCTO_ASCIIHEX), data, 1001);
    ASSERT_EQ(hex.writeSizes.size(), 2u);
    EXPECT_EQ(hex.writeSizes.back(), 1u);
    EXPECT_EQ(hex.output.back(), '>');
    // Base 85: 250 whole groups leave at once; the last byte waits for EOD,
    // which writes its two digits and "~>".
    EncodeResult a85 = encode(DUCTO_ENCODER_TYPE(DUCTO_ASCII85), data, 1001);
    ASSERT_EQ(a85.writeSizes.size(), 2u);
    EXPECT_EQ(a85.writeSizes.back(), 4u);
    // No opening marker is written by the encoders.
    EXPECT_NE(a85.output[0], '<');
    EXPECT_NE(hex.output[0], '<');
}

TEST(EncoderOutput, LzwPushesWholeBytesDuringEncodeData) {
    const Bytes data = randomBytes(10000, 11);
    EncodeResult lzw = encode(DUCTO_ENCODER_TYPE(DUCTO_LZW), data, 100);
    ASSERT_EQ(lzw.status, 0);
    ASSERT_GT(lzw.writeSizes.size(), 50u);
    // The EOD call writes the last code or two: at most four bytes.
    EXPECT_LE(lzw.writeSizes.back(), 4u);
}

TEST(EncoderOutput, FlateIsSmallerThanLzwAndPushesOutputAsItComes) {
    const Bytes data = patternedBytes(300000, 3);
    const EncodeResult flate = encode(DUCTO_ENCODER_TYPE(DUCTO_FLATE), data, 1000);
    const EncodeResult lzw = encode(DUCTO_ENCODER_TYPE(DUCTO_LZW), data, 1000);
    ASSERT_EQ(flate.status, 0);
    EXPECT_LT(flate.output.size(), lzw.output.size());
    // Written while the data comes, not all at the end.
    EXPECT_GT(flate.writeSizes.size(), 1u);
}

TEST(EncoderOutput, FailedWriteIsReportedAndSticks) {
    auto failingWrite = [](void*, const uint8_t*, uint32_t, uint32_t*) -> int32_t { return 0; };
    void* handle = CreateEncoder(DUCTO_ENCODER_TYPE(DUCTO_ASCIIHEX), nullptr, nullptr, failingWrite);
    ASSERT_NE(handle, nullptr);
    const uint8_t byte = 1;
    EXPECT_EQ(EncodeData(handle, &byte, 1), -1);
    EXPECT_EQ(Encode_EOD(handle), -1);
    DestroyEncoder(handle);
    EXPECT_EQ(CreateEncoder(DUCTO_ENCODER_TYPE(DUCTO_RUNLENGTH), nullptr, nullptr, failingWrite), nullptr);
    EXPECT_EQ(CreateEncoder(DUCTO_DECODER_TYPE(DUCTO_ASCIIHEX), nullptr, nullptr, failingWrite), nullptr);
}

} // namespace
} // namespace ductotest
