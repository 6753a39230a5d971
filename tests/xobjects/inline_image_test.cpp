// Inline images: the dictionary lines, every kind of data, the bytes
// consumed, and the prolog reading exactly the data that was written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ErrorCode.h"
#include "page/InlineImage.h"
#include "pdf/OperandStack.h"
#include "pdf/MemoryPdf.h"
#include "pdf/NameTable.h"
#include "resources/ResourceKinds.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

namespace velpra::test {
namespace {

// Feeds hand-made inline images to TranslateInlineImage and checks the PostScript text it writes,
// its return value and how many data bytes it took. RunInline puts the dictionary tokens above a
// mark on an operand stack, collects the output through the document's output callback and returns
// it all in one InlineResult. Most checks compare that text with expected lines or use the
// consumed count to see where reading stopped. The last test instead splices the written images
// into a converted page and runs it in Ghostscript.
struct InlineResult {
    // Stays 0 when the codec module is absent, which looks like success, so the tests look at out
    // or codecLoaded() before relying on it.
    int32_t result = 0;
    std::string out;
    uint32_t consumed = 0;
};

// Inline images translated in an open one-page document (its names, pool
// and codec module).
class InlineImage : public ::testing::Test {
protected:
    InlineImage() : pdf_(SimpleDocument({"<< /Type /Page /Parent 2 0 R >>"})) {}

    Document& doc() { return pdf_.file(); }

    // entries: the dictionary as content tokens, e.g. {N("W"), I(2)}; data:
    // the bytes after the ID keyword. Nothing is written without the codec
    // module.
    InlineResult RunInline(const std::vector<PdfObject>& entries, const std::string& data, uint32_t context) {
        InlineResult r;
        if (!pdf_.codecLoaded()) return r;
        std::string out;
        // The callback holds a reference to the local string, so it is cleared again before that
        // string is moved from and leaves scope.
        doc().output = [&out](const uint8_t* bytes, uint32_t length) {
            out.append(reinterpret_cast<const char*>(bytes), length);
            return 0;
        };
        OperandStack stack;
        // The mark shows where the dictionary begins. The translation has to remove it together
        // with the entries, hence the later check for an empty stack.
        stack.Push(MakeMark());
        for (PdfObject e : entries) stack.Push(e);
        r.result = TranslateInlineImage(doc(), stack, nullptr, context, reinterpret_cast<const uint8_t*>(data.data()),
                                        static_cast<uint32_t>(data.size()), &r.consumed);
        EXPECT_EQ(stack.Count(), 0u);
        doc().output = nullptr;
        r.out = std::move(out);
        return r;
    }

    PdfObject N(const char* text) { return MakeName(LookupOrAddName(doc(), text)); }
    static PdfObject I(int v) { return MakeInteger(v); }

