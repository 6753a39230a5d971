// Hostile and broken input: every decoder ends with an error or with what it
// could decode, never reads past its data's end, never stalls.
#include "CodecHarness.h"

#include "ducto/CcittTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace ductotest {
namespace {

// The tests here feed the decoders random, empty, malformed, cut and trailed input, and check how
// each one ends. Most go through the harness's decode(), which takes a codec type, an optional
// parameter block, the data and a Split, and hands back created, stalled, status, consumed and
// output. Status is 0 for a normal end and -1 for an error. The last two tests need Ghostscript to
// make valid encoded data and skip themselves without it. Decoders listed in this array get the
// random and empty input tests, so a new one should be added here.
const uint8_t kAllDecoders[] = {
    DUCTO_DECODER_TYPE(DUCTO_DCT),      DUCTO_DECODER_TYPE(DUCTO_CCITTFAX), DUCTO_DECODER_TYPE(DUCTO_FLATE),
    DUCTO_DECODER_TYPE(DUCTO_LZW),      DUCTO_DECODER_TYPE(DUCTO_RUNLENGTH), DUCTO_DECODER_TYPE(DUCTO_ASCII85),
    DUCTO_DECODER_TYPE(DUCTO_ASCIIHEX), DUCTO_DECODER_TYPE(DUCTO_JBIG2),    DUCTO_DECODER_TYPE(DUCTO_JPX),
};

TEST(DecoderRobustness, RandomBytesEndCleanly) {
    for (const uint8_t type : kAllDecoders) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            // Lengths run from 98 bytes (seed 1) to 1941 (seed 20), and the same seed also varies
            // the Split, so the printed type and seed identify a failing case.
            const Bytes junk = randomBytes(1 + seed * 97, seed);
            const DecodeResult result = decode(type, nullptr, junk, {seed, 1 + seed % 50, 1 + seed * 13});
            EXPECT_TRUE(result.created);
            EXPECT_FALSE(result.stalled) << int(type) << " seed " << seed;
            // Noise may happen to decode or may be rejected, so both endings pass; only some other
            // status fails.
            EXPECT_TRUE(result.status == 0 || result.status == -1);
            EXPECT_LE(result.consumed, junk.size());
        }
    }
}

TEST(DecoderRobustness, EmptyInputFinishesEvenWithoutOutputSpace) {
    for (const uint8_t type : kAllDecoders) {
        const Bytes empty;
        const DecodeResult result = decode(type, nullptr, empty, {});
        EXPECT_EQ(result.status, 0) << int(type);
        EXPECT_TRUE(result.output.empty());
        // A zero-sized buffer over an empty stream must not be "call again" forever.
        auto read = [](void*, uint8_t*, uint32_t, uint32_t* delivered) -> int32_t {
            *delivered = 0;
            return 0;
        };
        // This part bypasses decode() to control the output size directly, which is why it has to
        // destroy the handle itself.
        void* handle = CreateDecoder(type, nullptr, nullptr, read);
        ASSERT_NE(handle, nullptr);
        uint8_t byte = 0;
        uint32_t size = 0;
        EXPECT_EQ(DecodeData(handle, &byte, &size), 0) << int(type);
        // size is passed by pointer and not reset, so the second call starts from whatever the
        // first left there. The end must be reported again, not just once.
        EXPECT_EQ(DecodeData(handle, &byte, &size), 0);
        DestroyDecoder(handle);
    }
}

TEST(DecoderRobustness, ErrorsAreStickyAfterTheGoodBytes) {
    // 87cUR is a whole group and decodes to "Hell". The v lies one past u, the highest base-85
    // digit, so decoding fails there. Without it, D] would add the "o", so its absence shows that
    // nothing after the error is decoded.
    const Bytes bad = {'8', '7', 'c', 'U', 'R', 'v', 'D', ']'};
    const DecodeResult result = decode(DUCTO_DECODER_TYPE(DUCTO_ASCII85), nullptr, bad, {});
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.output, (Bytes{'H', 'e', 'l', 'l'}));
}

TEST(DecoderRobustness, UnknownTypesGiveNoHandle) {
    // Encoder codes are valid codec types, but they must be refused when a decoder is asked for.
    for (const uint8_t type : {uint8_t{19}, uint8_t{255}, DUCTO_ENCODER_TYPE(DUCTO_FLATE), DUCTO_ENCODER_TYPE(DUCTO_JPX)}) {
        const DecodeResult result = decode(type, nullptr, Bytes{1, 2, 3}, {});
        EXPECT_FALSE(result.created) << int(type);
    }
}

