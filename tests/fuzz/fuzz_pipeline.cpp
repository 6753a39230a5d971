// Fuzz target for the whole conversion as a host drives it (open, page
// count, global resources, every page, trailer), checking its own output:
// it must scan as PostScript with balanced procedures and closed strings,
// carry no structure comment the converter does not write, one %%Page: per
// page written, and end with one %%Trailer and %%EOF. The parity of the
// input's length picks the strict or the tolerant reading.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "OutputCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velpra::fuzz;
    std::string output;
    bool refused = false;
    ConvertSettings settings;
    settings.tolerant = (size & 1) != 0;
    const ConvertOutcome outcome = ConvertBuffer({data, size}, settings, [&output, &refused](const uint8_t* bytes, uint32_t length) {
        // Far beyond what a small input should produce; stop keeping it.
        if (refused || output.size() + length > (size_t{256} << 20)) {
            refused = true;
            return int32_t{-1};
        }
        output.append(reinterpret_cast<const char*>(bytes), length);
        return int32_t{0};
    });
    if (!outcome.begun || refused) {
        return 0;
    }
    const bool complete = outcome.globalResourcesWritten && outcome.pagesWritten == outcome.pagesRequested;
    CheckOutputOrFail(output, true, complete);
    const OutputCheckResult check = CheckOutput(output, true, complete);
    if (check.pageComments < outcome.pagesWritten || check.pageComments > outcome.pagesRequested) {
        Fail(("output check: " + std::to_string(check.pageComments) + " %%Page: comments for " +
              std::to_string(outcome.pagesWritten) + " pages written of " +
              std::to_string(outcome.pagesRequested)).c_str());
    }
    return 0;
}
