// The page tree walk and page output, through the exported functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/PageList.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// Builds small PDFs as text, converts them and checks the PostScript that comes back: page count
// and order, boxes, rotation and the frame around the pages. PageDict names object 2 as Parent
// even for pages that a test lists under another node, so inherited values have to come down the
// Kids path. PageSetup cuts one page out of the output, which keeps a match on another page from
// counting. The last test also drives the exported functions directly, to see single writes and a
// failing callback.
std::string PageDict(const std::string& entries) { return "<< /Type /Page /Parent 2 0 R " + entries + " >>"; }

// The text of page n's set-up, from its %%Page: line to %%EndPageSetup.
std::string PageSetup(const std::string& output, uint32_t n) {
    // The line breaks at both ends make the match exact, so page 1 is not found in the line of
    // page 11. A page that was not written gives an empty string, so a check that some text is
    // absent needs a positive check beside it.
    std::string mark = "\n%%Page: " + std::to_string(n) + " " + std::to_string(n) + "\n";
    size_t at = output.find(mark);
    if (at == std::string::npos) return {};
    // Without the line break in the search text, %%EndPageSetup would match first. The slice
    // therefore runs on through the page's content, showpage and %%PageTrailer.
    size_t end = output.find("%%EndPage\n", at);
    return output.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

TEST(PageList, DocumentBoxAndCount) {
    Conversion c = Convert(SimpleDocument({PageDict("/MediaBox [0 0 612 792]"), PageDict("/MediaBox [0 0 595 842]")}));
    ASSERT_EQ(c.openResult, 0);
    EXPECT_EQ(c.pageCount, 2u);
    // Each direction takes its own largest extent: 612 from the first page and 842 from the
    // second, a size neither page has.
    EXPECT_NE(c.output.find("%%BoundingBox: 0 0 612 842\n%%HiResBoundingBox: 0 0 612 842\n%%Pages: 2\n"),
              std::string::npos);
}

TEST(PageList, RotatedBoxesWidenTheDocumentBox) {
    Conversion c = Convert(SimpleDocument({PageDict("/MediaBox [0 0 612 792]"), PageDict("/MediaBox [0 0 842 595]"),
                                           PageDict("/MediaBox [0 0 612 792] /Rotate 90")}));
    EXPECT_NE(c.output.find("%%BoundingBox: 0 0 842 792\n"), std::string::npos);
}

TEST(PageList, InheritanceAndBoxChoice) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 7 0 R 8 0 R] /MediaBox [0 0 612 792] /Rotate 450 >>");
    b.Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R 6 0 R] /CropBox [10 10 600 780] >>");
    b.Object(4, PageDict(""));                                 // grandparent MediaBox, parent CropBox
    b.Object(5, PageDict("/MediaBox [0 0 100 200] /Rotate -90 /CropBox [1 2 3 4] /BleedBox [5 6 7 8]"));
    b.Object(6, PageDict("/Rotate 360 /CropBox [612 792 0 0]"));  // upside down, as written
    b.Object(7, PageDict("/Rotate 45 /MediaBox [0 0 10 20 30]"));  // five numbers: no box
    b.Object(8, PageDict("/MediaBox 9 0 R /Rotate 10 0 R"));        // box, number and angle by reference
    b.Object(9, "[0 0 300 11 0 R]");
    b.Object(10, "0");
    b.Object(11, "400");
    b.Trailer("/Root 1 0 R");
    Conversion c = Convert(b.Build());
    ASSERT_EQ(c.pageCount, 5u);
    std::string p1 = PageSetup(c.output, 1), p2 = PageSetup(c.output, 2), p3 = PageSetup(c.output, 3),
                p4 = PageSetup(c.output, 4);
    // The inherited 450 is 90 after a whole turn. The turned box keeps its lower left corner: x' =
    // y and y' = 610 - x, where 610 is the bottom edge 10 plus the right edge 600.
    EXPECT_NE(p1.find("[0 -1 1 0 0.000000 610.000000] concat\n"), std::string::npos) << p1;
    EXPECT_NE(p1.find("10.000000 10.000000 590.000000 770.000000 RC\n"), std::string::npos) << p1;
    // -90 counts as 270, and the BleedBox wins over the CropBox. With 5 6 7 8, x' = 13 - y runs
    // from 5 to 7 and y' = x + 1 from 6 to 8, so the corner stays at 5 6.
    EXPECT_NE(p2.find("[0 1 -1 0 13.000000 1.000000] concat\n"), std::string::npos) << p2;
    EXPECT_NE(p2.find("5.000000 6.000000 2.000000 2.000000 RC\n"), std::string::npos) << p2;
    EXPECT_EQ(p3.find("concat"), std::string::npos) << p3;
    // Width and height are plain differences, 0 - 612 and 0 - 792, so reversed corners give
    // negative sizes instead of being swapped.
    EXPECT_NE(p3.find("612.000000 792.000000 -612.000000 -792.000000 RC\n"), std::string::npos) << p3;
    // The page's own 45 hides the inherited 450 and, not being a multiple of 90, turns nothing.
    // Node 3's CropBox must not reach this page, which hangs directly under node 2.
    EXPECT_EQ(p4.find("concat"), std::string::npos) << p4;
    // No usable box: a letter sheet, as readers show such a page.
    EXPECT_NE(p4.find("0.000000 0.000000 612.000000 792.000000 RC\n"), std::string::npos) << p4;
    const std::string p5 = PageSetup(c.output, 5);
    EXPECT_EQ(p5.find("concat"), std::string::npos) << p5;
    // The height 400 sits behind two references, 9 for the array and 11 for its last number. The
    // page's own angle 0 overrides the inherited 450.
    EXPECT_NE(p5.find("0.000000 0.000000 300.000000 400.000000 RC\n"), std::string::npos) << p5;
}

