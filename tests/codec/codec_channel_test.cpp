// CodecChannel: kinds and codec types, decoding and encoding through the
// codec module, the table of live channels, and the module's callbacks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ErrorInfo.h"
#include "codec/CodecChannel.h"
#include "codec/CodecChannelTable.h"
#include "codec/CodecLibrary.h"

using namespace velpra;

namespace {

// The tests push bytes through channels and check the status, the bytes produced and the input
// taken. The fixture holds what its channels share: the library with the module's entry points,
// the table that finds a live channel by id, and the string that encoders write to. Channels keep
// pointers to these, so they have to be gone before the fixture is, which is why they are locals
// of the tests. Loading may fail without failing a test: those that need the real module skip,
// while others use fake entry points or none.
class CodecChannelTest : public ::testing::Test {
protected:
    void SetUp() override { loaded_ = library_.Load(VELPRA_BUILD_DIR, errors_) == 0; }

    // A channel listed in the test's table, on the codec module, writing
    // what it encodes to written_.
    CodecChannel Channel(uint32_t id, uint32_t kind, std::vector<int32_t> parameters = {}) {
        // Built directly in the caller's variable, with no copy or move, so the address listed in
        // the table is that of the object the test holds.
        return CodecChannel(id, kind, std::move(parameters), &table_, &library_.Entry(), Sink());
    }
    // On the heap, so that a test can end channels in an order that scopes would not allow.
    std::unique_ptr<CodecChannel> NewChannel(uint32_t id, uint32_t kind) {
        return std::make_unique<CodecChannel>(id, kind, std::vector<int32_t>(), &table_, &library_.Entry(),
                                              Sink());
    }
    // Reads writeResult_ at each call, so a test can make writing fail by setting it before it
    // encodes.
    CodecSink Sink() {
        return [this](const uint8_t* bytes, uint32_t length) {
            written_.append(reinterpret_cast<const char*>(bytes), length);
            return writeResult_;
        };
    }

