#pragma once
// Options of the velpra tool, read from the command line.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <utility>

#include "tools/cli/PageSelection.h"

namespace velpra::cli {

// The resolutions --flatten-dpi takes.
inline constexpr uint32_t kMinFlattenDpi = 9;
inline constexpr uint32_t kMaxFlattenDpi = 2400;

struct Options {
    std::string input;  // "-" for standard input
    std::string output; // "-" for standard output; derived from input when not given
    std::optional<uint32_t> firstPage;
    std::optional<uint32_t> lastPage;
    std::optional<PageSelection> pages;
    std::optional<std::string> password;
    std::optional<std::string> passwordFile;
    std::optional<std::string> codecDirectory; // with the trailing separator
    bool flatten = true;        // --no-flatten turns it off
    uint32_t flattenDpi = 300;  // --flatten-dpi
    // The sheet asked for: nothing for each page's own size ("--paper match"),
    // else width and height in points.
    std::optional<std::pair<float, float>> paper;
    bool noShrink = false;
    bool expand = false;
    bool noCenter = false;
    bool duplex = false;
    bool eps = false;  // one page as Encapsulated PostScript
    uint32_t languageLevel = 3;  // --level2 or --level3
    bool quiet = false;
    bool strict = false;      // damaged content fails its page instead of being skipped
    bool stopOnError = false; // the first failed page ends the job
    bool showHelp = false;
    bool showVersion = false;
};

struct ParsedCommandLine {
    std::optional<Options> options; // nothing when error is set
    std::string error;
};

// Reads the arguments after the program name. The text of a --password value
// is wiped from args once copied, so it no longer shows in process listings.
ParsedCommandLine ParseCommandLine(std::span<char*> args);

// "doc.pdf" -> "doc.ps" (also for ".PDF"), anything else gets ".ps" appended;
// standard input writes to standard output.
std::string DefaultOutputPath(const std::string& input);

// The sheet "--paper" names: nothing for "match", else its size in points;
// false when the text names no sheet.
bool ParsePaper(std::string_view text, std::optional<std::pair<float, float>>& size);

// The usage text printed by --help.
std::string HelpText();

} // namespace velpra::cli