TEST(PageList, RotationMatrices) {
    // Whole turns are taken off first: -270 becomes 90, -450 becomes 270 and 720 becomes 0, which
    // needs no matrix.
    struct Case {
        int rotate;
        const char* concat;  // nullptr: no line
    } cases[] = {{90, "[0 -1 1 0 0.000000 612.000000] concat"},
                 {-270, "[0 -1 1 0 0.000000 612.000000] concat"},
                 {180, "[-1 0 0 -1 612.000000 792.000000] concat"},
                 {270, "[0 1 -1 0 792.000000 0.000000] concat"},
                 {-450, "[0 1 -1 0 792.000000 0.000000] concat"},
                 {720, nullptr},
                 {45, nullptr}};
    for (const Case& k : cases) {
        Conversion c = Convert(SimpleDocument({PageDict("/MediaBox [0 0 612 792] /Rotate " + std::to_string(k.rotate))}));
        std::string p = PageSetup(c.output, 1);
        if (k.concat) {
            EXPECT_NE(p.find(k.concat), std::string::npos) << k.rotate << p;
        } else {
            EXPECT_EQ(p.find("concat"), std::string::npos) << k.rotate;
        }
        EXPECT_NE(p.find("0.000000 0.000000 612.000000 792.000000 RC\n"), std::string::npos);
    }
}

TEST(PageList, BadNodesAreSkippedAndNumberingStaysConsecutive) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 9 0 R 6 0 R 8 0 R] /MediaBox [0 0 10 10] >>");
    b.Object(3, PageDict(""));
    b.Object(4, "<< /Kids [3 0 R] >>");           // no Type
    b.Object(5, "<< /Type /Pages /Kids [2 0 R 5 0 R 3 0 R] >>");  // leads back to its ancestors
    b.Object(6, PageDict("/MediaBox [0 0 20 20]"));
    b.Object(8, "<< /Type /Pages /Kids 12 >>");   // Kids not an array
    b.Trailer("/Root 1 0 R");
    Conversion c = Convert(b.Build());
    ASSERT_EQ(c.openResult, 0);
    // A node is refused for leading back to the path above it, not for having been met before, so
    // object 3 prints twice. Objects 4 and 8 and the undefined 9 add no page.
    EXPECT_EQ(c.pageCount, 3u);  // 3, the 3 under node 5, and 6
    EXPECT_EQ(c.errorCode, VELPRA_E_INVALID_TYPE);
    // Only object 6 has a 20 by 20 box, so finding it on page 3 shows that skipped nodes leave no
    // gap in the numbers.
    EXPECT_NE(PageSetup(c.output, 3).find("20.000000 20.000000 RC"), std::string::npos);
}

