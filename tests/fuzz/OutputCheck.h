#pragma once
// Checks converted output the way a PostScript interpreter and a DSC reader
// see it: the text between the data blocks must scan as PostScript tokens
// with balanced procedures and closed strings, and the structure comments
// (column-0 "%%" lines) must be ones the converter writes, at the places it
// writes them, with one %%Trailer and one %%EOF at the end.
#include <cstdint>
#include <string>
#include <string_view>

namespace velpra::fuzz {

struct OutputCheckResult {
    bool ok = true;
    std::string problem;  // empty when ok
    size_t offset = 0;    // where the problem was found
    uint32_t pageComments = 0;
};

// wholeDocument: the text is a whole converted document (it must end with
// its trailer); else a fragment of one, such as a resource.
// complete: false when a part of the conversion failed, which may leave a
// procedure open where it stopped; the balance of procedures is then not
// checked, everything else is.
OutputCheckResult CheckOutput(std::string_view text, bool wholeDocument = true, bool complete = true);

}  // namespace velpra::fuzz
