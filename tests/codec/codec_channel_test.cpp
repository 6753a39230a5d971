// CodecChannel: kinds and codec types, parameter blocks, decoding and
// encoding through the codec module, and the module's callbacks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/FileJob.h"
#include "api/Session.h"
#include "codec/CodecChannel.h"
#include "support/TestSession.h"

using namespace velpra;

namespace {

std::string g_written;
int32_t g_writeResult = 0;

int32_t CaptureOutput(const uint8_t* bytes, uint32_t length) {
    g_written.append(reinterpret_cast<const char*>(bytes), length);
    return g_writeResult;
}

class CodecChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_written.clear();
        g_writeResult = 0;
        loaded_ = session_->codecLibrary.Load(VELPRA_BUILD_DIR) == 0;
        session_->fileJob = std::make_unique<FileJob>("memory.pdf", &CaptureOutput);
    }
    void TearDown() override { session_->fileJob.reset(); }

    // Decodes all of input with a fresh channel, offering `split` bytes at a time.
    int32_t DecodeAll(uint32_t kind, const std::string& input, std::string& out,
                      uint32_t split = 0xFFFFFFFF, uint32_t outputSize = 4096) {
        CodecChannel channel(0, kind, MakeNull());
        size_t taken = 0;
        std::vector<uint8_t> buffer(outputSize);
        for (int guard = 0; guard < 100000; ++guard) {
            uint32_t offered = static_cast<uint32_t>(std::min<size_t>(split, input.size() - taken));
            uint32_t produced = outputSize;
            int32_t status = channel.Decode(
                reinterpret_cast<const uint8_t*>(input.data()) + taken, &offered, buffer.data(),
                &produced);
            taken += offered;
            out.append(reinterpret_cast<const char*>(buffer.data()), produced);
            if (status == 0 || status == -1) return status;
        }
        return -2;
    }

    PdfObject Dictionary(std::initializer_list<std::pair<NameId, PdfObject>> entries) {
        PdfObject d = MakeDictionary(static_cast<uint32_t>(entries.size()));
        for (const auto& [key, value] : entries) DictSet(d, key, value);
        return d;
    }

    test::TestSession session_;
    bool loaded_ = false;
};

// Entry points that count calls and never make progress.
int g_createCalls = 0;
void* FakeCreateDecoder(uint8_t, const void*, void*, CodecRead) {
    ++g_createCalls;
    static int handle;
    return &handle;
}
int32_t FakeDecodeNothing(void*, uint8_t*, uint32_t* size) {
    *size = 0;
    return 1;
}
void FakeDestroy(void*) {}

}  // namespace

TEST(CodecKinds, FilterNamesKindsAndCodecTypes) {
    struct Case {
        NameId name;
        uint32_t kind;
        int32_t decoderType;
        int32_t encoderType;
    } cases[] = {
        {nm::ASCIIHexDecode, 1, 13, 12}, {nm::ASCII85Decode, 2, 11, 10},
        {nm::LZWDecode, 3, 7, 6},        {nm::FlateDecode, 4, 5, 4},
        {nm::RunLengthDecode, 5, 9, 8},  {nm::CCITTFaxDecode, 6, 3, 2},
        {nm::DCTDecode, 7, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecoderKindOfFilter(c.name), c.kind);
        EXPECT_EQ(CodecTypeOfKind(c.kind), c.decoderType);
        EXPECT_EQ(CodecTypeOfKind(c.kind + 16), c.encoderType);
    }
    // Abbreviations belong to inline images and are not filter names here.
    EXPECT_EQ(DecoderKindOfFilter(nm::Fl), 0u);
    EXPECT_EQ(DecoderKindOfFilter(nm::AHx), 0u);
    EXPECT_EQ(DecoderKindOfFilter(0), 0u);
    EXPECT_EQ(CodecTypeOfKind(0), -1);
    EXPECT_EQ(CodecTypeOfKind(8), -1);
    EXPECT_EQ(CodecTypeOfKind(24), -1);
}

TEST_F(CodecChannelTest, CcittParameterBlockFromDictionaryWithDefaults) {
    PdfObject parms = Dictionary({{nm::K, MakeInteger(-1)},
                                  {nm::Columns, MakeInteger(2550)},
                                  {nm::EncodedByteAlign, MakeBoolean(1)},
                                  {nm::BlackIs1, MakeBoolean(1)}});
    CodecChannel channel(0, kCcittFaxDecoder, parms);
    EXPECT_EQ(channel.ParameterBlock(), (std::vector<int32_t>{0, -1, 0, 1, 2550, 0, 1, 1}));

    PdfObject empty = Dictionary({});
    CodecChannel defaults(1, kCcittFaxDecoder, empty);
    EXPECT_EQ(defaults.ParameterBlock(), (std::vector<int32_t>{0, 0, 0, 0, 1728, 0, 1, 0}));
    Release(parms);
    Release(empty);
}

