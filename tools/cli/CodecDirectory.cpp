/*
 * Picks the folder the codec module is loaded from by testing candidate folders for the module
 * file and falling back to the configured install folder. The paths are joined by plain
 * concatenation, so each folder passed in must already end with a separator.
 */
#include "tools/cli/CodecDirectory.h"

#include "tools/cli/Platform.h"

#if !defined(VELPRA_CODEC_INSTALL_DIR) || !defined(VELPRA_CODEC_RELATIVE_INSTALL_DIR)
#error "the build names the installed codec module folder"
#endif

namespace velpra::cli {

std::string FindCodecDirectory(const std::string& executableDirectory,
                               const std::string& relativeInstallDirectory,
                               const std::string& installDirectory) {
    // With an empty folder the bare file name would be looked up in the current folder, so both
    // lookups are skipped.
    if (!executableDirectory.empty()) {
        if (FileExists(executableDirectory + kCodecModuleFileName)) {
            return executableDirectory;
        }
        if (!relativeInstallDirectory.empty()) {
            const std::string installed = executableDirectory + relativeInstallDirectory;
            if (FileExists(installed + kCodecModuleFileName)) {
                // Shown by --version and in messages: without the "..".
                const std::string canonical = CanonicalPath(installed);
                if (canonical.empty()) {
                    return installed;
                }
                // Callers append file names directly, so a separator the canonical form lacks is
                // put back.
                return canonical.back() == kPathSeparator ? canonical : canonical + kPathSeparator;
            }
        }
    }
    return installDirectory;
}

std::string DefaultCodecDirectory() {
    return FindCodecDirectory(ExecutableDirectory(), VELPRA_CODEC_RELATIVE_INSTALL_DIR,
                              VELPRA_CODEC_INSTALL_DIR);
}

} // namespace velpra::cli
