// A page that fails leaves the job usable: it is closed without being shown
// (unless the host itself refused bytes), the pages after it print on their
// own, a runaway page stops at its output budget, and a page asked for
// before the set-up is ended ends it first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/FileJob.h"
#include "api/PsDocumentWriter.h"
#include "base/ErrorCode.h"
#include "page/PageList.h"
#include "resources/OpenFileFixture.h"
#include "support/ApiHarness.h"
#include "support/GhostscriptRaster.h"
#include "support/PdfBuilder.h"
#include "velpra.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// Letter-size pages with the given content streams.
std::string PagesWithContents(const std::vector<std::string>& contents, const std::string& resources = "") {
    PdfBuilder b;
    std::string kids;
    // Page i is object 10 + 2i and its content stream the number after it, so three pages use 10
    // to 15. The low numbers stay free for the catalog, the page tree and object 5.
    for (size_t i = 0; i < contents.size(); ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
    for (size_t i = 0; i < contents.size(); ++i) {
        const auto page = static_cast<uint32_t>(10 + 2 * i);
        b.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                           std::to_string(page + 1) + " 0 R" +
                           (resources.empty() ? std::string() : " /Resources " + resources) + " >>");
        b.Stream(page + 1, "<< >>", contents[i]);
    }
    // The graphics state dictionary exists only for callers that pass resources, which may name it
    // as 5 0 R.
    if (!resources.empty()) b.Object(5, "<< /LW 2 >>");
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

// The whole page is painted red before "re" fails with one operand instead of four, so any mark
// left behind shows up as red on a later page.
const char* const kRedPageThenFailure = "1 0 0 rg 0 0 612 792 re f\n5 re\n";
const char* const kBlueSquare = "0 0 1 rg 100 100 200 200 re f\n";

}  // namespace

