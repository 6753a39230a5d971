/*
 * Checks the command-line parser by its results: a successful parse carries options, a failed one
 * carries an error text, and the tests confirm which before reading further. Arguments supplies
 * the writable character pointers that the parser takes, without a program name in front. Most
 * tests use the free Parse, which drops the arguments at once; the password test keeps its
 * Arguments, because it looks at what the parser did to them.
 */
#include "tools/cli/CommandLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace velpra::cli {
namespace {

// Owns writable copies of the arguments, as main's argv would be.
struct Arguments {
    explicit Arguments(std::vector<std::string> args) : text(std::move(args)) {
        for (std::string& arg : text) {
            // The pointers lead into the strings of text, so text must not grow or be reassigned
            // afterwards, and a copied Arguments would still point into the original.
            pointers.push_back(arg.data());
        }
    }
    ParsedCommandLine Parse() { return ParseCommandLine(std::span<char*>(pointers)); }
    std::vector<std::string> text;
    std::vector<char*> pointers;
};

// The temporary arguments die on return, so the parsed result must own its strings.
ParsedCommandLine Parse(std::vector<std::string> args) { return Arguments(std::move(args)).Parse(); }

TEST(CommandLine, NamesTheOutputAfterTheInput) {
    EXPECT_EQ(DefaultOutputPath("doc.pdf"), "doc.ps");
    EXPECT_EQ(DefaultOutputPath("dir/Doc.PDF"), "dir/Doc.ps");
    EXPECT_EQ(DefaultOutputPath("notes"), "notes.ps");
    // The endings .pdf and .PDF are replaced, but mixed case is not recognised and gets .ps added.
    // A name that is nothing but the ending is also kept whole, and "-" stays as it is.
    EXPECT_EQ(DefaultOutputPath("a.Pdf"), "a.Pdf.ps");
    EXPECT_EQ(DefaultOutputPath(".pdf"), ".pdf.ps");
    EXPECT_EQ(DefaultOutputPath("-"), "-");

    auto parsed = Parse({"in.pdf"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->input, "in.pdf");
    EXPECT_EQ(parsed.options->output, "in.ps");
    parsed = Parse({"-", "-"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->input, "-");
    EXPECT_EQ(parsed.options->output, "-");
}

TEST(CommandLine, ReadsEveryOption) {
    // Options may stand between the file names: the first plain argument is the input and the
    // second the output. Values are accepted both as the next argument and after an equals sign.
    auto parsed = Parse({"-q", "-f", "2", "in.pdf", "-l", "5", "out.ps", "--codec-dir", "/opt/x",
                         "--password-file=pw.txt"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options& o = *parsed.options;
    EXPECT_TRUE(o.quiet);
    EXPECT_FALSE(o.strict);
    EXPECT_FALSE(o.stopOnError);
    EXPECT_EQ(o.firstPage, 2u);
    EXPECT_EQ(o.lastPage, 5u);
    EXPECT_EQ(o.output, "out.ps");
    // A missing trailing separator is added; the later case with "/lib/velpra/" shows that an
    // existing one is not doubled.
    EXPECT_EQ(o.codecDirectory, "/opt/x/");
    EXPECT_EQ(o.passwordFile, "pw.txt");
    // Neither flattening option was given, so these two are the defaults.
    EXPECT_TRUE(o.flatten);
    EXPECT_EQ(o.flattenDpi, 300u);

    parsed = Parse({"--flatten-dpi", "150", "--no-flatten", "in.pdf"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_FALSE(parsed.options->flatten);
    EXPECT_EQ(parsed.options->flattenDpi, 150u);

    // Repeated pages count each time: 3, then 1 and 2, then 3 again make four. After "--" a
    // leading dash no longer marks an option, so -odd.pdf is the input.
    parsed = Parse({"--pages", "3,1-2,3", "--codec-dir=/lib/velpra/", "--", "-odd.pdf"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    ASSERT_TRUE(parsed.options->pages);
    EXPECT_EQ(parsed.options->pages->PageCount(), 4u);
    EXPECT_EQ(parsed.options->codecDirectory, "/lib/velpra/");
    EXPECT_EQ(parsed.options->input, "-odd.pdf");

    parsed = Parse({"--strict", "--stop-on-error", "in.pdf"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_TRUE(parsed.options->strict);
    EXPECT_TRUE(parsed.options->stopOnError);

    for (const char* flag : {"--help", "-h", "-help"}) {
        // Help needs no input file, although an empty command line is rejected elsewhere.
        parsed = Parse({flag});
        ASSERT_TRUE(parsed.options) << flag;
        EXPECT_TRUE(parsed.options->showHelp);
    }
    parsed = Parse({"--version"});
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->showVersion);
}

TEST(CommandLine, ReadsPaperSizes) {
    using Size = std::optional<std::pair<float, float>>;
    // "match" leaves the paper size unset, the same state as giving no option. Other sizes are
    // width and height in points, and fractions are allowed.
    const std::pair<const char*, Size> good[] = {
        {"match", std::nullopt}, {"letter", std::pair(612.f, 792.f)}, {"legal", std::pair(612.f, 1008.f)},
        {"a4", std::pair(595.f, 842.f)}, {"a3", std::pair(842.f, 1191.f)}, {"200x50.5", std::pair(200.f, 50.5f)}};
    for (const auto& [text, size] : good) {
        auto parsed = Parse({"--paper", text, "--noshrink", "--expand", "--nocenter", "--duplex", "in.pdf"});
        ASSERT_TRUE(parsed.options) << text << ": " << parsed.error;
        EXPECT_EQ(parsed.options->paper, size) << text;
        EXPECT_TRUE(parsed.options->noShrink && parsed.options->expand && parsed.options->noCenter &&
                    parsed.options->duplex);
    }
    // Names are case-sensitive, so A4 fails where a4 passes. A custom size needs exactly two
    // usable numbers; zero, negative, very large and nan values are refused.
    for (const char* bad : {"A4", "x", "0x10", "10x", "10x20x30", "-5x10", "10x99999", "nanxnan", ""}) {
        auto parsed = Parse({"--paper", bad, "in.pdf"});
        EXPECT_FALSE(parsed.options) << bad;
        // The message has to name the option, so that the user can tell which value was wrong.
        EXPECT_NE(parsed.error.find("--paper"), std::string::npos) << bad;
    }
    auto defaults = Parse({"in.pdf"});
    ASSERT_TRUE(defaults.options);
    EXPECT_FALSE(defaults.options->paper || defaults.options->noShrink || defaults.options->duplex);
}

TEST(CommandLine, RejectsBadUse) {
    // Besides malformed values, this covers combinations that exclude each other: --pages with -f,
    // and two sources for the password. Plain switches must refuse an attached value, even a
    // harmless one such as --quiet=yes.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.pdf", "b.ps", "c.ps"},
        {"-x", "a.pdf"},
        {"-f"},
        {"-f", "two", "a.pdf"},
        {"-l", "-1", "a.pdf"},
        {"--pages", "1,x", "a.pdf"},
        {"--pages", "2", "-f", "1", "a.pdf"},
        {"--password", "a", "--password-file", "f", "a.pdf"},
        {"--codec-dir", "", "a.pdf"},
        {"--quiet=yes", "a.pdf"},
        {"--strict=no", "a.pdf"},
        {"--password"},
        {"--flatten-dpi", "8", "a.pdf"},
        {"--flatten-dpi", "2401", "a.pdf"},
        {"--flatten-dpi", "high", "a.pdf"},
        {"--no-flatten=1", "a.pdf"},
    };
    for (const auto& args : cases) {
        const auto parsed = Parse(args);
        // The first case has no arguments, so args[0] can't be used as its label.
        EXPECT_FALSE(parsed.options) << (args.empty() ? "(none)" : args[0]);
        EXPECT_FALSE(parsed.error.empty());
    }
}

TEST(CommandLine, WipesThePasswordFromTheArguments) {
    Arguments args({"--password", "secret", "--password=other", "in.pdf"});
    const auto parsed = args.Parse();
    ASSERT_TRUE(parsed.options) << parsed.error;
    // When the option is repeated, the last value wins, but both copies must be wiped from the
    // arguments.
    EXPECT_EQ(parsed.options->password, "other");
    // The length is measured through the pointer, because the std::string still reports its old
    // size after its characters are overwritten.
    EXPECT_EQ(std::strlen(args.pointers[1]), 0u);
    // In the attached form the option name stays readable and the part after the equals sign is
    // gone.
    EXPECT_EQ(std::string(args.pointers[2]), "--password=");
}

TEST(CommandLine, HelpListsTheExitStatuses) {
    const std::string help = HelpText();
    // The spaces around the digits make them match the column of exit statuses, not a digit
    // elsewhere in the help.
    for (const char* text : {"-f N", "-l N", "--pages", "--password-file", "VELPRA_PASSWORD",
                             "--codec-dir", "--strict", "--stop-on-error", "--flatten-dpi", "--no-flatten", "  1  ", "  2  ", "  3  ", "  4  "}) {
        EXPECT_NE(help.find(text), std::string::npos) << text;
    }
}

} // namespace
} // namespace velpra::cli
