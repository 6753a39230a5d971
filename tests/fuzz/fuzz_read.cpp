// Fuzz target for reading: opens arbitrary bytes as a PDF, resolves every
// object the cross-reference table lists, decodes every stream, and builds
// and writes every page. The parity of the input's length picks the strict
// or the tolerant reading of damaged content, so both are explored without
// spending a byte of the file on it.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velpra::fuzz::ConvertSettings settings;
    settings.tolerant = (size & 1) != 0;
    settings.decodeEveryStream = true;
    velpra::fuzz::ConvertBuffer({data, size}, settings, {});
    return 0;
}
