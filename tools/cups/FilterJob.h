#pragma once
// One run of the print filter: arguments "job user title copies options
// [file]", the PDF from the file or standard input, PostScript to standard
// output, and progress and errors on standard error as the print system
// reads them ("INFO: ", "ERROR: ", "DEBUG: " lines).
#include <span>
#include <string>

namespace velpra::cups {

// The arguments after the program name. Returns the exit status: 0 when
// every page was written, 1 otherwise.
int RunFilter(std::span<char*> args, const std::string& codecDirectory);

}  // namespace velpra::cups
