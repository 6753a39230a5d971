#pragma once
// One run of the tool: drives the converter library through one document in
// its calling order and reports failures.
#include <cstdint>
#include <string>

#include "tools/cli/CommandLine.h"
#include "tools/cli/ExitStatus.h"

namespace velpra::cli {

class ConversionJob {
public:
    explicit ConversionJob(Options options) : options_(std::move(options)) {}

    ExitStatus Run();

private:
    void Note(const std::string& text) const;
    void Fail(const std::string& text) const;
    void FailInLibrary(const std::string& what, int32_t result) const;

    Options options_;
};

// The codec module folder used without --codec-dir: beside the converter
// library (build tree), else its "velpra" subfolder (installed layout). Never
// the current folder. "" when the library's folder is unknown.
std::string DefaultCodecDirectory();

} // namespace velpra::cli
