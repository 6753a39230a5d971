/*
 * Turns the argument array into an Options value or a single error message, and holds the help
 * text that describes the same options. ParseCommandLine walks the arguments once, collecting file
 * names and setting fields, and gives up at the first bad option. Checks that involve several
 * options wait until the walk is over, so the order of the arguments does not matter to them.
 * ParsePaper and DefaultOutputPath do the text work for the sheet size and the output name. The
 * argument array must be writable, because a password is wiped in place.
 */
#include "tools/cli/CommandLine.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "tools/cli/Platform.h"

namespace velpra::cli {
namespace {

// Splits "--name=value" into name and value; value stays empty otherwise.
bool SplitInlineValue(std::string_view arg, std::string_view& name, std::string_view& value) {
    // The first "=" splits, so "--password=a=b" gives the value "a=b". Options with a single dash
    // are not split: "-f=3" stays whole and ends up as an unknown option.
    const size_t equals = arg.find('=');
    if (arg.substr(0, 2) != "--" || equals == std::string_view::npos) {
        name = arg;
        return false;
    }
    name = arg.substr(0, equals);
    value = arg.substr(equals + 1);
    return true;
}

} // namespace

ParsedCommandLine ParseCommandLine(std::span<char*> args) {
    ParsedCommandLine result;
    Options options;
    std::vector<std::string> positional;
    bool optionsEnded = false;

    // Dropping the options along with setting the message keeps the rule that a result with an
    // error carries no options, even when fields were already filled in.
    auto fail = [&result](std::string message) {
        result.error = std::move(message);
        result.options.reset();
        return result;
    };

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" is a file name (standard input or output), and so is an empty argument;
        // testing for empty first also keeps arg[0] within the text. After "--" everything is a
        // file name, so "-- -x.pdf" names the file "-x.pdf".
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name;
        std::string_view inlineValue;
        const bool hasInlineValue = SplitInlineValue(arg, name, inlineValue);
        // Points at the value's own bytes inside args once takeValue has run. It serves twice:
        // --password wipes through it, and the check at the end of the loop reads null as "this
        // option took no value".
        char* valueStorage = nullptr;
        // Fetches the option's value from "--name=value" or the next argument.
        auto takeValue = [&]() -> std::optional<std::string_view> {
            if (hasInlineValue) {
                // The value starts one past the "=": for "--paper=a4" the name has 7 characters
                // and the value begins at offset 8.
                valueStorage = args[i] + (name.size() + 1);
                return inlineValue;
            }
            // Only the end of the arguments counts as a missing value. A next argument that starts
            // with a dash is still taken, so "--password -x" sets the password "-x".
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            // Advancing the loop's own index keeps the value from being read again as an option or
            // a file name.
            valueStorage = args[++i];
            return std::string_view(valueStorage);
        };
        auto missing = [&]() { return fail("option " + std::string(name) + " needs a value"); };

        if (name == "-h" || name == "--help" || name == "-help") {
            options.showHelp = true;
        } else if (name == "-v" || name == "--version") {
            options.showVersion = true;
        } else if (name == "-q" || name == "--quiet") {
            options.quiet = true;
        } else if (name == "--strict") {
            options.strict = true;
        } else if (name == "--stop-on-error") {
            options.stopOnError = true;
        } else if (name == "--paper") {
            const auto value = takeValue();
            if (!value) {
                return missing();
            }
            if (!ParsePaper(*value, options.paper)) {
                return fail("option --paper: '" + std::string(*value) +
                            "' is not match, letter, legal, a4, a3 or WIDTHxHEIGHT in points");
            }
        } else if (name == "--noshrink") {
            options.noShrink = true;
        } else if (name == "--expand") {
            options.expand = true;
        } else if (name == "--nocenter") {
            options.noCenter = true;
        } else if (name == "--duplex") {
            options.duplex = true;
        } else if (name == "--eps") {
            options.eps = true;
        } else if (name == "--level2") {
            // Both level options write the same field, so the last one given wins.
            options.languageLevel = 2;
        } else if (name == "--level3") {
            options.languageLevel = 3;
        } else if (name == "-f" || name == "-l" || name == "--first" || name == "--last") {
            const auto value = takeValue();
            if (!value) {
                return missing();
            }
            const auto number = ParsePageNumber(*value);
            if (!number) {
                return fail("option " + std::string(name) + ": '" + std::string(*value) +
                            "' is not a page number");
            }
            const bool first = name == "-f" || name == "--first";
            (first ? options.firstPage : options.lastPage) = *number;
        } else if (name == "--no-flatten") {
            options.flatten = false;
        } else if (name == "--flatten-dpi") {
            const auto value = takeValue();
            if (!value) {
                return missing();
            }
            // The page number parser is reused for the digits, then both limits are checked as
            // inclusive: 9 and 2400 pass, 8 and 2401 do not.
            const auto number = ParsePageNumber(*value);
            if (!number || *number < kMinFlattenDpi || *number > kMaxFlattenDpi) {
                return fail("option --flatten-dpi: '" + std::string(*value) + "' is not a resolution from " +
                            std::to_string(kMinFlattenDpi) + " to " + std::to_string(kMaxFlattenDpi));
            }
            options.flattenDpi = *number;
        } else if (name == "--pages") {
            const auto value = takeValue();
            if (!value) {
                return missing();
            }
            std::string error;
            // Only the form of the list is settled here. Whether its pages exist is decided when
            // the document is open and its page count is known.
            options.pages = PageSelection::Parse(*value, error);
            if (!options.pages) {
                return fail("option --pages: " + error);
            }
        } else if (name == "--password") {
            const auto value = takeValue();
            if (!value) {
                return missing();
            }
            // The copy must come before the wipe, since value views the very bytes that
            // ScrubMemory overwrites. In both forms the value runs to the end of its argument, so
            // strlen covers it fully, and value must not be read afterwards.
            options.password = std::string(*value);
            ScrubMemory(valueStorage, std::strlen(valueStorage));
        } else if (name == "--password-file") {
            const auto value = takeValue();
            if (!value) {
                return missing();
            }
            options.passwordFile = std::string(*value);
        } else if (name == "--codec-dir") {
            const auto value = takeValue();
            if (!value) {
                return missing();
            }
            // Tested before back() is called below, which is undefined on an empty string.
            if (value->empty()) {
                return fail("option --codec-dir: empty folder name");
            }
            std::string directory(*value);
            // Keeps the field's rule of a trailing separator: a folder given without one gets it,
            // a folder that has one is left alone.
            if (directory.back() != kPathSeparator) {
                directory += kPathSeparator;
            }
            options.codecDirectory = std::move(directory);
        } else {
            return fail("unknown option " + std::string(arg));
        }
        // Catches a value given to a plain switch, such as "--quiet=1": the branch matched and set
        // its field, but takeValue never ran. The failure discards the field with the rest of the
        // options.
        if (hasInlineValue && valueStorage == nullptr) {
            return fail("option " + std::string(name) + " takes no value");
        }
    }

