#pragma once
// Where the tool looks for the codec module when --codec-dir is not given.
#include <string>

namespace velpra::cli {

// The first folder holding the codec module of: executableDirectory (the
// build tree keeps the module beside the tool), executableDirectory +
// relativeInstallDirectory (an installed tree, wherever its prefix was moved;
// skipped when empty), installDirectory. installDirectory also when none
// holds it, so that the failure names the folder the module belongs in.
// Never the current folder. Folders end with the path separator.
std::string FindCodecDirectory(const std::string& executableDirectory,
                               const std::string& relativeInstallDirectory,
                               const std::string& installDirectory);

// FindCodecDirectory for the running program and the folders it was
// configured to be installed to.
std::string DefaultCodecDirectory();

} // namespace velpra::cli