    // Decodes all of input with a fresh channel, offering `split` bytes at a time.
    int32_t DecodeAll(uint32_t kind, const std::string& input, std::string& out,
                      uint32_t split = 0xFFFFFFFF, uint32_t outputSize = 4096) {
        CodecChannel channel = Channel(0, kind);
        size_t taken = 0;
        std::vector<uint8_t> buffer(outputSize);
        // A decoder that stops making progress ends the loop with -2, which differs from both the
        // end of data (0) and an error (-1), instead of hanging the test.
        for (int guard = 0; guard < 100000; ++guard) {
            // Bytes that were not taken are offered again, because taken advances only by what
            // Decode reports. Once the input is used up the offer is 0, and the decoder can still
            // hand out what it holds.
            uint32_t offered = static_cast<uint32_t>(std::min<size_t>(split, input.size() - taken));
            // Both sizes go in as a limit and come back as a count, so they are set afresh in each
            // round.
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

    ErrorInfo errors_;
    CodecLibrary library_;
    CodecChannelTable table_;
    bool loaded_ = false;
    std::string written_;
    int32_t writeResult_ = 0;
};

// Entry points that count calls and never make progress.
int g_createCalls = 0;
// Returns a usable-looking handle, so a channel that wrongly asked for a decoder would not be
// stopped by a null result; the counter gives it away.
void* FakeCreateDecoder(uint8_t, const void*, void*, CodecRead) {
    ++g_createCalls;
    static int handle;
    return &handle;
}
int32_t FakeDecodeNothing(void*, uint8_t*, uint32_t* size) {
    *size = 0;
    return 1;
}
// Nothing to release, as the handle is the address of a static variable.
void FakeDestroy(void*) {}

}  // namespace

TEST(CodecKinds, KindsAndCodecTypes) {
    struct Case {
        uint32_t kind;
        int32_t decoderType;
        int32_t encoderType;
    } cases[] = {
        {kAsciiHexDecoder, 13, 12}, {kAscii85Decoder, 11, 10},  {kLzwDecoder, 7, 6},
        {kFlateDecoder, 5, 4},      {kRunLengthDecoder, 9, 8}, {kCcittFaxDecoder, 3, 2},
        {kDctDecoder, 1, 0},
    };
    for (const Case& c : cases) {
        // An encoder's type is one below its decoder's, such as 12 and 13 for ASCII hex, while its
        // kind lies kEncoderKindOffset above the decoder's.
        EXPECT_EQ(CodecTypeOfKind(c.kind), c.decoderType);
        EXPECT_EQ(CodecTypeOfKind(c.kind + kEncoderKindOffset), c.encoderType);
    }
    // JBIG2 and JPX have decoders only.
    EXPECT_EQ(CodecTypeOfKind(kJbig2Decoder), 15);
    EXPECT_EQ(CodecTypeOfKind(kJpxDecoder), 17);
    EXPECT_EQ(CodecTypeOfKind(kJbig2Decoder + kEncoderKindOffset), -1);
    EXPECT_EQ(CodecTypeOfKind(kJpxDecoder + kEncoderKindOffset), -1);
    EXPECT_EQ(CodecTypeOfKind(0), -1);
    EXPECT_EQ(CodecTypeOfKind(10), -1);
    EXPECT_EQ(CodecTypeOfKind(26), -1);
}

TEST_F(CodecChannelTest, DecodesThroughTheModuleForAnySplit) {
    if (!loaded_) GTEST_SKIP() << "codec module not built";
    // With one byte offered at a time, the two digits of 48 arrive in separate calls, so the
    // decoder has to carry the first over. Small output buffers make it hold back finished bytes
    // in the same way. The text after > must not show up in the result.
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
    CodecChannel channel = Channel(0, kAscii85Decoder);
    // The first five characters give "Hell" and DZ gives the "o". With the two of the end marker
    // that makes 9 bytes taken out of 13, and "rest" is left for whoever reads on.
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
    // The result must be -1 and not the -2 of a decoder that merely got stuck.
    EXPECT_EQ(DecodeAll(kFlateDecoder, "this is not zlib data", out), -1);
}

TEST_F(CodecChannelTest, NoDecoderGivesMinusOneWithoutCallingTheModule) {
    CodecEntryPoints fake;
    fake.CreateDecoder = &FakeCreateDecoder;
    fake.DecodeData = &FakeDecodeNothing;
    fake.DestroyDecoder = &FakeDestroy;
    g_createCalls = 0;
    {
        // The entry points would work, so the refusal can only come from the kind, which has no
        // codec type.
        CodecChannel unsupported(0, kNoFilterKind, {}, &table_, &fake);
        uint8_t in[4] = {1, 2, 3, 4};
        uint32_t offered = 4;
        uint8_t out[8];
        uint32_t produced = 8;
        EXPECT_EQ(unsupported.Decode(in, &offered, out, &produced), -1);
        // Both counts are cleared on failure. DecodeAll relies on this, as it appends the produced
        // bytes before it looks at the status.
        EXPECT_EQ(produced, 0u);
        EXPECT_EQ(offered, 0u);
        EXPECT_EQ(unsupported.Encode(in, 4), -1);
    }
    EXPECT_EQ(g_createCalls, 0);

    // Without a loaded module, or without entry points, nothing can be
    // created either.
    library_.Unload();
    // The cast gives both list elements the same type, which the loop over a braced list needs.
    for (const CodecEntryPoints* entry : {&library_.Entry(), static_cast<const CodecEntryPoints*>(nullptr)}) {
        CodecChannel flate(0, kFlateDecoder, {}, &table_, entry);
        uint8_t in[1] = {0};
        uint32_t offered = 1;
        uint8_t out[8];
        uint32_t produced = 8;
        EXPECT_EQ(flate.Decode(in, &offered, out, &produced), -1);
    }
}

TEST_F(CodecChannelTest, ChannelTableTracksLiveChannelsById) {
    EXPECT_EQ(table_.Find(0), nullptr);
    {
        CodecChannel first = Channel(0, kFlateDecoder);
        CodecChannel second = Channel(1, kLzwDecoder);
        EXPECT_EQ(table_.Find(0), &first);
        EXPECT_EQ(table_.Find(1), &second);
        {
            // A newer channel with the same id hides the older one until it is destroyed, as
            // happens when one stream is decoded while another is being read.
            auto nested = NewChannel(0, kAscii85Decoder);
            EXPECT_EQ(table_.Find(0), nested.get());
        }
        EXPECT_EQ(table_.Find(0), &first);
        // Out of order: the shadowed one goes first.
        auto outer = NewChannel(1, kAscii85Decoder);
        auto inner = NewChannel(1, kAscii85Decoder);
        // Removes an entry that is neither the newest nor the oldest of its id. The table must
        // unlink it where it stands, or the next removal would bring back a destroyed channel
        // instead of second.
        outer.reset();
        EXPECT_EQ(table_.Find(1), inner.get());
        inner.reset();
        EXPECT_EQ(table_.Find(1), &second);
        // A channel of no table, and ids beyond the table, are not listed.
        CodecChannel unlisted(0, kFlateDecoder, {}, nullptr, &library_.Entry());
        CodecChannel beyond = Channel(CodecChannelTable::kSize, kFlateDecoder);
        EXPECT_EQ(table_.Find(0), &first);
        // kSize is the first id out of range: the channel can exist, but looking it up gives null.
        EXPECT_EQ(table_.Find(CodecChannelTable::kSize), nullptr);
    }
    EXPECT_EQ(table_.Find(0), nullptr);
    EXPECT_EQ(table_.Find(1), nullptr);
}

TEST_F(CodecChannelTest, NestedChannelsWithTheSameIdReadTheirOwnInput) {
    if (!loaded_) GTEST_SKIP() << "codec module not built";
    CodecChannel outer = Channel(0, kAsciiHexDecoder);
    const std::string outerInput = "414243";
    // Only "41" is offered, which leaves the outer decoder in the middle of its data; status 1
    // says that it wants to go on.
    uint32_t offered = 2;
    uint8_t buffer[16];
    uint32_t produced = sizeof buffer;
    ASSERT_EQ(outer.Decode(reinterpret_cast<const uint8_t*>(outerInput.data()), &offered, buffer,
                           &produced), 1);
    std::string outerOut(reinterpret_cast<char*>(buffer), produced);
    {
        std::string innerOut;
        // DecodeAll opens another channel with id 0 on the same table. If input were looked up by
        // id alone, the two streams could be mixed up.
        EXPECT_EQ(DecodeAll(kAsciiHexDecoder, "7a7a>", innerOut), 0);
        EXPECT_EQ(innerOut, "zz");
    }
    offered = 5;
    // Continues after the two digits already taken. Only the joined text is compared, so it does
    // not matter in which call the A is delivered.
    const std::string rest = "4243>";
    produced = sizeof buffer;
    EXPECT_EQ(outer.Decode(reinterpret_cast<const uint8_t*>(rest.data()), &offered, buffer, &produced), 0);
    outerOut.append(reinterpret_cast<char*>(buffer), produced);
    EXPECT_EQ(outerOut, "ABC");
}

TEST_F(CodecChannelTest, EncodersWriteStraightToTheOutput) {
    if (!loaded_) GTEST_SKIP() << "codec module not built";
    // The last three bytes are not printable, so the round trip covers binary data as well.
    const std::string text = "Hello, encoders! \x01\x02\xff";
    for (uint32_t kind : {kAsciiHexEncoder, kAscii85Encoder, kLzwEncoder, kFlateEncoder}) {
        written_.clear();
        {
            CodecChannel enc = Channel(0, kind);
            ASSERT_EQ(enc.Encode(reinterpret_cast<const uint8_t*>(text.data()),
                                 static_cast<uint32_t>(text.size())), 0);
            // Writes out what the encoder still holds, so it has to come before written_ is
            // decoded.
            ASSERT_EQ(enc.FinishEncoding(), 0);
        }
        std::string decoded;
        ASSERT_EQ(DecodeAll(kind - kEncoderKindOffset, written_, decoded), 0) << kind;
        EXPECT_EQ(decoded, text) << kind;
    }
    written_.clear();
    CodecChannel runLength = Channel(0, kRunLengthEncoder);  // the module has no such encoder
    EXPECT_EQ(runLength.Encode(reinterpret_cast<const uint8_t*>("x"), 1), -1);
    EXPECT_EQ(runLength.FinishEncoding(), -1);
    EXPECT_TRUE(written_.empty());
}

TEST_F(CodecChannelTest, WriteFailureMakesEncodingFail) {
    if (!loaded_) GTEST_SKIP() << "codec module not built";
    // The sink's own code does not reach the caller: a failed write is reported as -1.
    writeResult_ = -7;
    CodecChannel enc = Channel(0, kAsciiHexEncoder);
    std::string text(200, 'a');
    int32_t first = enc.Encode(reinterpret_cast<const uint8_t*>(text.data()), 200);
    int32_t finish = enc.FinishEncoding();
    // An encoder may hold bytes back until it is finished, so the failure can surface in either
    // call.
    EXPECT_TRUE(first == -1 || finish == -1);
}

TEST(CodecCallbacks, ReadAndWriteWithoutAChannel) {
    uint8_t buffer[4];
    // Starts at 99 to prove that the callback itself sets the count to 0. Without a channel it
    // succeeds and moves no bytes.
    uint32_t delivered = 99;
    EXPECT_EQ(CodecChannel::ReadCallback(nullptr, buffer, 4, &delivered), 0);
    EXPECT_EQ(delivered, 0u);
    uint32_t written = 99;
    EXPECT_EQ(CodecChannel::WriteCallback(nullptr, buffer, 4, &written), 0);
    EXPECT_EQ(written, 0u);
}
