// Stream data: filters of the dictionary, raw and decoded reading, and the
// guards against bad data (unknown filters, stuck decoders, huge output).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/CodecChannel.h"
#include "pdf/Limits.h"
#include "pdf/MemoryPdf.h"
#include "pdf/StreamReader.h"
#include "support/PdfBuilder.h"

using namespace velpra;
using velpra::test::MemoryPdf;
using velpra::test::PdfBuilder;
using velpra::test::Resolved;

namespace {

// The compressed literals below hold exactly this text, trailing space included, so a change here
// breaks the decoding tests until both literals are made anew.
const std::string kPlain = std::string("Stream text decoded through a filter. ") +
                           "Stream text decoded through a filter. " +
                           "Stream text decoded through a filter. ";

// kPlain compressed with zlib, as raw bytes and as ASCII85 text of them.
std::string FlateOfPlain() {
    const char* hex =
        "789c0b2e294a4dcc552849ad285148494dce4f494d5128c928ca2f4dcf50485448cbcc29492dd25308a6a22a"
        "006795296e";
    std::string out;
    // Takes two hex digits per byte, so "78" becomes 0x78. Testing both digits stops the loop at
    // the terminating NUL and never reads past it.
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    }
    return out;
}
// The closing ~> is the ASCII85 end mark, and the doubled backslash is one character of data.
const char kAscii85OfFlate[] = "Gao-o.8!=Y<@CG@-rEN,:!QO+9i3=\\.*=2;cVR/38B]4+8M/@h#c==G!,%QGD?~>";

std::string HexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Iterating as unsigned char keeps the shift and the mask within 0 to 15. With a signed char,
    // a byte such as 0x9c would be negative and index before the table.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    // The > is the end mark of ASCIIHex data, so the decoder can stop there without relying on the
    // stream length.
    return out + ">";
}

// Long data in RunLength form: runs of 100 equal bytes.
std::string LongPlain() {
    std::string out;
    // Gives 3000 * 100 = 300000 bytes. The value wraps at 256, so run 37 holds 259 - 256 = 3;
    // neighbouring runs always differ, which makes a lost or doubled run visible in a comparison.
    for (int run = 0; run < 3000; ++run) out.append(100, static_cast<char>(run * 7));
    return out;
}
std::string RunLengthOfLongPlain() {
    std::string out;
    for (int run = 0; run < 3000; ++run) {
        // In RunLength data a length byte L above 128 repeats the next byte 257 - L times, so 157
        // stands for 100 copies. The runs must match those of LongPlain, since the tests compare
        // the two.
        out.push_back(static_cast<char>(257 - 100));
        out.push_back(static_cast<char>(run * 7));
    }
    // Byte 128 is the end mark of RunLength data; the encoded form is 3000 * 2 + 1 = 6001 bytes
    // long.
    return out + "\x80";
}

// A document whose object 4 is the stream with the given dictionary and data.
std::string DocumentWithStream(const std::string& dict, const std::string& data,
                               const std::string& extraObject = "") {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.Stream(4, dict, data);
    // Object 5 exists only when a caller passes text for it; the tests use it as the target of an
    // indirect /Filter.
    if (!extraObject.empty()) b.Object(5, extraObject);
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

struct DecodeResult {
    int32_t error = 0;
    std::string bytes;
};

// Builds a new reader on each call, so a test can decode the same stream repeatedly and start from
// the first byte every time. The flag selects DecodeStreamAll, which also runs chains of more than
// two filters.
DecodeResult DecodeObject4(Document& doc, bool all = false) {
    Resolved stream(doc, 4);
    StreamReader reader(doc, stream.ref(), stream.get());
    std::vector<uint8_t> out;
    DecodeResult r;
    r.error = all ? reader.DecodeStreamAll(out) : reader.DecodeStream(out);
    // Copied even after an error, so tests can check that a failed decode leaves no partial output
    // behind.
    r.bytes.assign(out.begin(), out.end());
    return r;
}

}  // namespace

