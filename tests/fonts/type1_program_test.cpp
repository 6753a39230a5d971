// Embedded Type 1 programs: the clear text read as data and written anew,
// the encrypted part found and bounded, and the guarded definition that
// leaves a substitute when a font fails.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/ErrorCode.h"
#include "fonts/Type1ClearText.h"
#include "fonts/Type1Program.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"
#include "support/HostilePs.h"
#include "Type1Builder.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// The span borrows the string's bytes. Where the table test below passes a literal, the temporary
// string dies at the end of that statement, so the parsed result has to hold its own copies.
std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Builds one PFB segment: the marker 0x80, the type byte, then the length in four bytes, lowest
// first, so 513 becomes 01 02 00 00. The length is a separate argument from the data so that a
// case can declare more bytes than it supplies.
std::string Pfb(uint8_t type, const std::string& data, uint32_t length) {
    std::string out = {'\x80', static_cast<char>(type)};
    for (int i = 0; i < 4; ++i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
    return out + data;
}

}  // namespace

TEST(Type1ClearTextTest, KeepsOnlyTheFontDictionary) {
    // Nearly every line holds something the parser has to step over: a conditional that prints, a
    // structure comment inside a string, the word eexec inside a string and inside a procedure, an
    // encoding index past 255, and a second FontName after the real eexec.
    std::string text =
        "%!PS-AdobeFont-1.0: Prog\n%%EOF\nFontDirectory /Prog known {(x) print} if\n"
        "12 dict begin\n/FontInfo 4 dict dup begin\n/Notice (a\\)b\\n%%Page: 1 1) readonly def\n"
        "/isFixedPitch false def\n/UnderlinePosition -100 def\n/Bad [1 2] def\n/FSType /x def\nend readonly def\n"
        "/FontName /Prog-Name def /PaintType 2 def /StrokeWidth 12.5 def /UniqueID 4000000 def\n"
        "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {-10 -20 1000 900} readonly def\n"
        "/Private (eexec) def\n{ currentfile eexec } pop\n"
        "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
        "dup 65 /A put dup 300 /big put dup 66 /B put\ndup 67 (C) cvn put\nreadonly def\n"
        "/FontType 1 def\ncurrentdict end\ncurrentfile eexec\r\nBINARY /FontName /Late def";
    Type1ClearText clear = ParseType1ClearText(Bytes(text));
    EXPECT_TRUE(clear.hasEexec);
    // The end offset lies directly behind the executed word eexec, with the line end still unread.
    // Had the string or the braces of the lines before counted, the two bytes here would be
    // others.
    EXPECT_EQ(text.substr(clear.eexecEnd, 2), "\r\n");
    EXPECT_EQ(clear.fontName, "Prog-Name");
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // Entries keep the order of the source and lose their readonly. The bounding box in braces
    // comes back in brackets, while FontName and Encoding go to fields of their own and Private is
    // dropped.
    EXPECT_EQ(clear.entries, (Entries{{"PaintType", "2"},
                                      {"StrokeWidth", "12.5"},
                                      {"UniqueID", "4000000"},
                                      {"FontMatrix", "[0.001 0 0 0.001 0 0]"},
                                      {"FontBBox", "[-10 -20 1000 900]"},
                                      {"FontType", "1"}}));
    // String values are decoded first and then written as hexadecimal, so the escaped parenthesis
    // and the line end followed by %%Page become plain digits. The array under Bad is dropped,
    // whereas the name under FSType is kept.
    EXPECT_EQ(clear.fontInfo, (Entries{{"Notice", "<" + Hex("a)b\n%%Page: 1 1") + ">"},
                                       {"isFixedPitch", "false"},
                                       {"UnderlinePosition", "-100"},
                                       {"FSType", "/x"}}));
    EXPECT_FALSE(clear.standardEncoding);
    // Of the four dup lines only codes 65 and 66 count: 300 is outside 0 to 255, and 67 gets its
    // name from a computed (C) cvn instead of a literal name, which leaves its slot empty.
    EXPECT_EQ(clear.encoding[65], "A");
    EXPECT_EQ(clear.encoding[66], "B");
    EXPECT_EQ(clear.encoding[67], "");

    std::string procedure = Type1FontDictionaryProcedure(clear, "Fallback");
    // Without a percent sign the procedure can hold neither a comment nor a line that looks like
    // document structure, whatever the font's notice says.
    EXPECT_EQ(procedure.find('%'), std::string::npos);
    EXPECT_EQ(procedure.find("print"), std::string::npos);
    // The written order is fixed and differs from the source: FontType comes before PaintType, and
    // UniqueID before StrokeWidth. The FontInfo size is the number of entries kept, here 4.
    EXPECT_NE(procedure.find("/FontName /Prog-Name def\n/FontType 1 def\n/PaintType 2 def\n"
                             "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                             "/FontBBox [-10 -20 1000 900] readonly def\n/UniqueID 4000000 def\n"
                             "/StrokeWidth 12.5 def\n/FontInfo 4 dict dup begin\n"),
              std::string::npos);
    // The dictionary is left on the stack by currentdict end, and the closing brace shows that the
    // whole text is one procedure.
    EXPECT_NE(procedure.find("dup 65 /A put\ndup 66 /B put\nreadonly def\ncurrentdict end}"), std::string::npos);
}