TEST_F(CodecChannelTest, ParameterBlocksOnlyForCcittAndDct) {
    {
        CodecChannel ccitt(0, kCcittFaxDecoder, MakeNull());
        EXPECT_TRUE(ccitt.ParameterBlock().empty());
    }
    {
        CodecChannel dct(0, kDctDecoder, MakeNull());
        ASSERT_EQ(dct.ParameterBlock().size() * 4, 48u);
        EXPECT_EQ(dct.ParameterBlock()[10], 0);
    }
    {
        // A predictor is not passed on: Flate gets no block.
        PdfObject parms = Dictionary({{LookupOrAddName("Predictor"), MakeInteger(12)}});
        CodecChannel flate(0, kFlateDecoder, parms);
        EXPECT_TRUE(flate.ParameterBlock().empty());
        Release(parms);
    }
    {
        PdfObject parms = Dictionary({{LookupOrAddName("ColorTransform"), MakeInteger(0)}});
        CodecChannel dct(0, kDctDecoder, parms);
        ASSERT_EQ(dct.ParameterBlock().size(), 12u);
        EXPECT_EQ(dct.ParameterBlock()[10], 1);  // samples are left as they are
        Release(parms);
    }
}

TEST_F(CodecChannelTest, DecodesThroughTheModuleForAnySplit) {
    if (!loaded_) GTEST_SKIP() << "codec module not built";
    for (uint32_t split : {1u, 3u, 1000u}) {
        for (uint32_t outputSize : {1u, 2u, 4096u}) {
            std::string out;
            EXPECT_EQ(DecodeAll(kAsciiHexDecoder, "48 65 6c6C6f>trailing", out, split, outputSize), 0);
            EXPECT_EQ(out, "Hello") << split << " " << outputSize;
        }
    }
}

TEST_F(CodecChannelTest, ReportsHowMuchInputWasTaken) {
    if (!loaded_) GTEST_SKIP() << "codec module not built";
    CodecChannel channel(0, kAscii85Decoder, MakeNull());
    const std::string input = "87cURDZ~>rest";
    uint32_t offered = static_cast<uint32_t>(input.size());
    uint8_t buffer[64];
    uint32_t produced = sizeof buffer;
    int32_t status =
        channel.Decode(reinterpret_cast<const uint8_t*>(input.data()), &offered, buffer, &produced);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), produced), "Hello");
    EXPECT_EQ(offered, 9u);  // the end marker is the last byte taken
}

TEST_F(CodecChannelTest, CorruptDataIsAnError) {
    if (!loaded_) GTEST_SKIP() << "codec module not built";
    std::string out;
    EXPECT_EQ(DecodeAll(kFlateDecoder, "this is not zlib data", out), -1);
}

TEST_F(CodecChannelTest, NoDecoderGivesMinusOneWithoutCallingTheModule) {
    CodecEntryPoints fake;
    fake.CreateDecoder = &FakeCreateDecoder;
    fake.DecodeData = &FakeDecodeNothing;
    fake.DestroyDecoder = &FakeDestroy;
    CodecChannel::OverrideEntryPoints(&fake);
    g_createCalls = 0;
    {
        CodecChannel unsupported(0, kNoFilterKind, MakeNull());
        uint8_t in[4] = {1, 2, 3, 4};
        uint32_t offered = 4;
        uint8_t out[8];
        uint32_t produced = 8;
        EXPECT_EQ(unsupported.Decode(in, &offered, out, &produced), -1);
        EXPECT_EQ(produced, 0u);
        EXPECT_EQ(offered, 0u);
        EXPECT_EQ(unsupported.Encode(in, 4), -1);
    }
    EXPECT_EQ(g_createCalls, 0);
    CodecChannel::OverrideEntryPoints(nullptr);

    // Without a loaded module nothing can be created either.
    session_->codecLibrary.Unload();
    CodecChannel flate(0, kFlateDecoder, MakeNull());
    uint8_t in[1] = {0};
    uint32_t offered = 1;
    uint8_t out[8];
    uint32_t produced = 8;
    EXPECT_EQ(flate.Decode(in, &offered, out, &produced), -1);
}

