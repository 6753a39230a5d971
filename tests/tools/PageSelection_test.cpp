/*
 * Checks page choices made from a list or from a first and last page. Parse looks only at the
 * text, so FitsDocument has to compare the result with the document separately, while FromSpan
 * takes the page count and applies it at once. Failure gives an empty result and an error text.
 */
#include "tools/cli/PageSelection.h"

#include <gtest/gtest.h>

#include <vector>

namespace velpra::cli {
namespace {

// Expands the selection in visiting order; returning true asks for the next page. It stores each
// page, so it suits short selections only.
std::vector<uint32_t> Pages(const PageSelection& selection) {
    std::vector<uint32_t> pages;
    selection.ForEachPage([&](uint32_t page) {
        pages.push_back(page);
        return true;
    });
    return pages;
}

// Nothing is sorted or merged: "5-3" runs backwards, and "3,1-2,3" counts four pages because 3 is
// there twice.
TEST(PageSelection, ParsesListsInTheirOrderWithRepeats) {
    const struct {
        const char* text;
        std::vector<uint32_t> pages;
    } cases[] = {
        {"3,1-2,3", {3, 1, 2, 3}},
        {"7", {7}},
        {"5-3", {5, 4, 3}},
        {"2-2,2", {2, 2}},
        {"4294967295", {4294967295u}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto selection = PageSelection::Parse(c.text, error);
        ASSERT_TRUE(selection) << c.text << ": " << error;
        EXPECT_EQ(Pages(*selection), c.pages) << c.text;
        EXPECT_EQ(selection->PageCount(), c.pages.size()) << c.text;
    }
}

// 4294967296 is one more than uint32_t holds and must be refused, not wrapped to 0.
TEST(PageSelection, RejectsMalformedLists) {
    for (const char* text : {"", ",", "1,", ",1", "0", "1-0", "a", "1-", "-2", "1--2", "1 2",
                             "+1", "4294967296", "1-2-3", "1,,2"}) {
        std::string error;
        EXPECT_FALSE(PageSelection::Parse(text, error)) << "'" << text << "'";
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(PageSelection, ChecksNumbersAgainstTheDocument) {
    std::string error;
    const auto selection = PageSelection::Parse("2,1-3", error);
    ASSERT_TRUE(selection);
    EXPECT_TRUE(selection->FitsDocument(3, error));
    EXPECT_FALSE(selection->FitsDocument(2, error));
    // The message has to name the page that is missing from the document.
    EXPECT_NE(error.find("page 3"), std::string::npos) << error;
    EXPECT_FALSE(selection->FitsDocument(0, error));
}

// A first or last page of 0 acts as if not given, and a last page past the end is cut to the
// count. A first page past the end is refused, except that a document without pages accepts even 5
// to 9 and selects nothing.
TEST(PageSelection, SpanIsClampedLikePdftops) {
    const struct {
        std::optional<uint32_t> first, last;
        uint32_t count;
        std::vector<uint32_t> pages;
    } cases[] = {
        {{}, {}, 3, {1, 2, 3}},
        {0, 0, 3, {1, 2, 3}},
        {2, {}, 3, {2, 3}},
        {{}, 9, 3, {1, 2, 3}},
        {2, 2, 3, {2}},
        {{}, {}, 0, {}},
        {5, 9, 0, {}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto selection = PageSelection::FromSpan(c.first, c.last, c.count, error);
        ASSERT_TRUE(selection) << error;
        EXPECT_EQ(Pages(*selection), c.pages);
    }
    std::string error;
    EXPECT_FALSE(PageSelection::FromSpan(4, {}, 3, error));
    EXPECT_FALSE(PageSelection::FromSpan(3, 2, 3, error));
    EXPECT_FALSE(error.empty());
}

TEST(PageSelection, VisitingStopsWhenAsked) {
    std::string error;
    const auto selection = PageSelection::Parse("1-4294967295", error);
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->PageCount(), 4294967295u);
    uint32_t seen = 0;
    // The third call returns false, which ends the visit and becomes the result, so the four
    // billion pages are never walked.
    EXPECT_FALSE(selection->ForEachPage([&](uint32_t) { return ++seen < 3; }));
    EXPECT_EQ(seen, 3u);
}

} // namespace
} // namespace velpra::cli
