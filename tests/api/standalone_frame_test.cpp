// The header and page comments of a document that stands alone, told its
// pages up front, against those of a host's job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"
#include "velpra.hpp"

namespace velpra::test {
namespace {

// Five pages with labels i, ii, then A-1, A-2, then a blank label; a title
// with a line break in it.
std::string LabelledDocument() {
    PdfBuilder b;
    // The keys in Nums are page indexes from 0: index 0 starts lower-case roman numerals, index 2
    // starts decimals after "A-", and index 4 has an empty prefix and no style, which leaves page
    // 5 with a blank label.
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (A-) >> "
                "4 << /P () >>] >> >>");
    std::string kids;
    for (uint32_t i = 0; i < 5; ++i) kids += std::to_string(10 + i) + " 0 R ";
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 5 >>");
    // The sizes differ, except for pages 1 and 4, so a box in the output tells which pages went
    // into it. Page 2 starts off the origin and has fractions, and page 5 is larger than the rest
    // in both directions.
    const char* boxes[5] = {"0 0 612 792", "0.5 0.25 595.3 841.9", "0 0 200 50", "0 0 612 792", "0 0 1880 1260"};
    for (uint32_t i = 0; i < 5; ++i) {
        b.Object(10 + i, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [") + boxes[i] + "] >>");
    }
    // The doubled backslashes put PDF escapes into the file, so the title decodes to a line feed
    // followed by %%EOF and a pair of parentheses. Copied raw, the second line would read as the
    // end of the document.
    b.Object(3, "<< /Title (Report\\n%%EOF \\(draft\\)) >>");
    b.Trailer("/Root 1 0 R /Info 3 0 R");
    return b.Build();
}

struct Written {
    int32_t open = 0;
    std::string output;
};

// Runs a whole conversion in the required order: open, global resources, pages, close. The output
// function holds w by reference, so the file is closed before w is returned, which also puts the
// end of the document into the output. A failed open is handed back for the caller to assert on,
// because the fatal assertions of GoogleTest work only in functions that return void.
Written Write(const std::string& pdf, const OpenOptions& options, const std::vector<uint32_t>& pages) {
    Converter converter({CodecDirectory()});
    Written w;
    const std::string path = WriteTempFile(pdf);
    w.open = converter.Open(path, [&w](const uint8_t* bytes, uint32_t length) {
        w.output.append(reinterpret_cast<const char*>(bytes), length);
        return 0;
    }, options);
    if (w.open == 0) {
        EXPECT_EQ(converter.WriteGlobalResources(), 0);
        for (uint32_t n : pages) EXPECT_EQ(converter.WritePage(n), 0);
        converter.Close();
    }
    std::remove(path.c_str());
    return w;
}

// Collects each "%%Page: " line without its line breaks. The leading line feed in the search ties
// the match to the start of a line. With that line feed at 10 and the next at 25, the text taken
// is the 14 characters from 11.
std::vector<std::string> PageComments(const std::string& output) {
    std::vector<std::string> lines;
    for (size_t at = 0; (at = output.find("\n%%Page: ", at)) != std::string::npos; ++at) {
        lines.push_back(output.substr(at + 1, output.find('\n', at + 1) - at - 1));
    }
    return lines;
}

TEST(StandaloneFrame, HeaderCountsTheChosenPagesAndBracketsPrologAndSetup) {
    OpenOptions options;
    options.standalone = true;
    // A run goes from its first number to its last and may count down. Runs are not merged, so
    // page 2 is counted twice and the header announces 3 pages.
    options.pages = {{3, 2}, {2, 2}, {9, 9}};  // 3, 2, 2; page 9 does not exist
    const Written w = Write(LabelledDocument(), options, {3, 2, 2});
    ASSERT_EQ(w.open, 0);
    // Cut off at the end of the header, so that text further down cannot satisfy these searches.
    const std::string header = w.output.substr(0, w.output.find("%%EndComments"));
    // The line feed comes out as the octal escape \012, which keeps %%EOF inside the title's own
    // line.
    EXPECT_NE(header.find("\n%%Title: Report\\012%%EOF (draft)\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\n%%LanguageLevel: 3\n%%DocumentData: Binary\n"), std::string::npos);
    EXPECT_NE(header.find("\n%%CreationDate: "), std::string::npos);
    // The boxes of pages 2 and 3 only, rounded outwards.
    EXPECT_NE(header.find("\n%%BoundingBox: 0 0 596 842\n%%HiResBoundingBox: 0 0 595.299988 841.900024\n"
                          "%%Pages: 3\n"),
              std::string::npos)
        << header;
    const size_t prolog = w.output.find("%%EndComments\n%%BeginProlog\n");
    const size_t endProlog = w.output.find("\n%%EndProlog\n%%BeginSetup\n");
    const size_t endSetup = w.output.find("\n%%EndSetup\n");
    EXPECT_NE(prolog, std::string::npos);
    EXPECT_LT(prolog, endProlog);
    EXPECT_LT(endProlog, endSetup);
    // The label comes from the document, the second number from the position in the output, so
    // page 2 written twice gives ii 2 and ii 3.
    EXPECT_EQ(PageComments(w.output), (std::vector<std::string>{"%%Page: A-1 1", "%%Page: ii 2", "%%Page: ii 3"}));
}

TEST(StandaloneFrame, LabelsFallBackToThePageNumber) {
    OpenOptions options;
    options.standalone = true;
    // Used in place of a fixed list when the choice depends on the page count, which is known only
    // once the file is open. The run {5, 1} selects the five pages backwards.
    options.selectPages = [](uint32_t count) {
        EXPECT_EQ(count, 5u);
        return std::vector<PageRun>{{5, 1}};
    };
    const Written w = Write(LabelledDocument(), options, {5, 4, 3, 2, 1});
    ASSERT_EQ(w.open, 0);
    EXPECT_NE(w.output.find("\n%%BoundingBox: 0 0 1880 1260\n"), std::string::npos);
    EXPECT_NE(w.output.find("\n%%Pages: 5\n"), std::string::npos);
    // Page 5 has a blank label, so its page number stands in for it.
    EXPECT_EQ(PageComments(w.output), (std::vector<std::string>{"%%Page: 5 1", "%%Page: A-2 2", "%%Page: A-1 3",
                                                                "%%Page: ii 4", "%%Page: i 5"}));
}

TEST(StandaloneFrame, AHostsJobKeepsPageNumbersAndNoBrackets) {
    const Written w = Write(LabelledDocument(), {}, {3, 3});
    ASSERT_EQ(w.open, 0);
    // No choice of pages was given, so the header covers the whole document: five pages and the
    // box of the largest, although only page 3 is written.
    EXPECT_NE(w.output.find("\n%%BoundingBox: 0 0 1880 1260\n%%HiResBoundingBox: 0 0 1880 1260\n%%Pages: 5\n"
                            "%%EndComments\n%%BeginResource"),
              std::string::npos);
    for (const char* absent : {"%%Title", "%%BeginProlog", "%%BeginSetup", "%%LanguageLevel"}) {
        EXPECT_EQ(w.output.find(absent), std::string::npos) << absent;
    }
    // Here both numbers are the page's own, so a repeated page repeats the same comment.
    EXPECT_EQ(PageComments(w.output), (std::vector<std::string>{"%%Page: 3 3", "%%Page: 3 3"}));
}

// The set-up text of the first page written.
std::string FirstPageSetup(const std::string& output) {
    // The output must contain a page: if the marker is not found, substr throws.
    const size_t at = output.find("%%BeginPageSetup\n");
    return output.substr(at, output.find("%%EndPageSetup", at) - at);
}

TEST(StandaloneFrame, MatchedMediaAsksForEachPagesSize) {
    OpenOptions options;
    options.standalone = true;
    // With no sheet width or height given, each page asks for a sheet of its own size.
    options.media.request = true;
    options.pages = {{1, 5}};
    const Written w = Write(LabelledDocument(), options, {2, 5});
    ASSERT_EQ(w.open, 0);
    // Each size is listed once, so pages 1 and 4 share the first entry and five pages give four.
    // Page 2 is 594.8 by 841.65 and rounds up to 595x842. The list follows the announced run 1 to
    // 5, not the two pages written.
    EXPECT_NE(w.output.find("\n%%DocumentMedia: 612x792 612 792 0 () ()\n%%+ 595x842 595 842 0 () ()\n"
                            "%%+ 200x50 200 50 0 () ()\n%%+ 1880x1260 1880 1260 0 () ()\n%%Pages: 5\n"),
              std::string::npos)
        << w.output.substr(0, 600);
    // Page 2's box starts at 0.5 0.25: it is moved to the sheet's corner,
    // after the request and before anything is painted.
    const std::string setup = FirstPageSetup(w.output);
    // The request runs under stopped, so a device that rejects the size does not end the job, and
    // cleartomark removes whatever it left on the stack. It stands before the save, because
    // restoring that save would otherwise undo the sheet size.
    EXPECT_NE(setup.find("%%PageMedia: 595x842\n[{\n%%BeginFeature: *PageSize 595x842\n"
                         "<</PageSize [595 842]>> setpagedevice\n%%EndFeature\n} stopped cleartomark\n"
                         "userdict /VelpraPageSave save put\n"),
              std::string::npos)
        << setup;
    EXPECT_NE(setup.find("InitAll get exec\n[1 0 0 1 -0.5 -0.25] concat\n"), std::string::npos) << setup;
}

TEST(StandaloneFrame, OwnSheetsAreRoundedUpToWholePoints) {
    // An excess of 0.004 is dropped while one of 0.02 still adds a point, so the tolerance lies
    // between the two.
    struct Case {
        const char* box;
        const char* size;
    } cases[] = {
        {"0 0 249.45 321.02", "250x322"},  // a part of a point is not cut off
        {"0 0 612.004 791.996", "612x792"},  // a hair either side of a whole point is noise
        {"0 0 100.5 50", "101x50"},
    };
    for (const Case& c : cases) {
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [") + c.box + "] >>");
        b.Trailer("/Root 1 0 R");
        OpenOptions options;
        options.standalone = true;
        options.media.request = true;
        const Written w = Write(b.Build(), options, {1});
        ASSERT_EQ(w.open, 0);
        EXPECT_NE(w.output.find(std::string("*PageSize ") + c.size + "\n"), std::string::npos) << c.box;
        // These boxes start at 0 0, and the fraction gained by rounding up is neither scaled away
        // nor split between the margins.
        EXPECT_EQ(w.output.find("] concat"), std::string::npos) << "the page stays at the sheet's corner";
    }
}

TEST(StandaloneFrame, FixedSheetShrinksExpandsAndCentres) {
    // Turned, page 5 is 1260 by 1880. The scale is the smaller of 595/1260 and 842/1880, so
    // 0.447872. The width becomes 564.32, which leaves 15.34 on each side, and the shift is 15.34
    // + 564.32 = 579.66 because the turn makes x negative. Page 3 centred is moved by (595 - 200)
    // / 2 = 197.5 and (842 - 50) / 2 = 396. Enlarged, it is scaled by 595/200 = 2.975, which makes
    // it 148.75 high, rounded up to 149.
    struct Case {
        uint32_t page;
        bool shrink, expand, center;
        const char* placement;  // "" for none
        const char* boundingBox;
    } cases[] = {
        // 1880x1260 turned a quarter onto A4 (wider than the sheet), shrunk and centred, or only turned
        {5, true, false, true, "[0 0.447872 -0.447872 0 579.659546 0] concat", "15 0 580 842"},
        {5, false, false, false, "[0 1 -1 0 1260 0] concat", "0 0 1260 1880"},
        // 200x50 fits as it is: centred, or enlarged to the width
        {3, true, false, true, "[1 0 0 1 197.5 396] concat", "197 396 398 446"},
        {3, true, true, false, "[2.975 0 0 2.975 0 0] concat", "0 0 595 149"},
    };
    for (const Case& c : cases) {
        OpenOptions options;
        // Tumble follows expand, so the same four cases cover both duplex variants.
        options.media = {.request = true, .width = 595, .height = 842, .shrink = c.shrink, .expand = c.expand,
                         .center = c.center, .duplex = true, .tumble = c.expand};
        // A run of one page makes the header's bounding box that of the placed page alone.
        options.pages = {{c.page, c.page}};
        const Written w = Write(LabelledDocument(), options, {c.page});
        ASSERT_EQ(w.open, 0);
        EXPECT_NE(w.output.find("\n%%DocumentMedia: 595x842 595 842 0 () ()\n"), std::string::npos);
        EXPECT_NE(w.output.find(std::string("\n%%BoundingBox: ") + c.boundingBox + "\n"), std::string::npos)
            << c.page << w.output.substr(0, 400);
        EXPECT_NE(w.output.find(c.expand ? "%%BeginFeature: *Duplex DuplexTumble\n<</Duplex true /Tumble true>>"
                                         : "%%BeginFeature: *Duplex DuplexNoTumble\n<</Duplex true /Tumble false>>"),
                  std::string::npos);
        const std::string setup = FirstPageSetup(w.output);
        if (*c.placement != 0) {
            EXPECT_NE(setup.find(c.placement), std::string::npos) << c.page << "\n" << setup;
        } else {
            EXPECT_EQ(setup.find("] concat"), std::string::npos) << setup;
        }
    }
}

// Pages whose bleed box reaches past their crop box (one turned a quarter,
// one with its media box given by reference): a document of its own asks for
// crop-sized sheets and clips to the crop box; a host's job keeps the bleed.
TEST(StandaloneFrame, SheetsHaveTheSizeOfTheCropBox) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>");
    // The crop box is 600 by 700, and the bleed box is 10 larger on each side, so 620 by 720. The
    // two sizes show which box was used.
    b.Object(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 700 800] /CropBox [50 60 650 760] "
                 "/BleedBox [40 50 660 770] >>");
    b.Object(11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 700 800] /CropBox [50 60 650 760] "
                 "/BleedBox [40 50 660 770] /Rotate 90 >>");
    // This crop box is larger than the media box on each side, so the sheet comes from the media
    // box: 540 by 190.
    b.Object(12, "<< /Type /Page /Parent 2 0 R /MediaBox 13 0 R /CropBox [-300 -100 300 900] >>");
    b.Object(13, "[-270 -95 270 95]");
    b.Trailer("/Root 1 0 R");
    // For the turned page the second matrix acts first: it takes x, y to y - 10, 710 - x, so the
    // crop box from 50 60 to 650 760 lands on 50 to 750 by 60 to 660. The shift by -50 -60 then
    // moves it to the corner of the 700x600 sheet. The clip is still given in the page's unturned
    // coordinates, as corner, width and height.
    const struct {
        bool standalone;
        uint32_t page;
        const char* sheet;
        const char* placement;  // "" for none
        const char* clip;
    } cases[] = {
        {true, 1, "600x700", "[1 0 0 1 -50 -60] concat", "50.000000 60.000000 600.000000 700.000000 RC"},
        {true, 2, "700x600", "[1 0 0 1 -50 -60] concat\n[0 -1 1 0 -10.000000 710.000000] concat",
         "50.000000 60.000000 600.000000 700.000000 RC"},
        {true, 3, "540x190", "[1 0 0 1 270 95] concat", "-270.000000 -95.000000 540.000000 190.000000 RC"},
        {false, 1, "620x720", "[1 0 0 1 -40 -50] concat", "40.000000 50.000000 620.000000 720.000000 RC"},
    };
    for (const auto& c : cases) {
        OpenOptions options;
        options.standalone = c.standalone;
        options.media.request = true;
        const Written w = Write(b.Build(), options, {c.page});
        ASSERT_EQ(w.open, 0);
        // Starts at the page comment, so that nothing in the header or prolog can match.
        const std::string setup = w.output.substr(w.output.find("\n%%Page: "));
        EXPECT_NE(setup.find(std::string("%%PageMedia: ") + c.sheet + "\n"), std::string::npos) << c.page << setup;
        EXPECT_NE(setup.find(c.placement), std::string::npos) << c.page << setup;
        EXPECT_NE(setup.find(c.clip), std::string::npos) << c.page << setup;
    }
}

}  // namespace
}  // namespace velpra::test