TEST(PageFailure, AFailedPageIsClosedAndLeavesNoMarksOnTheNext) {
    const Conversion c = Convert(PagesWithContents({kRedPageThenFailure, kBlueSquare, kBlueSquare}));
    ASSERT_EQ(c.openResult, 0);
    EXPECT_EQ(c.pageResults, (std::vector<int32_t>{VELPRA_E_OPERAND_NOT_ENOUGH, 0, 0}));
    // The job's error remains that of the first page, although two pages succeed after it.
    EXPECT_EQ(c.errorCode, VELPRA_E_OPERAND_NOT_ENOUGH);
    // The failed page ends its dictionaries and its save, erases and shows
    // nothing; the good pages follow it at the document's level.
    const size_t failed = c.output.find("\n%%Page: 1 1\n");
    const size_t second = c.output.find("\n%%Page: 2 2\n");
    ASSERT_NE(failed, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    const std::string closing = c.output.substr(failed, second - failed);
    // The order matters. The dictionaries are ended before the restore, and erasepage comes last
    // because restore does not take back paint already on the page: without it the red would be
    // shown with page 2.
    EXPECT_NE(closing.find("re\nf\nVelpraVars/TermAll get exec end end\nuserdict /VelpraPageSave get restore\nerasepage\n"
                           "%%PageTrailer\n%%EndPage\n"),
              std::string::npos)
        << closing;
    EXPECT_EQ(closing.find("showpage"), std::string::npos);
    EXPECT_EQ(CountOccurrences(c.output, "showpage\n"), 2u);
    EXPECT_EQ(CountOccurrences(c.output, "\n%%Trailer\n"), 1u);
    // The searched text is 7 bytes long, so finding its last occurrence 7 bytes from the end means
    // that nothing follows it.
    EXPECT_EQ(c.output.size() - c.output.rfind("\n%%EOF\n"), 7u);

    if (!HaveProgram("gs")) GTEST_SKIP() << "gs is not installed";
    const std::vector<Raster> pages = Render(c.output);
    // Three pages were asked for, but the failed one is never shown and so yields no raster.
    ASSERT_EQ(pages.size(), 2u);
    for (const Raster& page : pages) {
        EXPECT_EQ(page.PixelsLike(255, 0, 0), 0u);
        EXPECT_GT(page.PixelsLike(0, 0, 255), 100u);  // about 50 by 50 pixels
        // There are three bytes to a pixel, so this asks for more than half of the page to be
        // white; the square covers only about 8 percent of it.
        EXPECT_GT(page.PixelsLike(255, 255, 255), page.rgb.size() / 3 / 2);
    }
}

// A definition that fails part-way (here a Type 3 glyph procedure whose data
// does not decode) writes nothing, so no open procedure swallows the failed
// page's closing and the pages after it.
TEST(PageFailure, ADefinitionThatFailsPartWayLeavesNothingOpen) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 12 0 R 14 0 R] /Count 3 >>");
    b.Object(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 11 0 R "
                 "/Resources << /Font << /F1 20 0 R >> >> >>");
    // The text uses both glyphs: "a" has a sound procedure and "b" the one that cannot be decoded.
    // The red fill before it again reveals marks that leak.
    b.Stream(11, "<< >>", "1 0 0 rg 0 0 612 792 re f\nBT /F1 12 Tf 100 100 Td (ab) Tj ET\n");
    for (uint32_t page : {12u, 14u}) {
        b.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                           std::to_string(page + 1) + " 0 R >>");
        b.Stream(page + 1, "<< >>", kBlueSquare);
    }
    b.Object(20, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] "
                 "/CharProcs << /a 21 0 R /b 22 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
                 "/FirstChar 97 /LastChar 98 /Widths [10 10] >>");
    b.Stream(21, "<< >>", "10 0 0 0 10 10 d1 0 0 10 10 re f");
    b.Stream(22, "<< /Filter /FlateDecode >>", "this is not deflated data at all");
    b.Trailer("/Root 1 0 R");
    const Conversion c = Convert(b.Build());
    ASSERT_EQ(c.openResult, 0);
    ASSERT_EQ(c.pageResults.size(), 3u);
    EXPECT_NE(c.pageResults[0], 0);
    EXPECT_EQ(c.pageResults[1], 0);
    EXPECT_EQ(c.pageResults[2], 0);
    // Not even the sound glyph may appear: the definition is written whole or not at all, so a
    // failure in "b" also withholds "a".
    EXPECT_EQ(c.output.find("/a {"), std::string::npos) << "the failed font's text was written";

    if (!HaveProgram("gs")) GTEST_SKIP() << "gs is not installed";
    const std::vector<Raster> pages = Render(c.output);
    ASSERT_EQ(pages.size(), 2u);
    for (const Raster& page : pages) {
        EXPECT_EQ(page.PixelsLike(255, 0, 0), 0u);
        EXPECT_GT(page.PixelsLike(0, 0, 255), 100u);
    }
}

namespace {

// Refuses, with 5, the first write that holds the page clip; counts writes.
struct RefusingHost {
    // The members are static because the host callback is a plain function without a context
    // argument. They outlive a test, so a test must reset them before it starts a job.
    static inline int writes = 0;
    static inline int refusedAt = 0;
    static inline std::string text;
    static int32_t Write(const uint8_t* bytes, uint32_t length) {
        ++writes;
        std::string piece(reinterpret_cast<const char*>(bytes), length);
        // Writes are counted from 1, so 0 can mean that nothing was refused yet. Once set, the
        // value keeps later writes with the same text from being refused, which lets the next page
        // through.
        if (refusedAt == 0 && piece.find(" RC\n") != std::string::npos) {
            refusedAt = writes;
            return 5;
        }
        // The refused piece never gets here, so the text holds accepted bytes only.
        text += piece;
        return 0;
    }
};

}  // namespace

TEST(PageFailure, AHostThatRefusesBytesGetsNoneMoreForThatPage) {
    const std::string path = WriteTempFile(PagesWithContents({kBlueSquare, kBlueSquare}));
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    RefusingHost::writes = RefusingHost::refusedAt = 0;
    RefusingHost::text.clear();
    ASSERT_EQ(VELPRA_OneFileBegin(path.c_str(), RefusingHost::Write, nullptr), 0);
    ASSERT_EQ(VELPRA_OutputGlobalResources(), 0);
    EXPECT_EQ(VELPRA_OutputOnePage(1), 5);
    // The refused write was the last one: not even the closing of the page is sent after it,
    // unlike for a page that fails by its own content.
    EXPECT_EQ(RefusingHost::writes, RefusingHost::refusedAt);
    // Nothing was recorded: the value is the host's own.
    EXPECT_EQ(VELJOB_GetErrInfo(nullptr, nullptr, nullptr, nullptr), 0);
    // The host may go on; the next page is written whole.
    EXPECT_EQ(VELPRA_OutputOnePage(2), 0);
    EXPECT_NE(RefusingHost::text.find("showpage\n%%PageTrailer\n%%EndPage\n"), std::string::npos);
    VELPRA_OneFileEnd();
    VELJOB_End();
    std::remove(path.c_str());
}