    // Help and version need no file names, so they return before the checks below, with input and
    // output left empty. An unknown option elsewhere on the line still fails, because the whole
    // walk comes first.
    if (options.showHelp || options.showVersion) {
        result.options = std::move(options);
        return result;
    }
    if (positional.empty()) {
        return fail("no input file given");
    }
    if (positional.size() > 2) {
        return fail("too many file names (expected input.pdf [output.ps])");
    }
    // A list and a span are two ways to choose the pages, and neither is given precedence over the
    // other.
    if (options.pages && (options.firstPage || options.lastPage)) {
        return fail("--pages cannot be combined with -f or -l");
    }
    if (options.password && options.passwordFile) {
        return fail("--password and --password-file cannot be combined");
    }
    options.input = positional[0];
    // With one file name the output is derived from it, so "a.pdf" alone writes "a.ps" and "-"
    // alone writes standard output.
    options.output = positional.size() == 2 ? positional[1] : DefaultOutputPath(options.input);
    result.options = std::move(options);
    return result;
}

// Tries "match", then the named sheets, then WIDTHxHEIGHT, and writes size only when it returns
// true. Names are compared exactly: "A4" matches no sheet, holds no "x" and is refused.
bool ParsePaper(std::string_view text, std::optional<std::pair<float, float>>& size) {
    static constexpr struct {
        std::string_view name;
        float width, height;
    } kSheets[] = {{"letter", 612, 792}, {"legal", 612, 1008}, {"a4", 595, 842}, {"a3", 842, 1191}};
    if (text == "match") {
        // Clearing the size lets a later "--paper match" undo an earlier "--paper a4".
        size.reset();
        return true;
    }
    for (const auto& sheet : kSheets) {
        if (text == sheet.name) {
            size = std::make_pair(sheet.width, sheet.height);
            return true;
        }
    }
    // The first "x" divides the text: "612x792" gives "612" and "792". In "612x792x1" the height
    // part is "792x1", which the number reader refuses because text is left over.
    const size_t x = text.find('x');
    if (x == std::string_view::npos) {
        return false;
    }
    // Sizes from 1 point to 200 inches.
    auto number = [](std::string_view digits) -> std::optional<float> {
        float value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The whole text must be consumed, so "612pt" fails. The range is written as a negated
        // "inside" test because from_chars also accepts "nan", for which every ordered comparison
        // is false; this form refuses it, as it does "inf".
        if (error != std::errc() || end != digits.data() + digits.size() || !(value >= 1 && value <= 14400)) {
            return std::nullopt;
        }
        return value;
    };
    const auto width = number(text.substr(0, x));
    const auto height = number(text.substr(x + 1));
    if (!width || !height) {
        return false;
    }
    size = std::make_pair(*width, *height);
    return true;
}

