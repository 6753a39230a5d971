/*
 * Turns the user's page choice into an ordered list of ranges, either from the text of a page list
 * or from a first and last page. Parse knows nothing of the document, so its result has to go
 * through FitsDocument once the page count is known, while FromSpan clamps to that count itself.
 * Ranges may run downwards and may repeat pages, so code that measures them takes the lower and
 * higher end first.
 */
#include "tools/cli/PageSelection.h"

#include <algorithm>

namespace velpra::cli {

std::optional<uint32_t> ParsePageNumber(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so value is at most 4294967295 before the next multiplication
        // and cannot overflow 64 bits; "4294967296" is refused at its last digit.
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<uint32_t>(value);
}

std::optional<PageSelection> PageSelection::Parse(std::string_view text, std::string& error) {
    PageSelection selection;
    if (text.empty()) {
        error = "empty page list";
        return std::nullopt;
    }
    size_t start = 0;
    // Equality is let in so that a trailing comma yields an empty last item: "1," has size 2 and
    // start becomes 2, and the empty item is then refused.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view item = text.substr(start, end - start);
        const size_t dash = item.find('-');
        std::optional<uint32_t> first;
        std::optional<uint32_t> last;
        if (dash == std::string_view::npos) {
            first = last = ParsePageNumber(item);
        } else {
            // Only the first dash splits, so "2-5-7" leaves "5-7" as the last number, which fails
            // to parse, as does the empty half of "3-".
            first = ParsePageNumber(item.substr(0, dash));
            last = ParsePageNumber(item.substr(dash + 1));
        }
        if (!first || !last || *first == 0 || *last == 0) {
            error = "bad page list item '" + std::string(item) +
                    "' (expected page numbers from 1 or ranges like 2-5)";
            return std::nullopt;
        }
        selection.ranges_.push_back({*first, *last});
        start = end + 1;
    }
    return selection;
}

std::optional<PageSelection> PageSelection::FromSpan(std::optional<uint32_t> first,
                                                     std::optional<uint32_t> last,
                                                     uint32_t pageCount, std::string& error) {
    PageSelection selection;
    if (pageCount == 0) {
        return selection;
    }
    uint32_t from = first.value_or(1);
    uint32_t to = last.value_or(pageCount);
    from = std::max<uint32_t>(from, 1);
    // A last page of 0 counts as the end of the document, like one beyond it: in 7 pages, 5 to 9
    // becomes 5 to 7, while a first page of 8 ends in the error below.
    if (to < 1 || to > pageCount) {
        to = pageCount;
    }
    if (from > to) {
        error = "first page " + std::to_string(from) + " is after last page " + std::to_string(to) +
                " (the document has " + std::to_string(pageCount) + " pages)";
        return std::nullopt;
    }
    selection.ranges_.push_back({from, to});
    return selection;
}

bool PageSelection::FitsDocument(uint32_t pageCount, std::string& error) const {
    for (const PageRange& range : ranges_) {
        const uint32_t highest = std::max(range.first, range.last);
        if (highest > pageCount) {
            error = "page " + std::to_string(highest) + " is outside the document, which has " +
                    std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
            return false;
        }
    }
    return true;
}

uint64_t PageSelection::PageCount() const {
    uint64_t count = 0;
    for (const PageRange& range : ranges_) {
        const uint32_t low = std::min(range.first, range.last);
        const uint32_t high = std::max(range.first, range.last);
        // Both ends count, so 5-2 gives 3 + 1 = 4 pages. The sum has 64 bits because repeated
        // ranges can exceed 32.
        count += static_cast<uint64_t>(high - low) + 1;
    }
    return count;
}

} // namespace velpra::cli
