// The procedure sets as the library writes them: the sources' comment and
// blank lines are left out, DSC comments stay, no line is longer than a
// printer must accept.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/ModuleResources.h"
#include "ps/PrologText.h"

namespace velpra {
namespace {

// One input holds each case: comment lines that go whether indented or bare, blank lines with or
// without spaces, and percent signs that stay because two of them or "%!" open the line, or
// because they follow other text.
TEST(EmbeddedProlog, CommentAndBlankLinesGoAndDscCommentsStay) {
    const std::string source = "% a comment\r\n  \t% indented\r\n%\r\n\r\n  \r\n%%BeginResource: x\r\n"
                               "%!PS\r\n/a 1 def % trailing comment stays\r\n(%) pop\r\n%%EndResource\r\n";
    EXPECT_EQ(WithoutCommentLines({reinterpret_cast<const uint8_t*>(source.data()), source.size()}),
              "%%BeginResource: x\r\n%!PS\r\n/a 1 def % trailing comment stays\r\n(%) pop\r\n%%EndResource\r\n");
}

TEST(EmbeddedProlog, HoldsNoCommentOrBlankLinesAndNoLongLines) {
    // With an empty table the loop below would run no checks and the test would still pass.
    ASSERT_GT(kPrologResourceCount, 0u);
    for (unsigned i = 0; i < kPrologResourceCount; ++i) {
        const EmbeddedResource& resource = kPrologResources[i];
        SCOPED_TRACE(resource.id);
        const std::string written = PrologSetText(resource.id);
        ASSERT_FALSE(written.empty());
        const std::string_view text(written);
        size_t begins = 0;
        size_t ends = 0;
        size_t start = 0;
        // The walk takes one line at a time and needs CR LF after the last one too, so start ends
        // exactly at text.size().
        while (start < text.size()) {
            const size_t end = text.find("\r\n", start);
            ASSERT_NE(end, std::string_view::npos) << "every line ends with CR LF";
            const std::string_view line = text.substr(start, end - start);
            // Indentation is skipped first, so a comment behind blanks is caught as well.
            const size_t first = line.find_first_not_of(" \t");
            EXPECT_NE(first, std::string_view::npos) << "blank line at byte " << start;
            if (first != std::string_view::npos && line[first] == '%') {
                EXPECT_TRUE(line.substr(first).starts_with("%%")) << line;
            }
            // The length leaves out the CR LF.
            EXPECT_LE(line.size(), 255u) << line;
            begins += line.starts_with("%%BeginResource: ") ? 1 : 0;
            ends += line == "%%EndResource" ? 1 : 0;
            start = end + 2;
        }
        // Equal counts show that stripping kept both ends of each resource's DSC bracket.
        EXPECT_EQ(begins, ends);
    }
}

}  // namespace
}  // namespace velpra