// Each case names one part of the procedure it must produce. All of them also require that no
// UniqueID is written, which the 1.5 in the FontType case puts to the test because it is not an
// integer.
TEST(Type1ClearTextTest, MissingOrUnusableEntriesGetDefaults) {
    struct Case {
        const char* text;
        bool hasEexec;
        const char* expected;  // a part of the procedure
    };
    // A name made with cvn gives way to the fallback, and a box of three numbers becomes four
    // zeros. An eexec within a string or a comment does not count, and a named encoding other than
    // the standard one is replaced by it. An array of 10 is written with 256 slots, a radix number
    // such as 16#1 stays as spelled, and a FontInfo in << >> is read like one built with begin and
    // end.
    const Case cases[] = {
        {"/FontName (odd name) cvn def currentfile eexec", true, "/FontName /Fallback def\n/FontType 1 def\n"
                                                                "/PaintType 0 def\n/FontMatrix [0.001 0 0 0.001 0 0]"},
        {"/FontBBox [1 2 3] def /FontMatrix [1 0 0 1 0 x] def", false, "/FontBBox [0 0 0 0] readonly def\n"},
        {"/Encoding ISOLatin1Encoding def (currentfile eexec) % eexec\n", false, "/Encoding StandardEncoding def\n"},
        {"/Encoding 10 array dup 1 /a put", false, "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                                                   "dup 1 /a put\nreadonly def\n"},
        {"/FontType 16#1 def /UniqueID 1.5 def currentfile eexec", true, "/FontType 16#1 def\n/PaintType 0 def"},
        {"/FontInfo << /Weight (Bold) >> def /FontName /N def", false, "/FontInfo 1 dict dup begin\n/Weight <426f6c64> def\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Type1ClearText clear = ParseType1ClearText(Bytes(c.text));
        EXPECT_EQ(clear.hasEexec, c.hasEexec);
        std::string procedure = Type1FontDictionaryProcedure(clear, "Fallback");
        EXPECT_NE(procedure.find(c.expected), std::string::npos) << procedure;
        EXPECT_EQ(procedure.find("UniqueID"), std::string::npos);
    }
}

TEST(Type1ProgramReadTest, EncryptedPartIsFoundAndBounded) {
    const std::string clear = "/FontName /P def\ncurrentfile eexec\n";
    // The explicit length 6 keeps the zero byte, at which a plain literal would stop. The space,
    // line feed and zero are data, so the reader must not trim them as white space. With "rest"
    // the part is 10 bytes long.
    const std::string secret = std::string("\xd9\x01 \n\x00\xff", 6) + "rest";
    // 512 zeros and 13 bytes of cleartomark with its line ends make the 525 that the first case
    // passes as Length3.
    const std::string zeros = std::string(512, '0') + "\ncleartomark\n";
    const std::string whole = clear + secret + zeros;
    const int64_t l1 = static_cast<int64_t>(clear.size());
    const int64_t l2 = static_cast<int64_t>(secret.size());
    struct Case {
        const char* what;
        std::string data;
        int64_t length1, length2, length3;
        std::string expected;
    };
    // The line break falls after six digits, that is after three whole bytes, and has to be
    // skipped when the digits are turned back into bytes.
    const std::string hexForm = clear + Hex(secret).insert(6, "\r\n") + "\n" + zeros;
    // The same three parts in segment form, closed by the end marker 80 03. The segment headers
    // belong to neither the clear text nor the encrypted part.
    const std::string pfb = Pfb(1, clear, static_cast<uint32_t>(clear.size())) +
                            Pfb(2, secret, static_cast<uint32_t>(secret.size())) + Pfb(1, zeros, 513) + "\x80\x03";
    // The declared lengths are hints and the data decides. A Length1 three bytes too large points
    // into the encrypted part, yet its first three bytes are still returned, and a Length2 of 2
    // still yields all 10 bytes because the trailer marks the end. Where no zeros exist and
    // Length2 is unknown, Length3 is used instead: 3 cuts off XYZ. A segment claiming 0x7FFFFFFF
    // bytes ends with the data.
    const Case cases[] = {
        {"lengths right", whole, l1, l2, 525, secret},
        {"no lengths", whole, -1, -1, -1, secret},
        {"Length1 too large", whole, l1 + 3, l2, 0, secret},
        {"Length1 inside the clear text", whole, 5, l2, 0, secret},
        {"Length2 beyond the data", clear + secret, l1, 100000, 0, secret},
        {"Length2 short of the trailer", whole, l1, 2, 0, secret},
        {"Length3 without a trailer", clear + secret + "XYZ", l1, -1, 3, secret},
        {"hexadecimal form", hexForm, -1, -1, -1, secret},
        {"PFB segments", pfb, 0, 0, 0, secret},
        {"PFB segment longer than the data", Pfb(1, clear, static_cast<uint32_t>(clear.size())) +
                                                 Pfb(2, secret, 0x7FFFFFFF),
         0, 0, 0, secret},
        {"PFB without a binary segment", Pfb(1, clear + Hex(secret), 0x7FFFFFFF), 0, 0, 0, secret},
        {"no eexec", "/FontName /P def\n", 10, 10, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Type1Program program = ReadType1Program(Bytes(c.data), c.length1, c.length2, c.length3);
        EXPECT_EQ(Text(program.encrypted), c.expected);
        // The clear text is read in every case, even when there is no eexec and the encrypted part
        // is empty.
        EXPECT_EQ(program.clearText.fontName, "P");
    }
}

namespace {

// One page per font, each showing "A" at 100 points; a font named as an
// earlier one is that font object again (so it becomes a document-level
// resource).
std::string FontPages(const std::vector<std::pair<std::string, Type1Parts>>& fonts) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Each font owns a block of ten object numbers: the page, its content, the font, its
        // descriptor and its program. The second font thus uses 20 to 24.
        uint32_t base = 10 + static_cast<uint32_t>(i) * 10;
        uint32_t font = base + 2;
        for (size_t k = 0; k < i; ++k) {
            if (fonts[k].first == fonts[i].first) font = 12 + static_cast<uint32_t>(k) * 10;
        }
        kids += std::to_string(base) + " 0 R ";
        b.Object(base, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 " +
                           std::to_string(font) + " 0 R >> >> /Contents " + std::to_string(base + 1) + " 0 R >>");
        b.Stream(base + 1, "<< >>", "BT /F1 100 Tf 72 100 Td (A) Tj ET");
        // A repeated name adds only a page and its content, so the parts given with the repeat are
        // not used.
        if (font != base + 2) continue;
        b.Object(base + 2, "<< /Type /Font /Subtype /Type1 /BaseFont /" + fonts[i].first + " /FontDescriptor " +
                               std::to_string(base + 3) + " 0 R >>");
        b.Object(base + 3, "<< /Type /FontDescriptor /FontName /" + fonts[i].first + " /Flags 32 /FontFile " +
                               std::to_string(base + 4) + " 0 R >>");
        const Type1Parts& parts = fonts[i].second;
        // The three lengths are taken from the parts as they are now, so a program cut short by a
        // test is still declared with its true sizes.
        b.Stream(base + 4,
                 "<< /Length1 " + std::to_string(parts.clear.size()) + " /Length2 " +
                     std::to_string(parts.encrypted.size()) + " /Length3 " + std::to_string(parts.trailer.size()) + " >>",
                 parts.Whole());
    }
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(fonts.size()) + " >>");
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

// The height of each page's painted box, as Ghostscript's bbox device
// reports it: the bar of the test font is 10 points high, a substitute's "A"
// about 70.
std::vector<int> PageHeights(const std::string& log) {
    std::vector<int> heights;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        int x0, y0, x1, y1;
        // The doubled percent signs match the literal %%BoundingBox line. The high-resolution box
        // line has another keyword and is passed over, which leaves one height per reported page.
        if (std::sscanf(line.c_str(), "%%%%BoundingBox: %d %d %d %d", &x0, &y0, &x1, &y1) == 4) {
            heights.push_back(y1 - y0);
        }
    }
    return heights;
}

// The gap between the two limits keeps the results apart: 10 passes only the first check and 70
// only the second, while a height such as 30 fails either.
constexpr int kBarHeightAtMost = 25;
constexpr int kSubstituteHeightAtLeast = 40;

}  // namespace