std::string DefaultOutputPath(const std::string& input) {
    if (input == "-") {
        return "-";
    }
    const size_t n = input.size();
    // Requires at least one character before the extension, so a file named just ".pdf" becomes
    // ".pdf.ps" and not ".ps". Only all-lower and all-upper spellings are replaced: "doc.Pdf"
    // becomes "doc.Pdf.ps".
    if (n > 4 && input[n - 4] == '.' && (input.compare(n - 3, 3, "pdf") == 0 ||
                                         input.compare(n - 3, 3, "PDF") == 0)) {
        return input.substr(0, n - 4) + ".ps";
    }
    return input + ".ps";
}

std::string HelpText() {
    // The raw text is interrupted twice to insert the module file names from their constants.
    // Everything else is literal, including defaults such as 300 dpi and language level 3 and the
    // exit status numbers, so a change to the options or statuses has to be repeated here by hand.
    return R"(Usage: velpra [options] input.pdf [output.ps]

Converts a PDF document to DSC-conforming PostScript (language level 3, or 2).
The output defaults to the input's name with ".ps" in place of ".pdf".
"-" as input reads standard input; "-" as output (and the default for
standard input) writes standard output.

Options:
  -f N                 first page to write (default 1)
  -l N                 last page to write (default: the last page)
                       -f and -l are clamped to the document's pages
  --pages LIST         pages to write, in this order, repeats allowed,
                       e.g. 3,1-2,3 (a range like 5-3 runs downwards);
                       every number must lie within the document
  --password TEXT      password of an encrypted document (at most 1024 bytes;
                       UTF-8 for AES-256 documents)
  --password-file FILE read the password from the first line of FILE
                       (the environment variable VELPRA_PASSWORD is used
                       when neither option is given)
  --paper SIZE         the sheet each page asks the printer for: match (the
                       default: each page's own size), letter, legal, a4, a3
                       or WIDTHxHEIGHT in points; on a fixed sheet pages
                       larger than it are shrunk and all pages are centred
  --noshrink           with a fixed sheet, larger pages are not shrunk
  --expand             with a fixed sheet, smaller pages are enlarged to fit
  --nocenter           with a fixed sheet, pages sit at its lower-left corner
  --duplex             ask for printing on both sides of the sheet
  --eps                write one page as Encapsulated PostScript (EPSF-3.0,
                       the page's bounding box, no page size request); choose
                       the page with -f, -l or --pages when there are more
  --level3             write for PostScript Language Level 3 printers (the
                       default)
  --level2             write for Level 2 printers: only Level 2 filters and
                       operators; without Level 3 the printer paints
                       function-based, axial and radial shadings in steps,
                       masked images inside a clip made of the mask, and no
                       mesh shadings
  --codec-dir DIR      folder holding the codec module )" +
           std::string(kCodecModuleFileName) + R"(
                       (default: this program's folder when the module is
                       there, else the installed module folder)
  --flatten-dpi N      resolution of the areas with transparency, painted
                       as images by the flattening module )" +
           std::string(kFlattenModuleFileName) + R"(
                       beside the codec module (default 300)
  --no-flatten         paint transparency as opaque (as without the module)
  --strict             damaged page content fails its page (by default what
                       cannot be read is skipped, the page completes and a
                       warning names the page and the first problem)
  --stop-on-error      stop at the first page that fails (by default the
                       other pages are still written)
  -q, --quiet          no progress line, notes or warnings; errors are
                       still shown
  -v, --version        print the version and where the codec module is found
  -h, --help           print this help

Exit status:
  0  success
  1  usage error: bad option, page list or password, pages out of range
  2  the converter could not start, or the input could not be read or
     opened, or it has no pages
  3  writing the document resources or a page failed; unless
     --stop-on-error was given, the other pages are in the output, which
     is kept
  4  the output could not be created or written (for example a full disk
     or a closed pipe)
The output file is written under a temporary name beside it and takes its
place only when the run succeeds, or with status 3 when the other pages are
kept; after any other failure a file already there is left as it was.
)";
}

} // namespace velpra::cli
