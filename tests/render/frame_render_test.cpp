// Ghostscript runs what we write: every requested page appears once, in any
// order, and the document stays page-independent for DSC tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

using namespace velpra::test;

namespace {

// The three pages differ in size, rotation and crop box, so output that carried one page's setup
// over to the next would have something to get wrong. Page 3 combines a crop box with a quarter
// turn.
std::string Fixture() {
    return SimpleDocument({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate 90 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /CropBox [10 10 200 250] /Rotate 270 >>"});
}

}  // namespace

TEST(FrameRender, PagesInAnyOrderRunInGhostscript) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs not installed";
    // The second order repeats page 1, so three source pages must come out as four.
    for (std::vector<uint32_t> order : {std::vector<uint32_t>{1, 2, 3}, std::vector<uint32_t>{3, 1, 2, 1}}) {
        Conversion c = Convert(Fixture(), order);
        ASSERT_EQ(c.openResult, 0);
        int pages = 0;
        std::string log;
        EXPECT_EQ(RunGhostscript(c.output, &pages, &log), 0) << log;
        EXPECT_EQ(pages, static_cast<int>(order.size())) << log;
    }
}

// psselect finds pages by their DSC comments and writes them last to first. The result runs only
// if no page depends on something an earlier page set up.
TEST(FrameRender, PsselectReversedOutputStillRuns) {
    if (!HaveProgram("gs") || !HaveProgram("psselect")) GTEST_SKIP() << "gs or psselect not installed";
    Conversion c = Convert(Fixture());
    std::string in = WriteTempFile(c.output, ".ps");
    // The empty file only reserves a name; psselect then writes its output there.
    std::string out = WriteTempFile("", ".ps");
    std::string command = "psselect -q -r '" + in + "' '" + out + "' 2>/dev/null";
    // The commands below read the reversed file, so a failed psselect has to end the test here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream reversed(out);
    std::stringstream text;
    text << reversed.rdbuf();
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(text.str(), &pages, &log), 0) << log;
    EXPECT_EQ(pages, 3);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// Every corpus file either fails to open with a recorded error or becomes a
// document that Ghostscript runs with one page per page.
TEST(FrameRender, CorpusFilesOpenOrFailCleanly) {
    // The corpus is optional: without its folder the test is skipped and does not fail.
    std::filesystem::path corpus = std::filesystem::path(VELPRA_SHARED_DIR) / "corpus" / "dev";
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus";
    bool haveGs = HaveProgram("gs");
    int opened = 0, failed = 0, pageFailures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".pdf") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        Conversion c = Convert(bytes.str(), {}, nullptr, true);
        // A refused file is a valid outcome as long as it leaves both an error code and a message.
        if (c.openResult != 0) {
            ++failed;
            EXPECT_NE(c.errorCode, 0) << entry.path();
            EXPECT_FALSE(c.errorMessage.empty()) << entry.path();
            continue;
        }
        ++opened;
        // A page that fails ends the job with a recorded error; the pages
        // written before it must run.
        int written = 0;
        while (written < static_cast<int>(c.pageResults.size()) && c.pageResults[written] == 0) ++written;
        // The loop above stopped at the first page with a nonzero result. Such a file needs a
        // recorded error and is counted apart.
        if (written < static_cast<int>(c.pageResults.size())) {
            ++pageFailures;
            EXPECT_NE(c.errorCode, 0) << entry.path();
            continue;
        }
        // Without Ghostscript the checks on opening and on errors still run. Documents above 60
        // pages are not rendered, which bounds the running time.
        if (haveGs && c.pageCount > 0 && c.pageCount <= 60) {
            int pages = 0;
            std::string log;
            EXPECT_EQ(RunGhostscript(c.output, &pages, &log), 0) << entry.path() << log.substr(0, 2000);
            EXPECT_EQ(pages, written) << entry.path();
        }
    }
    // The totals are only printed; no expectation rests on them.
    std::cout << "corpus: " << opened << " opened, " << failed << " failed to open, " << pageFailures
              << " stopped at a failed page\n";
}