TEST(PageList, PagesOutsideTheDocumentWriteNothing) {
    std::string doc = SimpleDocument({PageDict("/MediaBox [0 0 612 792]")});
    // Numbers 0 and 2 lie just outside the single page on either side. Both return 0 rather than
    // an error, and page 1 still prints after them.
    Conversion c = Convert(doc, {0, 2, 1});
    ASSERT_EQ(c.pageResults.size(), 3u);
    EXPECT_EQ(c.pageResults[0], 0);
    EXPECT_EQ(c.pageResults[1], 0);
    size_t pages = 0;
    // The colon keeps %%Pages: from being counted.
    for (size_t at = 0; (at = c.output.find("%%Page:", at)) != std::string::npos; ++at) ++pages;
    EXPECT_EQ(pages, 1u);
}

TEST(PageList, EmptyTreeHasNoPages) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>").Object(2, "<< /Type /Pages /Kids [] >>");
    b.Trailer("/Root 1 0 R");
    Conversion c = Convert(b.Build());
    EXPECT_EQ(c.pageCount, 0u);
    EXPECT_NE(c.output.find("%%BoundingBox: 0 0 0 0\n%%HiResBoundingBox: 0 0 0 0\n%%Pages: 0\n"),
              std::string::npos);
}

TEST(PageList, TreeCutFromTheTableIsFoundByAScan) {
    // Tables cut short after the catalog (the tree's root missing) and after
    // the root (its pages missing): the pages are still in the file.
    std::string doc = SimpleDocument({PageDict("/MediaBox [0 0 612 792]"), PageDict("/MediaBox [0 0 595 842]")});
    // Puts a table with only the first entries in place of the full one. Nothing before the table
    // moves, so the object offsets and the position of the table itself still hold.
    auto cutAfter = [&](uint32_t kept) {
        std::string cut = doc;
        size_t entries = cut.find("xref\n0 ");
        // entries + 5 is just past "xref" and its line break, so this finds the end of the "0 N"
        // line; the entry for object 0 follows. Entries of a classic table are 20 bytes each.
        size_t first = cut.find('\n', entries + 5) + 1;
        cut.replace(entries, cut.find("trailer") - entries,
                    "xref\n0 " + std::to_string(kept) + "\n" + cut.substr(first, 20 * kept));
        return cut;
    };
    // Entry 0 is no object, so 2 keeps only the catalog and 3 adds the root of the tree.
    for (uint32_t kept : {2u, 3u}) {
        Conversion c = Convert(cutAfter(kept));
        ASSERT_EQ(c.openResult, 0) << kept;
        EXPECT_EQ(c.pageCount, 2u) << kept;
        EXPECT_EQ(c.errorCode, 0) << kept << " " << c.errorMessage;
        EXPECT_NE(PageSetup(c.output, 2).find("595.000000 842.000000 RC"), std::string::npos) << kept;
    }
}

TEST(PageList, PagesOnlyInAnObjectStreamAreFoundByAScan) {
    // The page lies in an object stream that the classic table cannot name:
    // the walk finds nothing until the scan lists the stream's objects.
    const std::string objects = "3 0 ";
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>").Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The stream begins with pairs of object number and offset, here 3 at 0. First is the length
    // of that header, 4, where the page dictionary starts.
    b.Stream(4, "<< /Type /ObjStm /N 1 /First " + std::to_string(objects.size()) + " >>", objects + page);
    b.Trailer("/Root 1 0 R");
    Conversion c = Convert(b.Build());
    ASSERT_EQ(c.openResult, 0);
    EXPECT_EQ(c.pageCount, 1u);
    EXPECT_NE(c.output.find("%%BoundingBox: 0 0 300 400\n"), std::string::npos);
}

