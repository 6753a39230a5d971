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
    ConvertSettings settings;
    settings.tolerant = (size & 1) != 0;
    const CheckedConversion conversion = ConvertChecked({data, size}, settings, true);
    const ConvertOutcome& outcome = conversion.outcome;
    if (!outcome.begun || conversion.refused) {
        return 0;
    }
    const uint32_t pageComments = CheckOutput(conversion.output, true, false).pageComments;
    if (pageComments < outcome.pagesWritten || pageComments > outcome.pagesRequested) {
        Fail(("output check: " + std::to_string(pageComments) + " %%Page: comments for " +
              std::to_string(outcome.pagesWritten) + " pages written of " +
              std::to_string(outcome.pagesRequested)).c_str());
    }
    return 0;
}