// The expected count covers the whole filter array, while names and parameters are reported for
// the first two entries only: three filters give count 3 and two names. An entry that is not a
// name still counts and gives name 0.
TEST(StreamFilters, NamesAndParametersFromTheDictionary) {
    struct Case {
        const char* dict;
        uint32_t count;
        NameId first, second;
        uint16_t firstParamType, secondParamType;
    } cases[] = {
        {"<< >>", 0, 0, 0, kInteger, kInteger},
        {"<< /Filter /FlateDecode >>", 1, nm::FlateDecode, 0, kNull, kInteger},
        {"<< /Filter /CCITTFaxDecode /DecodeParms << /K -1 >> >>", 1, nm::CCITTFaxDecode, 0,
         kDictionary, kInteger},
        {"<< /Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Columns 4 >>] >>", 2,
         nm::ASCII85Decode, nm::FlateDecode, kNull, kDictionary},
        // A parameter object that is not an array beside a filter array is not used.
        {"<< /Filter [/ASCII85Decode /DCTDecode] /DecodeParms << /K 1 >> >>", 2,
         nm::ASCII85Decode, nm::DCTDecode, kInteger, kInteger},
        {"<< /Filter [/AHx /ASCIIHexDecode /FlateDecode] >>", 3, nm::AHx, nm::ASCIIHexDecode,
         kNull, kNull},
        {"<< /Filter 5 0 R >>", 0, 0, 0, kInteger, kInteger},
        {"<< /Filter [5 /FlateDecode] >>", 2, 0, nm::FlateDecode, kNull, kNull},
    };
    for (const Case& c : cases) {
        // Object 5 is a valid filter name in each of these documents, so the count of 0 for
        // "/Filter 5 0 R" shows that the reference is not followed, not that its target is
        // missing.
        MemoryPdf pdf(DocumentWithStream(c.dict, "x", "/FlateDecode"));
        ASSERT_EQ(pdf.result(), 0);
        Resolved stream(pdf.file(), 4);
        NameId names[2] = {0, 0};
        // Sentinels show where nothing is written.
        PdfObject params[2] = {MakeInteger(7), MakeInteger(7)};
        EXPECT_EQ(GetStreamFilters(pdf.file(), stream.get(), names, params), c.count) << c.dict;
        EXPECT_EQ(names[0], c.first) << c.dict;
        EXPECT_EQ(names[1], c.second) << c.dict;
        // kInteger means the sentinel is untouched, and kNull means a null was written because the
        // filter has no parameters. A single filter therefore leaves the second slot at kInteger.
        EXPECT_EQ(TypeOf(params[0]), c.firstParamType) << c.dict;
        EXPECT_EQ(TypeOf(params[1]), c.secondParamType) << c.dict;
    }
}

TEST(StreamReader, WithoutFilterRawDataIsThePieceOfTheFile) {
    // The explicit length of 11 is needed because the data contains a NUL, at which a plain C
    // string would end after four characters.
    MemoryPdf pdf(DocumentWithStream("<< >>", std::string("raw \x00 bytes", 11)));
    ASSERT_EQ(pdf.result(), 0);
    Resolved stream(pdf.file(), 4);
    StreamReader reader(pdf.file(), stream.ref(), stream.get());
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    // Unfiltered data arrives as one piece, so the first call already reports the last chunk.
    EXPECT_EQ(reader.ReadRawChunk(&bytes, &count), kChunkLast);
    EXPECT_EQ(bytes, pdf.file().view + StreamDataOffset(pdf.file(), stream.get()));  // not copied
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), count), std::string("raw \x00 bytes", 11));

    DecodeResult r = DecodeObject4(pdf.file());
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.bytes, std::string("raw \x00 bytes", 11));
}

TEST(StreamReader, DecodesOneAndTwoFilters) {
    struct Case {
        std::string dict;
        std::string data;
    } cases[] = {
        {"<< /Filter /FlateDecode >>", FlateOfPlain()},
        {"<< /Filter /ASCIIHexDecode >>", HexOf(kPlain)},
        {"<< /Filter [/ASCII85Decode /FlateDecode] >>", kAscii85OfFlate},
        {"<< /Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null null] >>",
         HexOf(FlateOfPlain())},
        // Predictor parameters are not applied to Flate data.
        {"<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >> >>", FlateOfPlain()},
    };
    for (const Case& c : cases) {
        MemoryPdf pdf(DocumentWithStream(c.dict, c.data));
        ASSERT_EQ(pdf.result(), 0);
        // The skip leaves the whole test, not just this case. Tests that need real decoders check
        // this after the document has loaded, so a load failure is still reported.
        if (!pdf.codecLoaded()) GTEST_SKIP() << "codec module not built";
        DecodeResult r = DecodeObject4(pdf.file());
        EXPECT_EQ(r.error, 0) << c.dict;
        EXPECT_EQ(r.bytes, kPlain) << c.dict;
    }
}