TEST(PageOutput, PageShapeAndPlateColor) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /MediaBox [0 0 612 792] >>");
    b.Object(3, PageDict("/SeparationInfo << /DeviceColorant /Cyan >>"));
    b.Object(4, PageDict("/SeparationInfo 6 0 R"));
    b.Object(5, PageDict("/SeparationInfo << /DeviceColorant (Evil\nshowpage) >>"));
    b.Object(6, "<< /DeviceColorant /A#28B >>");
    b.Trailer("/Root 1 0 R");
    Conversion c = Convert(b.Build());
    ASSERT_EQ(c.pageCount, 3u);
    // The order matters: both dictionaries are popped by "end end" before restore, which does not
    // reset the dictionary stack, and showpage follows the restore.
    EXPECT_EQ(PageSetup(c.output, 1),
              "\n%%Page: 1 1\n%%PlateColor: Cyan\n%%BeginPageSetup\nuserdict /VelpraPageSave save put\n"
              "VelpraVars begin PDF begin VelpraVars/InitAll get exec\n%%EndPageSetup\n"
              "0.000000 0.000000 612.000000 792.000000 RC\n"
              "VelpraVars/TermAll get exec end end\nuserdict /VelpraPageSave get restore\nshowpage\n%%PageTrailer\n");
    // #28 in a name stands for an opening parenthesis, so the colorant is A(B and gets a backslash
    // on output.
    EXPECT_NE(PageSetup(c.output, 2).find("%%PlateColor: A\\(B\n"), std::string::npos);
    // A line break in the colorant stays inside the comment line.
    EXPECT_NE(PageSetup(c.output, 3).find("%%PlateColor: Evil\\012showpage\n"), std::string::npos);
}

TEST(DocumentFrame, HeaderWritesAndFailingCallback) {
    std::string doc = SimpleDocument({PageDict("/MediaBox [0 0 612 792]")});
    Conversion c = Convert(doc);
    ASSERT_EQ(c.openResult, 0);
    EXPECT_EQ(c.output.rfind("%!PS-Adobe-3.0\n%%Version: 1 3\n%%Creator: Brontec(R) VELPRA Plug-In 2.0\n", 0), 0u);
    EXPECT_NE(c.output.find("VelpraVars/TermAll get exec end end\n%%EndSetup\n"), std::string::npos);
    const size_t trailer = c.output.rfind("\n%%Trailer\n");
    ASSERT_NE(trailer, std::string::npos);
    EXPECT_EQ(c.output.substr(c.output.size() - 15), " restore\n%%EOF\n");  // the document's own save

    // One write for the comments, eleven for the prolog, one for the set-up.
    std::string path = WriteTempFile(doc);
    ResetCapture();
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    ASSERT_EQ(VELPRA_OneFileBegin(path.c_str(), CaptureCallback, nullptr), 0);
    EXPECT_EQ(Captured().writeSizes.size(), 13u);
    VELJOB_End();

    ResetCapture();
    // The third write is the second one of the prolog. Its value 55 comes back from OneFileBegin
    // unchanged and nothing more is written, while the comments are already out.
    Captured().failOnCall = 3;
    Captured().failValue = 55;
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    EXPECT_EQ(VELPRA_OneFileBegin(path.c_str(), CaptureCallback, nullptr), 55);
    EXPECT_EQ(Captured().writeSizes.size(), 3u);
    EXPECT_EQ(Captured().text.find("currentpacking"), std::string::npos);
    EXPECT_NE(Captured().text.find("%%EndComments\n"), std::string::npos);
    VELPRA_OneFileEnd();
    VELJOB_End();
    std::remove(path.c_str());
}