namespace {

class PageBudgetTest : public OpenFileFixture {};

}  // namespace

TEST_F(PageBudgetTest, ARunawayPageStopsAtItsBudgetAndTheNextPageIsWhole) {
    std::string runaway;
    // Each line is 18 bytes, so the page holds 7200 bytes of content against a budget of 2000.
    for (int i = 0; i < 400; ++i) runaway += "10 10 m 20 20 l S\n";
    Open(PagesWithContents({runaway, kBlueSquare}));
    // With nothing granted per byte of the file, the budget is the flat 2000 bytes below and does
    // not depend on the size of the document built here.
    doc().limits.outputBytesPerFileByte = 0;
    doc().limits.outputBytesPerPart = 2000;
    ASSERT_NE(doc().documentWriter, nullptr);
    EXPECT_EQ(doc().documentWriter->OutputGlobalResources(), 0);
    (void)TakeOutput();
    EXPECT_EQ(doc().documentWriter->OutputPage(1), kErrOutput);
    EXPECT_EQ(ErrorCode(), kErrOutput);
    const std::string first = TakeOutput();
    // The extra 200 bytes leave room for the closing, which must still be written once the budget
    // is spent.
    EXPECT_LE(first.size(), 2000u + 200u);
    EXPECT_NE(first.find("userdict /VelpraPageSave get restore\nerasepage\n%%PageTrailer\n%%EndPage\n"), std::string::npos);
    // Each page has a budget of its own.
    EXPECT_EQ(doc().documentWriter->OutputPage(2), 0);
    const std::string second = TakeOutput();
    EXPECT_NE(second.find("re\nf\nVelpraVars/TermAll get exec end end\nuserdict /VelpraPageSave get restore\nshowpage\n"),
              std::string::npos)
        << second;
}

TEST(PageFailure, APageBeforeTheGlobalResourcesEndsTheSetUpFirst) {
    ResetCapture();
    // Both pages use the same graphics state, object 5, so its definition belongs to the set-up,
    // where the checks below look for it as N5.
    const std::string path = WriteTempFile(PagesWithContents({"/G gs\n", "/G gs\n"}, "<< /ExtGState << /G 5 0 R >> >>"));
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    ASSERT_EQ(VELPRA_OneFileBegin(path.c_str(), CaptureCallback, nullptr), 0);
    // Out of range: nothing at all, not even the set-up.
    const size_t header = Captured().text.size();
    EXPECT_EQ(VELPRA_OutputOnePage(3), 0);
    EXPECT_EQ(Captured().text.size(), header);
    // Page 2 comes first and without a request for the global resources, so this call has to write
    // them itself.
    EXPECT_EQ(VELPRA_OutputOnePage(2), 0);
    // The set-up is ended once; later requests for it write nothing.
    const size_t afterPage = Captured().text.size();
    EXPECT_EQ(VELPRA_OutputGlobalResources(), 0);
    EXPECT_EQ(Captured().text.size(), afterPage);
    EXPECT_EQ(VELPRA_OutputOnePage(1), 0);
    VELPRA_OneFileEnd();
    VELJOB_End();
    const std::string& out = Captured().text;
    EXPECT_EQ(CountOccurrences(out, "%%EndSetup\n"), 1u);
    const size_t definition = out.find("/N5 <<");
    const size_t setupEnd = out.find("VelpraVars/TermAll get exec end end\n%%EndSetup\n");
    const size_t page = out.find("\n%%Page: 2 2\n");
    EXPECT_LT(definition, setupEnd);
    EXPECT_LT(setupEnd, page);
    // A missing definition or set-up end already fails the comparisons above, since npos is the
    // largest value. A missing page would pass them, so it needs a check of its own.
    EXPECT_NE(page, std::string::npos);
    std::remove(path.c_str());
}