TEST(Type1GhostscriptTest, HostileClearTextNeitherRunsNorForgesStructure) {
    if (!HaveGhostscript()) GTEST_SKIP() << "gs not installed";
    MarkerFolder markers;
    Type1Options options;
    // Three places carry text that must not reach the output as it stands: before the font
    // dictionary, inside the Notice string, and after the encrypted part.
    options.clearPrefix = MarkerPayload(markers.markerPath()) + "\n%%EOF\n%%Trailer\n%%Page: 9 9\n";
    options.notice = "(line\n%%EOF\n%%Page: 8 8\n)";
    options.afterEncrypted = "\n%%EOF\n%%Page: 7 7\n";
    Conversion result = Convert(FontPages({{"ABCDEF+VelTiny", MakeType1Font(options)}}));
    ASSERT_EQ(result.openResult, 0);
    // The document has one page, so each count is exactly one. A single line copied from the font
    // would raise it.
    StructureLines lines = CountStructureLines(result.output);
    EXPECT_EQ(lines.pages, 1);
    EXPECT_EQ(lines.trailers, 1);
    EXPECT_EQ(lines.eofs, 1);
    HostileRun run = RunHostilePostScript(result.output, markers);
    ASSERT_TRUE(run.ran);
    EXPECT_FALSE(run.payloadRan) << run.log;
    EXPECT_EQ(run.log.find("Error"), std::string::npos) << run.log;
    // The font itself still works.
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(result.output, &pages, &log), 0) << log;
    std::vector<int> heights = PageHeights(log);
    ASSERT_EQ(heights.size(), 1u) << log;
    // A low box proves that the embedded glyph was painted. Without this check, a font that was
    // dropped for a substitute would pass as well.
    EXPECT_LE(heights[0], kBarHeightAtMost);
}

