/*
 * Turns the print system's options string into settings, and settings into runs of pages.
 * ParseJobOptions splits the string into a list with one entry per name, ReadFilterSettings looks
 * names up in it and interprets their values, and PagesToWrite applies the result once the page
 * count is known. Bad copies or page ranges and an empty or oversized selection come back as error
 * text, while unrecognized sizes, sides or scaling names leave the defaults in place.
 */
#include "tools/cups/JobOptions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>

#include "tools/cli/PageSelection.h"

namespace velpra::cups {
namespace {

// Runs kept for all copies together; every copy repeats the runs of one.
constexpr size_t kMaxRuns = size_t{1} << 20;
// Sheets larger than 200 inches are no paper a device takes.
constexpr float kMaxSheetPoints = 14400;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The cast matters: tolower is undefined for negative values, which a plain char above 127 may
// have.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string Lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    return lower;
}

// Options by their lowered names, so that a long options string costs time
// in proportion to its length.
using OptionIndex = std::unordered_map<std::string, size_t>;

void AddOption(std::vector<JobOption>& options, OptionIndex& index, std::string name, std::string value) {
    // The index holds positions, not pointers, because the vector moves its elements as it grows.
    // The size passed here is the position the new option is about to take.
    const auto [at, added] = index.try_emplace(Lowered(name), options.size());
    if (added) {
        options.push_back({std::move(name), std::move(value)});
    } else {
        // A repeated option keeps its first place and spelling and takes the newer value.
        options[at->second].value = std::move(value);
    }
}

// A value from text[at]: quoted, a collection or plain up to white space.
std::string ReadValue(std::string_view text, size_t& at) {
    std::string value;
    int depth = 0;   // of braces; a collection runs to its closing brace
    char quote = 0;  // the quote open in the value, if any
    while (at < text.size()) {
        const char c = text[at];
        // Handled before quotes, braces and spaces, so an escaped one is plain text in any state.
        // A backslash at the very end has nothing to escape and is kept.
        if (c == '\\' && at + 1 < text.size()) {
            value += text[at + 1];
            at += 2;
            continue;
        }
        ++at;
        if (quote != 0) {
            // Outside a collection the closing quote is dropped and reading goes on, so "a b"c
            // gives a bc. Inside one it is kept, and a quoted brace does not change the depth:
            // {a="}"} stays whole.
            if (c == quote) {
                quote = 0;
                if (depth == 0) continue;
            }
            value += c;
            continue;
        }
        // The space that ends the value is already consumed. An unclosed quote or brace lets the
        // value run to the end of the text.
        if (depth == 0 && IsSpace(c)) break;
        if (c == '"' || c == '\'') {
            quote = c;
            if (depth == 0) continue;  // a collection keeps its quotes
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && depth > 0) {
            --depth;
        }
        value += c;
    }
    return value;
}

// A non-negative decimal number such as "8.5"; nothing for anything else.
std::optional<double> ParseDecimal(std::string_view text) {
    // For "8.5" the value is 8 at the point, scale becomes 0.1, and the 5 adds 0.5. A second point
    // finds scale already set and is refused, as are signs and exponents.
    double value = 0;
    double scale = 0;  // place of the next fraction digit, 0 before the point
    bool digits = false;
    for (const char c : text) {
        if (c == '.' && scale == 0) {
            scale = 0.1;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0) {
                value = value * 10 + (c - '0');
                // Stops a long row of digits early, far above the largest sheet accepted.
                if (value > 1e7) return std::nullopt;
            } else {
                value += (c - '0') * scale;
                scale /= 10;
            }
        } else {
            return std::nullopt;
        }
    }
    // Refuses empty text and a lone point; "8." and ".5" pass.
    if (!digits) return std::nullopt;
    return value;
}

// "WxH" with an optional unit after H (defaultUnit without one).
std::optional<std::pair<float, float>> ParseDimensions(std::string_view text, std::string_view defaultUnit) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    std::string_view height = text.substr(x + 1);
    std::string_view unit = defaultUnit;
    for (std::string_view name : {"pt", "in", "cm", "mm"}) {
        // The height must be longer than the unit, so a bare "mm" keeps its letters and then fails
        // as a number.
        if (height.size() > name.size() && height.substr(height.size() - name.size()) == name) {
            unit = name;
            height.remove_suffix(name.size());
            break;
        }
    }
    // Points are 1/72 inch: "210x297mm" gives 210 * 72 / 25.4 = 595.28 by 841.89. An empty default
    // unit counts as points.
    const double points = unit == "in" ? 72.0 : unit == "cm" ? 72 / 2.54 : unit == "mm" ? 72 / 25.4 : 1.0;
    const std::optional<double> w = ParseDecimal(text.substr(0, x));
    const std::optional<double> h = ParseDecimal(height);
    if (!w || !h) return std::nullopt;
    const double width = *w * points, tall = *h * points;
    // The lower bound also keeps 0 out of the results, which ReadFilterSettings relies on as its
    // mark for no size found.
    if (width < 1 || tall < 1 || width > kMaxSheetPoints || tall > kMaxSheetPoints) return std::nullopt;
    return std::pair{static_cast<float>(width), static_cast<float>(tall)};
}

