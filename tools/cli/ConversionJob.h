#pragma once
// One run of the tool: drives a Converter through one document in its calling
// order and reports failures.
#include <cstdint>
#include <string>

#include "tools/cli/CommandLine.h"
#include "tools/cli/ExitStatus.h"

namespace velpra {
class Converter;
}

namespace velpra::cli {

class ConversionJob {
public:
    explicit ConversionJob(Options options) : options_(std::move(options)) {}

    ExitStatus Run();

private:
    void Note(const std::string& text) const;
    void Fail(const std::string& text) const;
    // Says once what became of the document's transparency.
    void NoteTransparency(const Converter& converter) const;
    void FailInLibrary(const std::string& what, int32_t result, const Converter& converter) const;
    // A warning for the damaged content the converter skipped in its last
    // call (nothing when it skipped none); where names the page or set-up.
    void WarnOfSkippedContent(const std::string& where, const Converter& converter) const;

    Options options_;
};

} // namespace velpra::cli
