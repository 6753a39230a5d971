// velpra: converts a PDF file to PostScript with the converter built into it.
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "tools/cli/CodecDirectory.h"
#include "tools/cli/CommandLine.h"
#include "tools/cli/ConversionJob.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/Platform.h"

namespace {

void Print(int fd, const std::string& text) {
    velpra::cli::WriteAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string VersionText() {
    using namespace velpra::cli;
    // The module's file name is appended directly, so the folder text must already end in a
    // separator. A module that is not found is noted in the text and the exit status stays
    // success.
    const std::string codec = DefaultCodecDirectory();
    return std::string("velpra ") + VELPRA_VERSION + "\n" + "converter: built in\n" +
           "codec module folder: " + codec +
           (FileExists(codec + kCodecModuleFileName) ? "" : " (module missing)") + "\n";
}

} // namespace

int main(int argc, char** argv) {
    using namespace velpra::cli;
    // The program name is skipped; an argc of 0 gives an empty span instead of a negative length.
    auto parsed = ParseCommandLine(std::span<char*>(argv + 1, argc > 0 ? argc - 1 : 0));
    if (!parsed.options) {
        Print(StandardError(), "velpra: " + parsed.error + "\nTry 'velpra --help'.\n");
        return ToInt(ExitStatus::kUsage);
    }
    // Help is tested before version, so it wins when both are set.
    if (parsed.options->showHelp) {
        Print(StandardOutput(), HelpText());
        return ToInt(ExitStatus::kSuccess);
    }
    if (parsed.options->showVersion) {
        Print(StandardOutput(), VersionText());
        return ToInt(ExitStatus::kSuccess);
    }
    // The options are moved into the job, so parsed.options must not be read after this.
    ConversionJob job(std::move(*parsed.options));
    return ToInt(job.Run());
}