// "true" for a boolean option given as yes, on or true; nothing when unset.
std::optional<bool> BooleanOption(const std::vector<JobOption>& options, std::string_view name) {
    const std::string* value = FindOption(options, name);
    if (value == nullptr) return std::nullopt;
    const std::string lower = Lowered(*value);
    // An empty value, as in "fit-to-page=", counts as true; other words, including misspelled
    // ones, count as false.
    return lower.empty() || lower == "true" || lower == "yes" || lower == "on";
}

std::string ReadPageRanges(std::string_view text, std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
    const std::string bad = "bad page-ranges '" + std::string(text.substr(0, 64)) + "'";
    size_t start = 0;
    // The <= lets a last empty item through, so empty text or a trailing comma is still examined
    // and not silently skipped.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(start, end - start);
        start = end + 1;
        const size_t dash = item.find('-');
        std::optional<uint32_t> first, last;
        if (dash == std::string_view::npos) {
            first = last = cli::ParsePageNumber(item);
        } else {
            // An open start becomes 1 and an open end 0: "-5" gives 1 to 5, "7-" gives 7 to 0, and
            // "-" alone covers the whole document.
            first = dash == 0 ? std::optional<uint32_t>(1) : cli::ParsePageNumber(item.substr(0, dash));
            last = dash + 1 == item.size() ? std::optional<uint32_t>(0)
                                           : cli::ParsePageNumber(item.substr(dash + 1));
        }
        if (!first || !last || *first == 0 || (*last != 0 && *last < *first)) return bad;
        ranges.emplace_back(*first, *last);
    }
    return {};
}

struct NamedSheet {
    const char* name;
    float width, height;
};
// Names must be in lower case, since SheetSizeOf compares them with lowered text. Sizes are whole
// points.
constexpr std::array kNamedSheets{
    NamedSheet{"letter", 612, 792},   NamedSheet{"legal", 612, 1008},   NamedSheet{"a4", 595, 842},
    NamedSheet{"a3", 842, 1191},      NamedSheet{"a5", 420, 595},       NamedSheet{"b5", 499, 709},
    NamedSheet{"tabloid", 792, 1224}, NamedSheet{"ledger", 1224, 792},  NamedSheet{"executive", 522, 756},
};

}  // namespace

std::vector<JobOption> ParseJobOptions(std::string_view text) {
    std::vector<JobOption> options;
    OptionIndex index;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsSpace(text[at])) ++at;
        const size_t nameStart = at;
        while (at < text.size() && !IsSpace(text[at]) && text[at] != '=') ++at;
        std::string name(text.substr(nameStart, at - nameStart));
        if (at < text.size() && text[at] == '=') {
            ++at;
            // Read even when the name is empty, so that the value of a stray "=x" is consumed and
            // not taken for an option of its own.
            std::string value = ReadValue(text, at);
            if (!name.empty()) AddOption(options, index, std::move(name), std::move(value));
        } else if (name.size() > 2 && SameName(name.substr(0, 2), "no")) {
            // A bare "noCollate" is stored as "Collate" with the value "false".
            AddOption(options, index, name.substr(2), "false");
        } else if (!name.empty()) {
            AddOption(options, index, std::move(name), "true");
        }
    }
    return options;
}

const std::string* FindOption(const std::vector<JobOption>& options, std::string_view name) {
    for (const JobOption& option : options) {
        // The pointer refers into the vector and is valid only while the list is unchanged.
        if (SameName(option.name, name)) return &option.value;
    }
    return nullptr;
}

std::optional<std::pair<float, float>> SheetSizeOf(std::string_view media) {
    // name and size below are views into this string, so it has to stay alive until the return.
    const std::string lower = Lowered(media);
    std::string_view name = lower;
    // "Custom.8.5x11in" leaves "8.5x11in", which is 612 by 792 points.
    if (name.starts_with("custom.")) return ParseDimensions(name.substr(7), "pt");
    // Self-describing names end in their size: class_name_WxHunit.
    if (const size_t last = name.rfind('_'); last != std::string_view::npos) {
        const std::string_view size = name.substr(last + 1);
        if (size.ends_with("in") || size.ends_with("mm")) return ParseDimensions(size, "");
        // An underscore settles the matter: a name that has one but no size at its end is not
        // looked up in the table.
        return std::nullopt;
    }
    // A variant of a named size ("A4.Borderless") has that size.
    name = name.substr(0, name.find('.'));
    for (const NamedSheet& sheet : kNamedSheets) {
        if (name == sheet.name) return std::pair{sheet.width, sheet.height};
    }
    return std::nullopt;
}

