// The print filter: PDF in, PostScript out, for a print system's filter chain.
#include <span>
#include <string>

#include "tools/cli/CodecDirectory.h"
#include "tools/cli/Platform.h"
#include "tools/cups/FilterJob.h"

int main(int argc, char** argv) {
    using namespace velpra::cli;
    const std::string codec = FindCodecDirectory(ExecutableDirectory(), VELPRA_CUPS_CODEC_RELATIVE_DIR,
                                                 VELPRA_CODEC_INSTALL_DIR);
    return velpra::cups::RunFilter(std::span<char*>(argv + 1, argc > 0 ? argc - 1 : 0), codec);
}