    MemoryPdf pdf_;
};

TEST_F(InlineImage, AbbreviatedKeysAndRawData) {
    const std::string data = " " + std::string(12, '\xff') + "\nEI Q";
    InlineResult r = RunInline({N("W"), I(2), N("H"), I(2), N("BPC"), I(8), N("CS"), N("RGB")}, data, kContextPage);
    if (r.out.empty()) GTEST_SKIP() << "codec module not built";
    EXPECT_EQ(r.out.rfind("BI\n/Width 2\n/Height 2\n/BitsPerComponent 8\n/ColorSpace DefaultRGB\n"
                          "/Decode [0 1 0 1 0 1]\n/Filter /ASCII85Decode\n/DataLength ",
                          0),
              0u)
        << r.out;
    // One space, 2 x 2 x 3 = 12 samples and one line feed make 14 bytes, so reading has to stop on
    // the E of EI at offset 14.
    EXPECT_EQ(data.substr(r.consumed, 2), "EI");
}

TEST_F(InlineImage, AsciiAndFilterArrays) {
    // The containers go onto the operand stack, which hands them on.
    const PdfObject parms = MakeArray(doc(), 2).Take();
    const PdfObject dict = MakeDictionary(doc(), 2).Take();
    DictSet(doc(), dict, LookupOrAddName(doc(), "Predictor"), I(12));
    DictSet(doc(), dict, LookupOrAddName(doc(), "Columns"), I(3));
    ArraySet(doc(), parms, 0, MakeNull());
    ArraySet(doc(), parms, 1, dict);
    const PdfObject filters = MakeArray(doc(), 2).Take();
    ArraySet(doc(), filters, 0, N("A85"));
    ArraySet(doc(), filters, 1, N("Fl"));
    const std::string data = "\nGar~>\nEI";
    InlineResult r = RunInline({N("W"), I(1), N("H"), I(1), N("BPC"), I(8), N("CS"), N("G"), N("F"), filters,
                                N("DP"), parms},
                               data, kContextPage);
    if (r.out.empty()) GTEST_SKIP() << "codec module not built";
    // The 6 covers the five characters Gar~> and one line feed. The abbreviated names come out in
    // full, while the already encoded data passes through unchanged.
    EXPECT_NE(r.out.find("/Filter [/ASCII85Decode /FlateDecode]\n/DecodeParms [null << /Predictor 12 /Columns 3 >> ]\n"
                         "/DataLength 6\nID\n\nGar~>\nEI\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(data.substr(r.consumed), "EI");

    // In a form the data becomes a string inside a procedure: {{< 4142>} 0 get} pushes the inner
    // procedure and takes out its element 0, the string. One space, the five characters 4142> and
    // two spaces give the 8 bytes consumed.
    InlineResult hex = RunInline({N("W"), I(1), N("H"), I(1), N("F"), N("AHx")}, " 4142>  EI", kContextForm);
    EXPECT_NE(hex.out.find("/Filter /ASCIIHexDecode\n/DataSource {{< 4142>\n} 0 get}\nID\n\nEI\n"), std::string::npos)
        << hex.out;
    EXPECT_EQ(hex.consumed, 8u);
}

TEST_F(InlineImage, MaskAndIndexed) {
    // No BPC entry is given, yet 1 is written, the only depth a stencil mask may have; 8 samples
    // then fit the single data byte.
    InlineResult mask = RunInline({N("W"), I(8), N("H"), I(1), N("IM"), MakeBoolean(1)}, " \x0f EI", kContextPage);
    if (mask.out.empty()) GTEST_SKIP() << "codec module not built";
    EXPECT_NE(mask.out.find("/BitsPerComponent 1\n/ImageMask true\n/Decode [0 1]\n"), std::string::npos);
    EXPECT_EQ(mask.out.find("/ColorSpace"), std::string::npos);
    const uint8_t lookup[] = {'F', 'F', '0', '0', '0', '0', '0', '0', 'F', 'F', '0', '0'};
    const PdfObject space = MakeArray(doc(), 4).Take();
    ArraySet(doc(), space, 0, N("I"));
    ArraySet(doc(), space, 1, N("RGB"));
    ArraySet(doc(), space, 2, I(1));
    ArraySet(doc(), space, 3, MakeString(doc(), lookup, sizeof lookup, kHexString).Take());
    InlineResult indexed =
        RunInline({N("W"), I(1), N("H"), I(1), N("BPC"), I(8), N("CS"), space}, " \x01 EI", kContextPage);
    // An index is used as it is and not scaled to 0..1, so 8 bits give the Decode range 0 to 2^8 -
    // 1 = 255.
    EXPECT_NE(indexed.out.find("/ColorSpace [/Indexed DefaultRGB 1 <FF000000FF00>]\n/Decode [0 255]\n"),
              std::string::npos)
        << indexed.out;
}

TEST_F(InlineImage, FlateDataEndsAtItsEiEvenWithEiInside) {
    // Unfiltered data holding "\nEI\n": exactly the expected bytes are taken.
    const std::string data = " \nEI\nE\nEI\n0 0 1 rg";
    // The image needs 6 x 1 bytes: line feed, E, I, line feed, E, line feed. With the space after
    // ID that is 7 consumed, and the last line feed is a sample although it stands right before
    // the real EI.
    InlineResult r = RunInline({N("W"), I(6), N("H"), I(1), N("BPC"), I(8), N("CS"), N("G")}, data, kContextPage);
    if (r.out.empty()) GTEST_SKIP() << "codec module not built";
    EXPECT_EQ(data.substr(r.consumed), "EI\n0 0 1 rg");
}

// An 8 x 8 grey JPEG (all samples 128).
const char kGreyJpegHex[] =
    "ffd8ffee000e41646f626500640000000000ffdb004300080606070605080707070909080a0c140d0c0b0b0c1912130f"
    "141d1a1f1e1d1a1c1c20242e2720222c231c1c2837292c30313434341f27393d38323c2e333432ffc0000b0800080008"
    "01011100ffc4001f0000010501010101010100000000000000000102030405060708090a0bffc400b510000201030302"
    "0403050504040000017d01020300041105122131410613516107227114328191a1082342b1c11552d1f0243362728209"
    "0a161718191a25262728292a3435363738393a434445464748494a535455565758595a636465666768696a7374757677"
    "78797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2"
    "d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffda0008010100003f002bffd9";

std::string FromHex(const char* hex) {
    std::string out;
    // hex[i + 1] is looked at only when hex[i] is not the terminator, so the loop stays within the
    // string; a single digit left at the end is dropped.
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    }
    return out;
}

// Data as damaged writers leave it: the page goes on after the image, which
// shows what decodes; only data yielding nothing at all is an error.
TEST_F(InlineImage, DamagedDataPaintsWhatDecodes) {
    const std::vector<PdfObject> grey8x8 = {N("W"), I(8), N("H"), I(8), N("BPC"), I(8), N("CS"), N("G")};
    auto with = [&](const char* filter) {
        std::vector<PdfObject> entries = grey8x8;
        entries.push_back(N("F"));
        entries.push_back(N(filter));
        return entries;
    };
    // A stored deflate block of 64 'A' cut after 32 of them: those, the line
    // feed before EI and 31 bytes of ones are painted, as if they were the data.
    const std::string stored = std::string("\x78\x01\x01\x40\x00\xbf\xff", 7) + std::string(32, 'A');
    InlineResult whole = RunInline(grey8x8, " " + std::string(32, 'A') + "\n" + std::string(31, '\xff') + "\nEI", kContextPage);
    // This skip has to come before the table below: with empty output find returns npos and substr
    // would throw.
    if (whole.out.empty()) GTEST_SKIP() << "codec module not built";
    struct Case {
        const char* what;
        std::vector<PdfObject> entries;
        std::string data;
        int32_t result;
        std::string sameDataAs;  // the output from "/DataLength" on, when set
    };
    const std::string tail = "\nEI\nQ";
    // The hex case has seven digits, so its last pair is incomplete. In the last case the byte
    // after the two-byte zlib header asks for the reserved block type 3, so inflating fails before
    // the first byte of output.
    const std::vector<Case> cases = {
        {"JPEG after two line feeds", with("DCT"), "\n\n" + FromHex(kGreyJpegHex) + tail, 0, ""},
        {"JPEG after CR LF", with("DCT"), "\r\n" + FromHex(kGreyJpegHex) + tail, 0, ""},
        {"cut deflate data", with("Fl"), " " + stored + tail, 0, whole.out.substr(whole.out.find("/DataLength"))},
        {"ASCII85 text without its end marker", with("A85"), " 9jqo^BlbD-BleB1DJ+*+F(f,q" + tail, 0, ""},
        {"hex text without its end marker", with("AHx"), " 4142434" + tail, 0, ""},
        {"deflate data that decodes to nothing", with("Fl"), " \x78\x9c\xff\xff\xff" + tail, kErrDecode, ""},
    };
    for (const Case& c : cases) {
        InlineResult r = RunInline(c.entries, c.data, kContextPage);
        EXPECT_EQ(r.result, c.result) << c.what;
        if (c.result != 0) continue;
        EXPECT_EQ(c.data.substr(r.consumed), "EI\nQ") << c.what;
        EXPECT_TRUE(r.out.find("/Filter /ASCII") != std::string::npos ||
                    r.out.find("/Filter [/ASCII85Decode ") != std::string::npos)
            << c.what << r.out;
        if (!c.sameDataAs.empty()) {
            EXPECT_EQ(r.out.substr(r.out.find("/DataLength")), c.sameDataAs) << c.what;
        }
    }
}

// The prolog reads exactly the data written, whatever the image needs: the
// operator after the image runs.
TEST_F(InlineImage, PrologReadsExactlyTheData) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs missing";
    std::string body;
    size_t count = 0;
    {
        if (!pdf_.codecLoaded()) GTEST_SKIP() << "codec module not built";
        struct Case {
            std::vector<PdfObject> entries;
            std::string data;
            uint32_t context;
        };
        // The first case needs two samples and has seven, the second needs 2500 and has two. The
        // raw case needs four: line feed, E, I, line feed. Each z of ASCII85 stands for four zero
        // bytes, so zz gives 8 for a need of 4, then of 2500. No data here has a closing EI, and
        // the result must still be 0.
        const std::vector<Case> cases = {
            // Data longer than the image needs; data shorter; data holding
            // EI lines; ASCII85 data; the same in a procedure.
            {{N("W"), I(2), N("H"), I(1), N("BPC"), I(8), N("CS"), N("G"), N("F"), N("AHx")}, " 41424344454647>",
             kContextPage},
            {{N("W"), I(50), N("H"), I(50), N("BPC"), I(8), N("CS"), N("G"), N("F"), N("AHx")}, " 4142>",
             kContextPage},
            {{N("W"), I(2), N("H"), I(2), N("BPC"), I(8), N("CS"), N("G")}, " \nEI\n", kContextPage},
            {{N("W"), I(2), N("H"), I(2), N("BPC"), I(8), N("CS"), N("G"), N("F"), N("A85")}, " zz~>", kContextPage},
            {{N("W"), I(50), N("H"), I(50), N("BPC"), I(8), N("CS"), N("G"), N("F"), N("A85")}, " zz~>",
             kContextForm},
        };
        for (const Case& c : cases) {
            InlineResult r = RunInline(c.entries, c.data, c.context);
            ASSERT_EQ(r.result, 0);
            // Page output runs straight from the file. Form output is scanned whole as a procedure
            // first, so it has to be valid between braces.
            body += c.context == kContextPage ? r.out : "{" + r.out + "} exec\n";
            // A reader that takes too much swallows this line, and one that takes too little
            // leaves data to be run as operators; either can show as a missing mark or a
            // Ghostscript error.
            body += "(MARK) print\n";
        }
        count = cases.size();
    }
    Conversion frame = Convert(SimpleDocument({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}));
    const size_t at = frame.output.find("%%EndPageSetup\n");
    ASSERT_NE(at, std::string::npos);
    // %%EndPageSetup and its line feed are 15 characters, so the images start on the line after
    // it.
    std::string ps = frame.output.substr(0, at + 15) + body + frame.output.substr(at + 15);
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(ps, &pages, &log), 0) << log;
    size_t marks = 0;
    for (size_t p = log.find("MARK"); p != std::string::npos; p = log.find("MARK", p + 1)) ++marks;
    EXPECT_EQ(marks, count) << log;
}

}  // namespace
}  // namespace velpra::test