std::string ReadFilterSettings(const std::vector<JobOption>& options, std::string_view copies,
                               FilterSettings& settings) {
    // Starts from the defaults, so nothing remains from an earlier use. After an error the
    // settings may be partly filled.
    settings = {};
    if (copies.empty()) copies = "1";
    const std::optional<uint32_t> count = cli::ParsePageNumber(copies);
    // The lower limit matters beyond the message: RunFilter divides by the number of copies.
    if (!count || *count == 0 || *count > kMaxCopies) {
        return "bad number of copies '" + std::string(copies.substr(0, 16)) + "' (1 to " +
               std::to_string(kMaxCopies) + ")";
    }
    settings.copies = *count;

    if (const std::string* ranges = FindOption(options, "page-ranges")) {
        if (std::string error = ReadPageRanges(*ranges, settings.ranges); !error.empty()) return error;
    }
    if (const std::string* set = FindOption(options, "page-set")) {
        const std::string lower = Lowered(*set);
        // Unknown words select all pages and are not an error.
        settings.pageSet = lower == "odd" ? PageSet::kOdd : lower == "even" ? PageSet::kEven : PageSet::kAll;
    }

    MediaOptions& media = settings.media;
    media.request = true;
    // media may list a size among other things (a tray, a type): the first
    // size counts; PageSize names the size alone.
    for (const char* name : {"PageSize", "media", "PageRegion"}) {
        // The names are tried in this order until one gives a size, so a PageSize that is not
        // recognized still lets media decide.
        const std::string* value = FindOption(options, name);
        if (value == nullptr) continue;
        size_t start = 0;
        while (start <= value->size() && media.width == 0) {
            size_t end = value->find(',', start);
            if (end == std::string::npos) end = value->size();
            // For "tray-1,a4" the first item names no size and the second gives 595 by 842, which
            // ends the loop through the width. If nothing matches, width stays 0 and pages keep
            // their own sizes.
            if (auto size = SheetSizeOf(std::string_view(*value).substr(start, end - start))) {
                media.width = size->first;
                media.height = size->second;
            }
            start = end + 1;
        }
        if (media.width != 0) break;
    }
    // Scaling: pages larger than the sheet are shrunk unless told otherwise;
    // fit-to-page (or print-scaling=fit) also enlarges smaller ones.
    const std::string* scaling = FindOption(options, "print-scaling");
    const std::string scalingName = scaling ? Lowered(*scaling) : std::string();
    // Tested first, so fit-to-page wins over a print-scaling of none.
    if (BooleanOption(options, "fit-to-page").value_or(false) || scalingName == "fit" || scalingName == "fill") {
        media.expand = true;
    } else if (scalingName == "none") {
        media.shrink = false;
    }

    const std::string* sides = FindOption(options, "sides");
    const std::string* duplex = FindOption(options, "Duplex");
    const std::string sidesName = sides ? Lowered(*sides) : std::string();
    const std::string duplexName = duplex ? Lowered(*duplex) : std::string();
    // Either option is enough. If the two disagree on the edge, the long edge wins because it is
    // tested first.
    if (sidesName == "two-sided-long-edge" || duplexName == "duplexnotumble") {
        media.duplex = true;
    } else if (sidesName == "two-sided-short-edge" || duplexName == "duplextumble") {
        media.duplex = true;
        media.tumble = true;
    }
    return {};
}

std::vector<PageRun> PagesToWrite(const FilterSettings& settings, uint32_t pageCount, std::string& error) {
    // A page must pass both the odd/even filter and the ranges. Ranges are only tested for
    // membership, so "3,1-4" writes page 3 once and in document order.
    auto chosen = [&](uint32_t page) {
        if (settings.pageSet == PageSet::kOdd && page % 2 == 0) return false;
        if (settings.pageSet == PageSet::kEven && page % 2 == 1) return false;
        if (settings.ranges.empty()) return true;
        return std::any_of(settings.ranges.begin(), settings.ranges.end(), [page](const auto& range) {
            return page >= range.first && (range.second == 0 || page <= range.second);
        });
    };
    std::vector<PageRun> runs;
    // The counter is 64-bit because a 32-bit one would wrap at the largest page count and never
    // end the loop.
    for (uint64_t next = 1; next <= pageCount; ++next) {
        const auto page = static_cast<uint32_t>(next);
        if (!chosen(page)) continue;
        // Neighbouring pages are joined into one run: pages 1, 2, 3 and 7 become 1-3 and 7-7,
        // while odd pages give a run for each page.
        if (!runs.empty() && runs.back().last + 1 == page) {
            runs.back().last = page;
        } else {
            runs.push_back({page, page});
        }
    }
    // Protects the division below from settings that did not come through ReadFilterSettings.
    const uint32_t copies = std::max(settings.copies, 1u);
    if (runs.empty()) {
        error = "the pages chosen (page-ranges, page-set) are none of the document's " +
                std::to_string(pageCount);
        return {};
    }
    // Dividing the limit avoids multiplying into an overflow. With 9999 copies, 1048576 / 9999
    // allows 104 runs.
    if (runs.size() > kMaxRuns / copies) {
        error = std::to_string(copies) + " copies of " + std::to_string(runs.size()) +
                " separate runs of pages are more than the filter writes";
        return {};
    }
    std::vector<PageRun> all;
    all.reserve(runs.size() * copies);
    // Whole sets are repeated, so copies come out collated: pages 1-2 twice are 1, 2, 1, 2.
    for (uint32_t copy = 0; copy < copies; ++copy) all.insert(all.end(), runs.begin(), runs.end());
    return all;
}

}  // namespace velpra::cups