TEST(PageFailure, AFileWhoseHeaderWasRefusedIsClosed) {
    ResetCapture();
    // The second write fails while the file is still being opened, so the call that begins the
    // file is the one that reports it.
    Captured().failOnCall = 2;
    const std::string path = WriteTempFile(PagesWithContents({kBlueSquare}));
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    EXPECT_EQ(VELPRA_OneFileBegin(path.c_str(), CaptureCallback, nullptr), 7);
    const size_t calls = Captured().writeSizes.size();
    EXPECT_EQ(calls, 2u);
    // From here on there is no open file: the count is 0, and the output calls return 0 without
    // reaching the callback, as the unchanged number of writes shows.
    EXPECT_EQ(VELPRA_GetTotalPages(), 0u);
    EXPECT_EQ(VELPRA_OutputGlobalResources(), 0);
    EXPECT_EQ(VELPRA_OutputOnePage(1), 0);
    VELPRA_OneFileEnd();
    EXPECT_EQ(Captured().writeSizes.size(), calls);
    VELJOB_End();
    std::remove(path.c_str());
}

TEST(PageFailure, ASetUpWhoseResourceFailsIsEndedAllTheSame) {
    // A font on both pages (so written with the set-up) whose program does
    // not decode.
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    for (uint32_t page : {3u, 4u}) {
        b.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R"
                       " /Resources << /Font << /F 9 0 R >> >> >>");
    }
    // Both pages share this stream, which draws no text. The broken font is therefore needed by
    // the set-up alone, and the pages can still succeed.
    b.Stream(5, "<< >>", kBlueSquare);
    b.Object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor 10 0 R >>");
    b.Object(10, "<< /Type /FontDescriptor /FontName /Foo /FontFile 11 0 R >>");
    b.Stream(11, "<< /Length1 10 /Length2 10 /Length3 0 /Filter /FlateDecode >>", "not deflated data");
    b.Trailer("/Root 1 0 R");
    const Conversion c = Convert(b.Build());
    ASSERT_EQ(c.openResult, 0);
    // The failure is reported by the set-up call and is not repeated in the results of the pages.
    EXPECT_EQ(c.globalResult, VELPRA_E_DECODE);
    EXPECT_EQ(c.pageResults, (std::vector<int32_t>{0, 0}));
    // The closing of the set-up stands directly before page 1, so its dictionaries are ended even
    // though a resource in it failed.
    EXPECT_EQ(CountOccurrences(c.output, "VelpraVars/TermAll get exec end end\n%%EndSetup\n\n%%Page: 1 1\n"), 1u);
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs is not installed";
    const std::vector<Raster> pages = Render(c.output);
    ASSERT_EQ(pages.size(), 2u);
    for (const Raster& page : pages) EXPECT_GT(page.PixelsLike(0, 0, 255), 100u);
}

TEST_F(PageBudgetTest, APageOutsideTheDocumentBecomesTheCurrentNumberWithNoCurrentPage) {
    Open(PagesWithContents({"0 0 10 10 re f\n", "0 0 10 10 re f\n"}));
    PageList& pages = *doc().documentWriter->Pages();
    ASSERT_EQ(doc().documentWriter->OutputPage(2), 0);
    EXPECT_EQ(pages.CurrentNumber(), 2u);
    ASSERT_NE(pages.CurrentPage(), nullptr);
    EXPECT_EQ(pages.CurrentPage()->number, 2u);
    // Empties the captured output, so that the last check sees only what the two calls outside the
    // document write.
    TakeOutput();
    // One number past the last page and one below the first. Neither is an error, but both replace
    // the current number, and the page and scope of page 2 must not linger under it.
    for (uint32_t n : {3u, 0u}) {
        EXPECT_EQ(doc().documentWriter->OutputPage(n), 0);
        EXPECT_EQ(pages.CurrentNumber(), n);
        EXPECT_EQ(pages.CurrentPage(), nullptr);
        EXPECT_EQ(registry().CurrentPageNumber(), n);
        EXPECT_EQ(registry().CurrentPageScope(), nullptr);
    }
    EXPECT_EQ(TakeOutput(), "");
}