TEST(Type1GhostscriptTest, FailingFontLeavesSubstituteAndTheJobGoesOn) {
    if (!HaveGhostscript()) GTEST_SKIP() << "gs not installed";
    Type1Parts good = MakeType1Font();
    Type1Options named;
    named.fontName = "VelBroken";
    Type1Parts broken = MakeType1Font(named);
    // Overwrites the stretch from one third to one half and leaves the size alone, so the declared
    // lengths stay true and the program goes wrong only midway.
    for (size_t i = broken.encrypted.size() / 3; i < broken.encrypted.size() / 2; ++i) broken.encrypted[i] = '\x5a';
    named.fontName = "VelCut";
    Type1Parts truncated = MakeType1Font(named);
    // Here the data ends inside the encrypted part, with no zeros or cleartomark behind it.
    truncated.encrypted.resize(truncated.encrypted.size() / 2);
    truncated.trailer.clear();
    Type1Options junk;
    junk.fontName = "VelJunk";
    // A program that leaves values and dictionaries behind and then fails.
    junk.privatePlainText = "1 2 3 mark userdict begin 10 dict begin end end end end end (x) velpraundefined\n";
    Type1Options noDefinition;
    noDefinition.fontName = "VelNone";
    // Clears the operand stack, including whatever was there before the program ran, and closes
    // the file it is being read from, so no definition is reached.
    noDefinition.privatePlainText = "pop clear mark currentfile closefile\n";
    Conversion result = Convert(FontPages({{"ABCDEF+VelBroken", broken},
                                           {"ABCDEF+VelCut", truncated},
                                           {"VelJunk", MakeType1Font(junk)},
                                           {"VelNone", MakeType1Font(noDefinition)},
                                           {"ABCDEF+VelTiny", good},
                                           {"ABCDEF+VelBroken", broken},
                                           {"ABCDEF+VelTiny", good}}));
    ASSERT_EQ(result.openResult, 0);
    for (int32_t page : result.pageResults) EXPECT_EQ(page, 0);
    // The first guarded definition has to stand before the first page. If the filter line were
    // missing, find would return npos and the comparison would fail.
    EXPECT_LT(result.output.find("filter T1Def\n"), result.output.find("%%Page:"));
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(result.output, &pages, &log), 0) << log;
    EXPECT_EQ(pages, 7) << log;
    std::vector<int> heights = PageHeights(log);
    ASSERT_EQ(heights.size(), 7u) << log;
    // Pages 1 and 6 share the broken font, 5 and 7 the good one: those two
    // are defined with the document set-up.
    for (size_t i : {0, 1, 2, 3, 5}) EXPECT_GE(heights[i], kSubstituteHeightAtLeast) << "page " << i + 1;
    for (size_t i : {4, 6}) EXPECT_LE(heights[i], kBarHeightAtMost) << "page " << i + 1;
}