TEST(StreamReader, LongOutputComesInBoundedPieces) {
    const std::string plain = LongPlain();
    for (const std::string& dict :
         {std::string("<< /Filter /RunLengthDecode >>"),
          std::string("<< /Filter [/ASCIIHexDecode /RunLengthDecode] >>")}) {
        const bool twoFilters = dict.find('[') != std::string::npos;
        MemoryPdf pdf(DocumentWithStream(
            dict, twoFilters ? HexOf(RunLengthOfLongPlain()) : RunLengthOfLongPlain()));
        ASSERT_EQ(pdf.result(), 0);
        if (!pdf.codecLoaded()) GTEST_SKIP() << "codec module not built";
        Resolved stream(pdf.file(), 4);
        StreamReader reader(pdf.file(), stream.ref(), stream.get());
        reader.BeginDecoding();
        std::string out;
        int32_t status = kChunkMore;
        int pieces = 0;
        // The guard bounds the loop, so a reader that keeps answering kChunkMore fails the status
        // check below instead of hanging the test.
        for (int guard = 0; guard < 10000 && status == kChunkMore; ++guard) {
            const uint8_t* bytes = nullptr;
            uint32_t count = 0;
            status = reader.ReadChunk(&bytes, &count);
            EXPECT_LE(count, 65536u);
            // Each piece is copied before the next ReadChunk, so the test does not depend on the
            // returned pointer staying valid.
            out.append(reinterpret_cast<const char*>(bytes), count);
            ++pieces;
        }
        reader.EndDecoding();
        EXPECT_EQ(status, kChunkLast) << dict;
        // With at most 65536 bytes a piece, 300000 bytes need at least five: four pieces hold only
        // 262144.
        EXPECT_GT(pieces, 4) << dict;
        EXPECT_EQ(out, plain) << dict;
    }
}

TEST(StreamReader, UnsupportedOrIndirectFilters) {
    {
        MemoryPdf pdf(DocumentWithStream("<< /Filter /JBIG2Decode >>", "data"));
        ASSERT_EQ(pdf.result(), 0);
        // No check for the codec module here: the error is expected whether or not it is loaded.
        DecodeResult r = DecodeObject4(pdf.file());
        EXPECT_EQ(r.error, kErrDecode);
        EXPECT_TRUE(r.bytes.empty());
        // The failure is also recorded in the session, so callers can find the code and message
        // there as well as in the return value.
        EXPECT_EQ(pdf.session().errorInfo.code, kErrDecode);
        EXPECT_EQ(pdf.session().errorInfo.message, "Decode error.");
    }
    {
        // Unknown in the second place, abbreviated names too.
        MemoryPdf pdf(DocumentWithStream("<< /Filter [/ASCIIHexDecode /Fl] >>", HexOf(FlateOfPlain())));
        ASSERT_EQ(pdf.result(), 0);
        // The valid first filter does not help: one unknown name makes the whole chain fail, and
        // its half-decoded output is not passed off as the result.
        EXPECT_EQ(DecodeObject4(pdf.file()).error, kErrDecode);
    }
    {
        // A Filter given by reference is no filter at all.
        MemoryPdf pdf(DocumentWithStream("<< /Filter 5 0 R >>", "as stored", "/FlateDecode"));
        ASSERT_EQ(pdf.result(), 0);
        DecodeResult r = DecodeObject4(pdf.file());
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.bytes, "as stored");
    }
}

