// The procedure sets as the library embeds them: the sources' comment and
// blank lines are left out, DSC comments stay, no line is longer than a
// printer must accept.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/ModuleResources.h"

namespace velpra {
namespace {

TEST(EmbeddedProlog, HoldsNoCommentOrBlankLinesAndNoLongLines) {
    ASSERT_GT(kPrologResourceCount, 0u);
    for (unsigned i = 0; i < kPrologResourceCount; ++i) {
        const EmbeddedResource& resource = kPrologResources[i];
        SCOPED_TRACE(resource.id);
        const std::string_view text(reinterpret_cast<const char*>(resource.bytes), resource.size);
        size_t begins = 0;
        size_t ends = 0;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find("\r\n", start);
            ASSERT_NE(end, std::string_view::npos) << "every line ends with CR LF";
            const std::string_view line = text.substr(start, end - start);
            const size_t first = line.find_first_not_of(" \t");
            EXPECT_NE(first, std::string_view::npos) << "blank line at byte " << start;
            if (first != std::string_view::npos && line[first] == '%') {
                EXPECT_TRUE(line.substr(first).starts_with("%%")) << line;
            }
            EXPECT_LE(line.size(), 255u) << line;
            begins += line.starts_with("%%BeginResource: ") ? 1 : 0;
            ends += line == "%%EndResource" ? 1 : 0;
            start = end + 2;
        }
        EXPECT_EQ(begins, ends);
    }
}

}  // namespace
}  // namespace velpra
