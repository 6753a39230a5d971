/*
 * Checks how a print job's option string becomes name and value pairs, sheet sizes, filter
 * settings and finally page runs. ParseJobOptions builds the option list, ReadFilterSettings
 * combines it with a separate copies string, and PagesToWrite applies the settings to a page
 * count. The last two report failure as text, and an empty string means success.
 */
#include "tools/cups/JobOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velpra::cups {
namespace {

// Puts the list into one string in vector order, so a single comparison covers names, values,
// order and number of entries. The brackets keep an empty value visible, as in [y=].
std::string Joined(const std::vector<JobOption>& options) {
    std::string text;
    for (const JobOption& option : options) text += "[" + option.name + "=" + option.value + "]";
    return text;
}

// A bare word becomes true and a "no" prefix is cut off to give false, but "no" alone is an
// ordinary name. Quotes around a value go, while a braced value keeps its braces and inner quotes.
// A repeated name leaves one entry with the first spelling and the last value: "Media=a4
// media=letter" gives [Media=letter].
TEST(JobOptions, ParsesThePrintSystemsSyntax) {
    const struct {
        const char* text;
        const char* options;
    } cases[] = {
        {"", ""},
        {"  media=a4   sides=one-sided ", "[media=a4][sides=one-sided]"},
        {"fit-to-page", "[fit-to-page=true]"},
        {"nofit-to-page NOcollate", "[fit-to-page=false][collate=false]"},
        {"no", "[no=true]"},
        {"job-name='a b' title=\"c 'd'\"", "[job-name=a b][title=c 'd']"},
        {"x=a\\ b\\\\c y=", "[x=a b\\c][y=]"},
        {"col={a=1 b=\"x y\"} z=2", "[col={a=1 b=\"x y\"}][z=2]"},
        {"Media=a4 media=letter", "[Media=letter]"},
        {"open='unterminated value", "[open=unterminated value]"},
        {"=orphan k=v", "[k=v]"},
        {"trailing\\", "[trailing\\=true]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Joined(ParseJobOptions(c.text)), c.options) << c.text;
    }
    const std::vector<JobOption> options = ParseJobOptions("PageSize=A4");
    // The lookup ignores case and returns null for an absent name, so this must hold before the
    // next line dereferences the result.
    ASSERT_NE(FindOption(options, "pagesize"), nullptr);
    EXPECT_EQ(*FindOption(options, "pagesize"), "A4");
    EXPECT_EQ(FindOption(options, "media"), nullptr);
}

// Sizes are in points, 72 to the inch: 8.5in gives 612, and 210mm gives 210 / 25.4 * 72 = 595.28.
// The plain name A4 gives the whole number 595 instead.
TEST(JobOptions, NamesSheetSizes) {
    const struct {
        const char* media;
        float width, height;  // 0 by 0: no size
    } cases[] = {
        {"letter", 612, 792},
        {"Legal", 612, 1008},
        {"A4", 595, 842},
        {"a3", 842, 1191},
        {"A4.Borderless", 595, 842},
        {"Custom.200x50", 200, 50},
        {"custom.8.5x11in", 612, 792},
        {"Custom.210x297mm", 595.28f, 841.89f},
        {"Custom.10x20cm", 283.46f, 566.93f},
        {"iso_a4_210x297mm", 595.28f, 841.89f},
        {"na_letter_8.5x11in", 612, 792},
        {"tray1", 0, 0},
        {"photographic_glossy", 0, 0},
        {"Custom.0x100", 0, 0},
        {"Custom.100000x100", 0, 0},
        {"Custom.12x", 0, 0},
        {"Custom.1.2.3x4", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        const auto size = SheetSizeOf(c.media);
        // A zero width marks a row that must yield no size; skipping ahead keeps the checks below
        // from reading an empty optional.
        if (c.width == 0) {
            EXPECT_FALSE(size) << c.media;
            continue;
        }
        ASSERT_TRUE(size) << c.media;
        EXPECT_NEAR(size->first, c.width, 0.01) << c.media;
        EXPECT_NEAR(size->second, c.height, 0.01) << c.media;
    }
}

// A width of 0 means no sheet size was requested. PageSize wins over media even when media comes
// later, a media list takes its size from whichever entry names one, and an empty copies string
// counts as one copy.
TEST(JobOptions, ReadsSettings) {
    const struct {
        const char* options;
        const char* copies;
        float width;
        bool shrink, expand, duplex, tumble;
        uint32_t copiesRead;
    } cases[] = {
        {"", "1", 0, true, false, false, false, 1},
        {"media=a4 fit-to-page", "1", 595, true, true, false, false, 1},
        {"media=tray2,letter,plain nofit-to-page", "3", 612, true, false, false, false, 3},
        {"PageSize=A3 media=letter", "", 842, true, false, false, false, 1},
        {"print-scaling=none media=a4", "1", 595, false, false, false, false, 1},
        {"print-scaling=fit", "1", 0, true, true, false, false, 1},
        {"sides=two-sided-long-edge", "1", 0, true, false, true, false, 1},
        {"sides=two-sided-short-edge", "1", 0, true, false, true, true, 1},
        {"Duplex=DuplexNoTumble", "1", 0, true, false, true, false, 1},
        {"Duplex=DuplexTumble", "1", 0, true, false, true, true, 1},
        {"Duplex=None sides=one-sided", "1", 0, true, false, false, false, 1},
    };
    for (const auto& c : cases) {
        FilterSettings settings;
        ASSERT_EQ(ReadFilterSettings(ParseJobOptions(c.options), c.copies, settings), "") << c.options;
        const MediaOptions& media = settings.media;
        EXPECT_TRUE(media.request) << c.options;
        EXPECT_EQ(media.width, c.width) << c.options;
        EXPECT_EQ(media.shrink, c.shrink) << c.options;
        EXPECT_EQ(media.expand, c.expand) << c.options;
        EXPECT_EQ(media.duplex, c.duplex) << c.options;
        EXPECT_EQ(media.tumble, c.tumble) << c.options;
        EXPECT_EQ(settings.copies, c.copiesRead) << c.options;
    }
    // The first entry spells out std::pair so that the plain braces after it convert to the same
    // type.
    for (auto [options, copies] : {std::pair{"page-ranges=3-2", "1"}, {"page-ranges=0", "1"},
                                   {"page-ranges=1,,2", "1"}, {"page-ranges=x", "1"}, {"page-ranges=", "1"},
                                   {"", "0"}, {"", "10000"}, {"", "two"}}) {
        FilterSettings settings;
        EXPECT_NE(ReadFilterSettings(ParseJobOptions(options), copies, settings), "") << options << " " << copies;
    }
}

// Ranges are sorted, merged and cut to the document: "-2,2-3" becomes 1 to 3, and "4-9" of five
// pages becomes 4 to 5. Two copies repeat the whole sequence instead of doubling each page.
TEST(JobOptions, ChoosesPagesInDocumentOrderOncePerCopy) {
    const struct {
        const char* options;
        const char* copies;
        uint32_t pageCount;
        std::vector<std::pair<uint32_t, uint32_t>> runs;
    } cases[] = {
        {"", "1", 5, {{1, 5}}},
        {"page-ranges=2-3", "1", 5, {{2, 3}}},
        {"page-ranges=4-,1", "1", 6, {{1, 1}, {4, 6}}},
        {"page-ranges=-2,2-3", "1", 5, {{1, 3}}},
        {"page-ranges=4-9", "1", 5, {{4, 5}}},
        {"page-ranges=2-3", "2", 5, {{2, 3}, {2, 3}}},
        {"page-set=odd", "1", 5, {{1, 1}, {3, 3}, {5, 5}}},
        {"page-set=even page-ranges=1-4", "1", 5, {{2, 2}, {4, 4}}},
        {"page-ranges=4294967295", "1", 3, {}},
        {"page-ranges=7-9", "1", 5, {}},
        {"page-set=even", "1", 1, {}},
    };
    for (const auto& c : cases) {
        FilterSettings settings;
        // Ranges past the end, such as 7-9, still succeed here, because the page count first comes
        // into play in PagesToWrite.
        ASSERT_EQ(ReadFilterSettings(ParseJobOptions(c.options), c.copies, settings), "") << c.options;
        std::string error;
        const std::vector<PageRun> runs = PagesToWrite(settings, c.pageCount, error);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const PageRun& run : runs) got.emplace_back(run.first, run.last);
        EXPECT_EQ(got, c.runs) << c.options;
        // Choosing no page at all is an error with a message; any other choice must leave the
        // message empty.
        EXPECT_EQ(error.empty(), !c.runs.empty()) << c.options;
    }
}

}  // namespace
}  // namespace velpra::cups