TEST(StreamReader, CorruptDataIsADecodeError) {
    // The first ten characters form two full ASCII85 groups. The z then comes after two characters
    // of the third group, where it is not allowed, as z may only stand in place of a whole group.
    MemoryPdf pdf(DocumentWithStream("<< /Filter [/ASCII85Decode /FlateDecode] >>", "Gao-o.8!=Y<@zzzz~>"));
    ASSERT_EQ(pdf.result(), 0);
    if (!pdf.codecLoaded()) GTEST_SKIP() << "codec module not built";
    // The flate data is cut short or broken; either way no wrong bytes are handed out as a whole.
    DecodeResult r = DecodeObject4(pdf.file());
    // Both outcomes are accepted: success with bytes other than kPlain, or kErrDecode with no
    // bytes at all.
    if (r.error == 0) {
        EXPECT_NE(r.bytes, kPlain);
    } else {
        EXPECT_EQ(r.error, kErrDecode);
        EXPECT_TRUE(r.bytes.empty());
    }
    // A broken first filter is not taken for a short stream.
    MemoryPdf bad(DocumentWithStream("<< /Filter [/ASCII85Decode /ASCIIHexDecode] >>", "abc\x01\x02"));
    ASSERT_EQ(bad.result(), 0);
    EXPECT_EQ(DecodeObject4(bad.file()).error, kErrDecode);
}

TEST(StreamReader, EmptyDataWithAFilterFinishes) {
    MemoryPdf pdf(DocumentWithStream("<< /Filter /FlateDecode /Length 0 >>", ""));
    ASSERT_EQ(pdf.result(), 0);
    if (!pdf.codecLoaded()) GTEST_SKIP() << "codec module not built";
    DecodeResult r = DecodeObject4(pdf.file());
    // No input counts as an empty result rather than an error, although zero bytes are not a
    // complete zlib stream.
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.bytes.empty());
}

TEST(StreamReader, DataRangeIsCutAtTheEndOfTheFile) {
    MemoryPdf pdf(DocumentWithStream("<< >>", "0123456789"));
    ASSERT_EQ(pdf.result(), 0);
    Resolved stream(pdf.file(), 4);
    const uint32_t offset = StreamDataOffset(pdf.file(), stream.get());
    const uint32_t size = pdf.file().fileSize;

    // Made by hand with a length of 2147483647, far beyond the file, and with null for a
    // dictionary, which reads as no filters.
    OwnedObject longer = MakeStream(pdf.file(), offset, 0x7FFFFFFF, MakeNull());
    StreamReader reader(pdf.file(), ObjectRef{4, 0}, longer.Get());
    EXPECT_EQ(reader.DataLength(), size - offset);
    std::vector<uint8_t> out;
    EXPECT_EQ(reader.DecodeStream(out), 0);
    EXPECT_EQ(out.size(), size - offset);
    // The cut range runs to the end of the file and so includes what follows the stream data; only
    // the first ten bytes are known text.
    EXPECT_EQ(std::string(out.begin(), out.begin() + 10), "0123456789");

    // Here the start itself is past the end. A plain unsigned size - offset would wrap to
    // 4294967286 instead of giving 0.
    OwnedObject outside = MakeStream(pdf.file(), size + 10, 5, MakeNull());
    StreamReader past(pdf.file(), ObjectRef{4, 0}, outside.Get());
    EXPECT_EQ(past.DataLength(), 0u);
    // The vector still holds the bytes of the previous decode, so finding it empty afterwards
    // shows that DecodeStream replaces old content even when there is no data.
    EXPECT_EQ(past.DecodeStream(out), 0);
    EXPECT_TRUE(out.empty());
}

TEST(StreamReader, MoreThanTwoFiltersDecodeOnlyCompletely) {
    MemoryPdf pdf(DocumentWithStream("<< /Filter [/ASCIIHexDecode /ASCII85Decode /FlateDecode] >>",
                                     HexOf(kAscii85OfFlate)));
    ASSERT_EQ(pdf.result(), 0);
    if (!pdf.codecLoaded()) GTEST_SKIP() << "codec module not built";
    DecodeResult piecewise = DecodeObject4(pdf.file());
    // DecodeStream reports success with no bytes for three filters. An empty result alone
    // therefore does not prove that a stream is empty; such chains need DecodeStreamAll.
    EXPECT_EQ(piecewise.error, 0);
    EXPECT_TRUE(piecewise.bytes.empty());
    DecodeResult all = DecodeObject4(pdf.file(), true);
    EXPECT_EQ(all.error, 0);
    EXPECT_EQ(all.bytes, kPlain);

    // DecodeStreamAll handles the short chains like DecodeStream.
    MemoryPdf two(DocumentWithStream("<< /Filter [/ASCII85Decode /FlateDecode] >>", kAscii85OfFlate));
    EXPECT_EQ(DecodeObject4(two.file(), true).bytes, kPlain);

    std::string chain = "[";
    // The <= gives one name more than kMaxStreamFilters, the shortest chain that exceeds the
    // limit.
    for (uint32_t i = 0; i <= kMaxStreamFilters; ++i) chain += "/ASCIIHexDecode ";
    MemoryPdf many(DocumentWithStream("<< /Filter " + chain + "] >>", "41>"));
    EXPECT_EQ(DecodeObject4(many.file(), true).error, kErrDecode);
}

