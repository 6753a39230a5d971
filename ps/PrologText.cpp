/*
 * Turns a stored procedure set into the text that goes to the output, in one pass over its lines.
 * PrologSetText fetches the resource bytes and WithoutCommentLines copies the lines that matter.
 */
#include "ps/PrologText.h"

#include <string_view>

#include "platform/ModuleResources.h"

namespace velpra {

std::string WithoutCommentLines(std::span<const uint8_t> text) {
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    std::string out;
    out.reserve(all.size());
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        // end moves past the newline, so a kept line carries its own ending; a last line without
        // one runs to the end of the text.
        end = end == std::string_view::npos ? all.size() : end + 1;
        const std::string_view line = all.substr(start, end - start);
        start = end;
        const size_t first = line.find_first_not_of(" \t");
        const bool blank = first == std::string_view::npos || line[first] == '\r' || line[first] == '\n';
        // "  % note" goes, while "%%EndProlog" and "%!PS" stay; a percent sign after code on the
        // same line is not looked at.
        const bool comment = !blank && line[first] == '%' &&
                             !(first + 1 < line.size() && (line[first + 1] == '%' || line[first + 1] == '!'));
        if (!blank && !comment) out.append(line);
    }
    return out;
}

std::string PrologSetText(uint32_t id) { return WithoutCommentLines(FindModuleResource("PSPROLOG", id)); }

}  // namespace velpra
