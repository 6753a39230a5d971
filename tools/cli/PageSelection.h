#pragma once
// The pages a run writes, in the order given: a list such as "3,1-2,3" or
// the span chosen with -f and -l.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velpra::cli {

// Inclusive run of page numbers; first > last runs downwards.
struct PageRange {
    uint32_t first;
    uint32_t last;
};

class PageSelection {
public:
    // Parses a comma-separated list of page numbers and ranges "A-B".
    // On failure returns nothing and sets error.
    static std::optional<PageSelection> Parse(std::string_view text, std::string& error);

    // The pages -f first and -l last select in a document of pageCount pages,
    // clamped to the document like pdftops does. Nothing when first > last
    // after clamping; an empty selection for an empty document.
    static std::optional<PageSelection> FromSpan(std::optional<uint32_t> first,
                                                 std::optional<uint32_t> last, uint32_t pageCount,
                                                 std::string& error);

    // Checks that every number lies in 1..pageCount.
    bool FitsDocument(uint32_t pageCount, std::string& error) const;

    uint64_t PageCount() const;
    const std::vector<PageRange>& ranges() const { return ranges_; }

    // Calls visit(pageNumber) for each page in order; stops when visit returns false.
    template <typename Visitor>
    bool ForEachPage(Visitor&& visit) const {
        for (const PageRange& range : ranges_) {
            const bool up = range.first <= range.last;
            for (uint32_t page = range.first;; page = up ? page + 1 : page - 1) {
                if (!visit(page)) {
                    return false;
                }
                if (page == range.last) {
                    break;
                }
            }
        }
        return true;
    }

private:
    std::vector<PageRange> ranges_;
};

// Parses a decimal page number that fits 32 bits ("0" included).
std::optional<uint32_t> ParsePageNumber(std::string_view text);

} // namespace velpra::cli