namespace {

// Returns the same 1 as EndlessDecode but delivers zero bytes, so a caller that looked at the
// return value alone would call it forever.
int32_t StuckDecode(void*, uint8_t*, uint32_t* size) {
    *size = 0;
    return 1;
}
// Leaves the size as the caller passed it in, which reads as a completely filled buffer. The
// buffer is not written, so its contents mean nothing.
int32_t EndlessDecode(void*, uint8_t*, uint32_t*) {
    return 1;  // claims a full buffer every time
}
// Hands every decoder the address of one static, because the handle only has to be non-null. It
// ignores the read callback, so the stream data is never consumed.
void* FakeCreate(uint8_t, const void*, void*, CodecRead) {
    static int handle;
    return &handle;
}
// Nothing to free, as the handle is a static.
void FakeDestroy(void*) {}

// Entry points with the given decoder in place of the codec module's, for
// the channels of one document.
class FakeCodec {
public:
    // The document receives a pointer to entry_, not to a temporary, so this object must stay in
    // place while installed; that is why copying is disabled. Declare it after the MemoryPdf, so
    // that it is destroyed first and doc_ is still valid.
    FakeCodec(Document& doc, int32_t (*decode)(void*, uint8_t*, uint32_t*)) : doc_(doc) {
        entry_.CreateDecoder = &FakeCreate;
        entry_.DecodeData = decode;
        entry_.DestroyDecoder = &FakeDestroy;
        doc_.codecChannels.OverrideEntryPoints(&entry_);
    }
    // Runs before entry_ is destroyed, so the channels do not keep a pointer to a dead member.
    ~FakeCodec() { doc_.codecChannels.OverrideEntryPoints(nullptr); }
    FakeCodec(const FakeCodec&) = delete;
    FakeCodec& operator=(const FakeCodec&) = delete;

private:
    Document& doc_;
    CodecEntryPoints entry_;
};

}  // namespace

TEST(StreamReader, StuckDecoderEndsInAnError) {
    // Covers a stuck decoder on its own and one that feeds a second filter.
    for (const char* dict : {"<< /Filter /FlateDecode >>", "<< /Filter [/FlateDecode /LZWDecode] >>"}) {
        MemoryPdf pdf(DocumentWithStream(dict, "data"));
        ASSERT_EQ(pdf.result(), 0);
        FakeCodec fake(pdf.file(), &StuckDecode);
        Resolved stream(pdf.file(), 4);
        {
            StreamReader reader(pdf.file(), stream.ref(), stream.get());
            const uint8_t* bytes = nullptr;
            uint32_t count = 0;
            EXPECT_EQ(reader.ReadChunk(&bytes, &count), kChunkError) << dict;
            // The second call checks that the error persists: reading on after a failure must not
            // look like more data or a normal end.
            EXPECT_EQ(reader.ReadChunk(&bytes, &count), kChunkError) << dict;
        }
        // The inner block has already destroyed the first reader, so this decode starts afresh
        // with its own.
        EXPECT_EQ(DecodeObject4(pdf.file()).error, kErrDecode) << dict;
    }
}

TEST(StreamReader, OutputIsCappedAgainstDecompressionBombs) {
    MemoryPdf pdf(DocumentWithStream("<< /Filter /FlateDecode >>", "tiny"));
    ASSERT_EQ(pdf.result(), 0);
    FakeCodec fake(pdf.file(), &EndlessDecode);
    // The fake decoder never signals an end, so this call returns only because the reader limits
    // the total output. The output gathered up to that point is dropped, not returned as a partial
    // result.
    DecodeResult r = DecodeObject4(pdf.file());
    EXPECT_EQ(r.error, kErrDecode);
    EXPECT_TRUE(r.bytes.empty());
}