TEST_F(CodecChannelTest, ChannelTableTracksLiveChannelsById) {
    EXPECT_EQ(CodecChannel::Find(0), nullptr);
    {
        CodecChannel first(0, kFlateDecoder, MakeNull());
        CodecChannel second(1, kLzwDecoder, MakeNull());
        EXPECT_EQ(CodecChannel::Find(0), &first);
        EXPECT_EQ(CodecChannel::Find(1), &second);
        {
            auto nested = std::make_unique<CodecChannel>(0, kAscii85Decoder, MakeNull());
            EXPECT_EQ(CodecChannel::Find(0), nested.get());
        }
        EXPECT_EQ(CodecChannel::Find(0), &first);
        // Out of order: the shadowed one goes first.
        auto outer = std::make_unique<CodecChannel>(1, kAscii85Decoder, MakeNull());
        auto inner = std::make_unique<CodecChannel>(1, kAscii85Decoder, MakeNull());
        outer.reset();
        EXPECT_EQ(CodecChannel::Find(1), inner.get());
        inner.reset();
        EXPECT_EQ(CodecChannel::Find(1), &second);
    }
    EXPECT_EQ(CodecChannel::Find(0), nullptr);
    EXPECT_EQ(CodecChannel::Find(1), nullptr);
}

TEST_F(CodecChannelTest, NestedChannelsWithTheSameIdReadTheirOwnInput) {
    if (!loaded_) GTEST_SKIP() << "codec module not built";
    CodecChannel outer(0, kAsciiHexDecoder, MakeNull());
    const std::string outerInput = "414243";
    uint32_t offered = 2;
    uint8_t buffer[16];
    uint32_t produced = sizeof buffer;
    ASSERT_EQ(outer.Decode(reinterpret_cast<const uint8_t*>(outerInput.data()), &offered, buffer,
                           &produced), 1);
    std::string outerOut(reinterpret_cast<char*>(buffer), produced);
    {
        std::string innerOut;
        EXPECT_EQ(DecodeAll(kAsciiHexDecoder, "7a7a>", innerOut), 0);
        EXPECT_EQ(innerOut, "zz");
    }
    offered = 5;
    const std::string rest = "4243>";
    produced = sizeof buffer;
    EXPECT_EQ(outer.Decode(reinterpret_cast<const uint8_t*>(rest.data()), &offered, buffer, &produced), 0);
    outerOut.append(reinterpret_cast<char*>(buffer), produced);
    EXPECT_EQ(outerOut, "ABC");
}

TEST_F(CodecChannelTest, EncodersWriteStraightToTheOutput) {
    if (!loaded_) GTEST_SKIP() << "codec module not built";
    const std::string text = "Hello, encoders! \x01\x02\xff";
    for (uint32_t kind : {kAsciiHexEncoder, kAscii85Encoder, kLzwEncoder}) {
        g_written.clear();
        {
            CodecChannel enc(0, kind, MakeNull());
            ASSERT_EQ(enc.Encode(reinterpret_cast<const uint8_t*>(text.data()),
                                 static_cast<uint32_t>(text.size())), 0);
            ASSERT_EQ(enc.FinishEncoding(), 0);
        }
        std::string decoded;
        ASSERT_EQ(DecodeAll(kind - 16, g_written, decoded), 0) << kind;
        EXPECT_EQ(decoded, text) << kind;
    }
    g_written.clear();
    CodecChannel flate(0, kFlateEncoder, MakeNull());  // the module has no such encoder
    EXPECT_EQ(flate.Encode(reinterpret_cast<const uint8_t*>("x"), 1), -1);
    EXPECT_EQ(flate.FinishEncoding(), -1);
    EXPECT_TRUE(g_written.empty());
}

TEST_F(CodecChannelTest, WriteFailureMakesEncodingFail) {
    if (!loaded_) GTEST_SKIP() << "codec module not built";
    g_writeResult = -7;
    CodecChannel enc(0, kAsciiHexEncoder, MakeNull());
    std::string text(200, 'a');
    int32_t first = enc.Encode(reinterpret_cast<const uint8_t*>(text.data()), 200);
    int32_t finish = enc.FinishEncoding();
    EXPECT_TRUE(first == -1 || finish == -1);
}

TEST(CodecCallbacks, ReadAndWriteWithoutAChannel) {
    uint8_t buffer[4];
    uint32_t delivered = 99;
    EXPECT_EQ(CodecChannel::ReadCallback(nullptr, buffer, 4, &delivered), 0);
    EXPECT_EQ(delivered, 0u);
    uint32_t written = 99;
    EXPECT_EQ(CodecChannel::WriteCallback(nullptr, buffer, 4, &written), 0);
    EXPECT_EQ(written, 0u);
}
