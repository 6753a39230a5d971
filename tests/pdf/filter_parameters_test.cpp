// From a stream's filters to codec channels: decoder kinds of filter names,
// the parameter blocks of DecodeParms dictionaries, and channels made on a
// document (its channel table, entry points and output).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pdf/FilterParameters.h"
#include "pdf/NameTable.h"
#include "support/TestDocument.h"

using namespace velpra;
using velpra::test::TestDocument;

namespace {

OwnedObject Dictionary(Document& doc, std::initializer_list<std::pair<NameId, PdfObject>> entries) {
    OwnedObject d = MakeDictionary(doc, static_cast<uint32_t>(entries.size()));
    for (const auto& [key, value] : entries) DictSet(doc, d.Get(), key, value);
    return d;
}

// Entry points whose decoder counts its creations and makes no progress.
int g_createCalls = 0;
void* CountingCreateDecoder(uint8_t, const void*, void*, CodecRead) {
    ++g_createCalls;
    static int handle;
    return &handle;
}
int32_t DecodeNothing(void*, uint8_t*, uint32_t* size) {
    *size = 0;
    return 1;
}
void DestroyNothing(void*) {}

}  // namespace

TEST(FilterParameters, FilterNamesGiveDecoderKinds) {
    const std::pair<NameId, uint32_t> cases[] = {
        {nm::ASCIIHexDecode, kAsciiHexDecoder}, {nm::ASCII85Decode, kAscii85Decoder},
        {nm::LZWDecode, kLzwDecoder},           {nm::FlateDecode, kFlateDecoder},
        {nm::RunLengthDecode, kRunLengthDecoder}, {nm::CCITTFaxDecode, kCcittFaxDecoder},
        {nm::DCTDecode, kDctDecoder},
    };
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(DecoderKindOfFilter(name), kind) << name;
    }
    // Abbreviations belong to inline images and are not filter names here.
    EXPECT_EQ(DecoderKindOfFilter(nm::Fl), 0u);
    EXPECT_EQ(DecoderKindOfFilter(nm::AHx), 0u);
    EXPECT_EQ(DecoderKindOfFilter(0), 0u);
}

TEST(FilterParameters, CcittParameterBlockFromDictionaryWithDefaults) {
    TestDocument doc;
    OwnedObject parms = Dictionary(doc, {{nm::K, MakeInteger(-1)},
                                         {nm::Columns, MakeInteger(2550)},
                                         {nm::EncodedByteAlign, MakeBoolean(1)},
                                         {nm::BlackIs1, MakeBoolean(1)}});
    EXPECT_EQ(CodecParameterBlock(doc, kCcittFaxDecoder, parms.Get()),
              (std::vector<int32_t>{0, -1, 0, 1, 2550, 0, 1, 1}));
    OwnedObject empty = Dictionary(doc, {});
    EXPECT_EQ(CodecParameterBlock(doc, kCcittFaxDecoder, empty.Get()),
              (std::vector<int32_t>{0, 0, 0, 0, 1728, 0, 1, 0}));
}

TEST(FilterParameters, ParameterBlocksOnlyForCcittAndDct) {
    TestDocument doc;
    EXPECT_TRUE(CodecParameterBlock(doc, kCcittFaxDecoder, MakeNull()).empty());
    std::vector<int32_t> dct = CodecParameterBlock(doc, kDctDecoder, MakeNull());
    ASSERT_EQ(dct.size() * 4, 48u);
    EXPECT_EQ(dct[10], 0);
    // A predictor is not passed on: Flate gets no block.
    OwnedObject predictor = Dictionary(doc, {{LookupOrAddName(doc, "Predictor"), MakeInteger(12)}});
    EXPECT_TRUE(CodecParameterBlock(doc, kFlateDecoder, predictor.Get()).empty());
    OwnedObject transform = Dictionary(doc, {{LookupOrAddName(doc, "ColorTransform"), MakeInteger(0)}});
    dct = CodecParameterBlock(doc, kDctDecoder, transform.Get());
    ASSERT_EQ(dct.size(), 12u);
    EXPECT_EQ(dct[10], 1);  // samples are left as they are
}

TEST(FilterParameters, ChannelsOfADocumentUseItsTableEntryPointsAndOutput) {
    TestDocument doc;
    doc.CollectOutput();
    const bool loaded = doc.session().codecLibrary.Load(VELPRA_BUILD_DIR, doc.session().errorInfo) == 0;
    {
        // Listed in the document's table while alive.
        CodecChannel channel = MakeCodecChannel(doc, 1, kFlateDecoder, MakeNull());
        EXPECT_EQ(doc.codecChannels.Find(1), &channel);
    }
    EXPECT_EQ(doc.codecChannels.Find(1), nullptr);

    // The document's override stands in for the module.
    CodecEntryPoints fake;
    fake.CreateDecoder = &CountingCreateDecoder;
    fake.DecodeData = &DecodeNothing;
    fake.DestroyDecoder = &DestroyNothing;
    doc.codecChannels.OverrideEntryPoints(&fake);
    g_createCalls = 0;
    {
        CodecChannel channel = MakeCodecChannel(doc, 0, kFlateDecoder, MakeNull());
        uint8_t in[2] = {1, 2};
        uint32_t offered = 2;
        uint8_t out[8];
        uint32_t produced = sizeof out;
        EXPECT_EQ(channel.Decode(in, &offered, out, &produced), 1);
        EXPECT_EQ(produced, 0u);
    }
    EXPECT_EQ(g_createCalls, 1);
    doc.codecChannels.OverrideEntryPoints(nullptr);

    if (!loaded) GTEST_SKIP() << "codec module not built";
    // Encoders write to the document's output.
    {
        CodecChannel encoder = MakeCodecChannel(doc, 0, kAsciiHexEncoder, MakeNull());
        ASSERT_EQ(encoder.Encode(reinterpret_cast<const uint8_t*>("AB"), 2), 0);
        ASSERT_EQ(encoder.FinishEncoding(), 0);
    }
    EXPECT_EQ(doc.written(), "4142>");
    // Without an output the encoder fails and the document records it.
    doc.output = nullptr;
    {
        CodecChannel encoder = MakeCodecChannel(doc, 0, kAsciiHexEncoder, MakeNull());
        const std::string text(200, 'a');
        const int32_t first = encoder.Encode(reinterpret_cast<const uint8_t*>(text.data()), 200);
        const int32_t finish = encoder.FinishEncoding();
        EXPECT_TRUE(first == -1 || finish == -1);
    }
    EXPECT_EQ(doc.Errors().code, kErrOutput);
    // Without the module nothing can be made.
    doc.session().codecLibrary.Unload();
    CodecChannel flate = MakeCodecChannel(doc, 0, kFlateDecoder, MakeNull());
    uint8_t in[1] = {0};
    uint32_t offered = 1;
    uint8_t out[8];
    uint32_t produced = sizeof out;
    EXPECT_EQ(flate.Decode(in, &offered, out, &produced), -1);
}