TEST(DecoderRobustness, HandWrittenAsciiCases) {
    struct Case {
        uint8_t type;
        std::string input;
        Bytes expected;
        int32_t status;
    };
    // An odd last hex digit is padded with 0, so 4 becomes 0x40, and a missing end marker is still
    // a normal end. In base 85, z stands for four zero bytes, and s8W-! has digits 82, 23, 54, 12,
    // 0, which make exactly 2^32 - 1, the largest legal group. In the run-length case 0x02 copies
    // three bytes, 0xFE repeats the next one 257 - 254 = 3 times, and 0x80 ends the data. Literals
    // are split after hex escapes because a following a, b or 4 would be read as part of the
    // escape.
    const Case cases[] = {
        {DUCTO_DECODER_TYPE(DUCTO_ASCIIHEX), "4 1\n42 4>", {0x41, 0x42, 0x40}, 0},
        {DUCTO_DECODER_TYPE(DUCTO_ASCIIHEX), "414", {0x41, 0x40}, 0},
        // Stray bytes of damaged files are skipped.
        {DUCTO_DECODER_TYPE(DUCTO_ASCIIHEX), "41\x1a" "42x\x82" "43>", {0x41, 0x42, 0x43}, 0},
        {DUCTO_DECODER_TYPE(DUCTO_ASCII85), "<~z87cURD]~>", {0, 0, 0, 0, 'H', 'e', 'l', 'l', 'o'}, 0},
        {DUCTO_DECODER_TYPE(DUCTO_ASCII85), " 87cUR ~ >", {'H', 'e', 'l', 'l'}, 0},
        {DUCTO_DECODER_TYPE(DUCTO_ASCII85), "s8W-!", {0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {DUCTO_DECODER_TYPE(DUCTO_ASCII85), "uuuuu", {}, -1}, // above 2^32 - 1
        {DUCTO_DECODER_TYPE(DUCTO_ASCII85), "87cUR{", {'H', 'e', 'l', 'l'}, -1},
        {DUCTO_DECODER_TYPE(DUCTO_RUNLENGTH), std::string("\x02" "abc" "\xFE" "z" "\x80" "tail", 10),
         {'a', 'b', 'c', 'z', 'z', 'z'}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Bytes input(c.input.begin(), c.input.end());
        // Both splits must give the same status and bytes, so a result may not depend on how the
        // data is portioned.
        for (const Split& split : {Split{1, SIZE_MAX, 100}, Split{2, 1, 1}}) {
            const DecodeResult result = decode(c.type, nullptr, input, split);
            EXPECT_EQ(result.status, c.status);
            EXPECT_EQ(result.output, c.expected);
        }
    }
}

// If one code were the start of another, a decoder reading bit by bit could not tell which was
// meant.
TEST(DecoderRobustness, CcittCodeTablesArePrefixFree) { EXPECT_TRUE(velpra::ducto::ccittTables().consistent); }

TEST(DecoderRobustness, CcittExtremeParameters) {
    const Bytes junk = randomBytes(3000, 77);
    // Column counts the decoder cannot honour give no handle.
    for (const int32_t columns : {0, -5, INT32_MIN, INT32_MAX, (1 << 20) + 1}) {
        // The accepted limit is exactly 2^20 columns: one more is refused here, while 1 << 20
        // itself must give a decoder below.
        const DuctoCcittParameters block{0, 0, 0, 0, columns, 0, 1, 0};
        EXPECT_FALSE(decode(DUCTO_DECODER_TYPE(DUCTO_CCITTFAX), &block, junk, {}).created) << columns;
    }
    // Everything else is decoded as far as it goes.
    for (const int32_t k : {INT32_MIN, -1, 0, 1, INT32_MAX}) {
        for (const int32_t columns : {1, 8, 1 << 20}) {
            // Unlike columns, a zero or negative row count does not prevent creation.
            for (const int32_t rows : {0, 1, INT32_MAX, -7}) {
                for (const int32_t flags : {0, 15}) {
                    // With flags at 15 the four switches arrive as 1, 2, 4 and 8, so nonzero
                    // values other than 1 are exercised too.
                    const DuctoCcittParameters block{0, k, flags & 1, flags & 2, columns, rows, flags & 4, flags & 8};
                    const DecodeResult result =
                        decode(DUCTO_DECODER_TYPE(DUCTO_CCITTFAX), &block, junk, {3, 64, 4096});
                    EXPECT_TRUE(result.created);
                    EXPECT_FALSE(result.stalled);
                    EXPECT_TRUE(result.status == 0 || result.status == -1);
                }
            }
        }
    }
}

// name becomes the suffix of the generated test, so it must be unique and alphanumeric.
// encodeFilter is PostScript text, and codecType must be the decoder that undoes it.
struct TruncationCase {
    const char* name;
    const char* encodeFilter;
    uint8_t codecType;
};

class Truncation : public testing::TestWithParam<TruncationCase> {};

// Data cut anywhere yields a prefix of the full result and then an end or
// an error; Flate in particular ends normally with what it inflated.
TEST_P(Truncation, CutDataGivesAPrefix) {
    if (!haveGhostscript()) {
        GTEST_SKIP() << "gs not installed";
    }
    const Bytes original = patternedBytes(50000, 21);
    const auto encoded = ghostscriptEncode(original, GetParam().encodeFilter);
    ASSERT_TRUE(encoded.has_value());
    std::mt19937 random(5);
    for (int i = 0; i < 25; ++i) {
        // The cut length is between 0 and one less than the full size, so the data may be empty
        // but is never complete. The fixed generator seed repeats the same cuts on each run.
        const Bytes cut(encoded->begin(), encoded->begin() + static_cast<std::ptrdiff_t>(random() % encoded->size()));
        const DecodeResult result = decode(GetParam().codecType, nullptr, cut, {static_cast<uint32_t>(i), 500, 999});
        EXPECT_FALSE(result.stalled);
        // This must stop the test on failure, because std::equal below reads as many bytes from
        // original as the output holds.
        ASSERT_LE(result.output.size(), original.size());
        EXPECT_TRUE(std::equal(result.output.begin(), result.output.end(), original.begin()));
        if (GetParam().codecType == DUCTO_DECODER_TYPE(DUCTO_FLATE)) {
            EXPECT_EQ(result.status, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, Truncation,
    testing::Values(TruncationCase{"Flate", "/FlateEncode filter", DUCTO_DECODER_TYPE(DUCTO_FLATE)},
                    TruncationCase{"Lzw", "/LZWEncode filter", DUCTO_DECODER_TYPE(DUCTO_LZW)},
                    TruncationCase{"Ascii85", "/ASCII85Encode filter", DUCTO_DECODER_TYPE(DUCTO_ASCII85)},
                    TruncationCase{"RunLength", "128 /RunLengthEncode filter", DUCTO_DECODER_TYPE(DUCTO_RUNLENGTH)}),
    [](const testing::TestParamInfo<TruncationCase>& param) { return std::string(param.param.name); });

// Inline images rely on it: the decoder takes no byte past the end of its
// data, so the caller finds what follows (here "EI") right after it.
TEST(DecoderRobustness, DecodersStopAtTheEndOfTheirData) {
    if (!haveGhostscript()) {
        GTEST_SKIP() << "gs not installed";
    }
    struct Case {
        const char* filter;
        uint8_t type;
        Bytes data;
    };
    const Case cases[] = {
        {"/FlateEncode filter", DUCTO_DECODER_TYPE(DUCTO_FLATE), patternedBytes(20000, 1)},
        {"/FlateEncode filter", DUCTO_DECODER_TYPE(DUCTO_FLATE), Bytes(100, 9)},
        {"/LZWEncode filter", DUCTO_DECODER_TYPE(DUCTO_LZW), patternedBytes(20000, 2)},
        {"128 /RunLengthEncode filter", DUCTO_DECODER_TYPE(DUCTO_RUNLENGTH), patternedBytes(2000, 3)},
        {"<< /K -1 /Columns 64 >> /CCITTFaxEncode filter", DUCTO_DECODER_TYPE(DUCTO_CCITTFAX), randomBytes(64, 4)},
        {"<< /Columns 20 /Rows 10 /Colors 1 >> /DCTEncode filter", DUCTO_DECODER_TYPE(DUCTO_DCT), Bytes(200, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        const auto encoded = ghostscriptEncode(c.data, c.filter);
        ASSERT_TRUE(encoded.has_value());
        Bytes followed = *encoded;
        followed.insert(followed.end(), {' ', 'E', 'I', ' ', 'Q', '\n'});
        // These values must match the K and Columns given to the fax filter below. Rows stay 0, so
        // the height of 8 (64 bytes at 64 pixels a row) has to come from the data.
        const DuctoCcittParameters fax{0, -1, 0, 0, 64, 0, 1, 0};
        const void* parameters = c.type == DUCTO_DECODER_TYPE(DUCTO_CCITTFAX) ? &fax : nullptr;
        for (const Split& split : {Split{1, SIZE_MAX, 65536}, Split{2, 7, 100}}) {
            const DecodeResult result = decode(c.type, parameters, followed, split);
            EXPECT_EQ(result.status, 0);
            // Taking even one byte of the appended trailer would push consumed above the encoded
            // size.
            EXPECT_EQ(result.consumed, encoded->size());
            // JPEG is lossy, so its samples are not compared with the input.
            if (c.type != DUCTO_DECODER_TYPE(DUCTO_DCT)) {
                EXPECT_TRUE(result.output == c.data);
            }
        }
    }
}

} // namespace
} // namespace ductotest
