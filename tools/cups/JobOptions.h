#pragma once
// What a print job asks of the filter: the options string the print system
// passes (space-separated name=value pairs) and the settings read from it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velpra.hpp"

namespace velpra::cups {

struct JobOption {
    std::string name;
    std::string value;
};

// Reads options as the print system writes them: name=value separated by
// white space; a value may be quoted with ' or ", or be a {...} collection
// kept whole; a backslash takes the next character as it is. A name alone
// is "true", a name alone starting with "no" is the rest of it, "false".
// A later option replaces an earlier one of the same name (names compare
// without regard to case).
std::vector<JobOption> ParseJobOptions(std::string_view text);

// The value of name (without regard to case), or nothing.
const std::string* FindOption(const std::vector<JobOption>& options, std::string_view name);

// The sheet, in points, that a media or PageSize value names: letter, legal,
// a4, a3 and a few more by name, "Custom.WxH" with an optional unit (pt, in,
// cm, mm; points without one), and self-describing names such as
// "iso_a4_210x297mm". Nothing when the value names no size (a tray, a type).
std::optional<std::pair<float, float>> SheetSizeOf(std::string_view media);

enum class PageSet { kAll, kOdd, kEven };

struct FilterSettings {
    // page-ranges as runs first..last in document order; 0 for an open end.
    // Empty: every page.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    PageSet pageSet = PageSet::kAll;
    uint32_t copies = 1;
    MediaOptions media;
};

// Reads the settings from the options and the copies argument. Returns ""
// or what is wrong with them.
std::string ReadFilterSettings(const std::vector<JobOption>& options, std::string_view copies,
                               FilterSettings& settings);

// The pages to write, as runs in writing order, for a document of pageCount
// pages: the chosen pages in document order, once per copy. Empty, with
// error set, when none is chosen or the copies would be too many runs.
std::vector<PageRun> PagesToWrite(const FilterSettings& settings, uint32_t pageCount, std::string& error);

// The most copies written: each copy writes every chosen page again.
inline constexpr uint32_t kMaxCopies = 9999;

}  // namespace velpra::cups
