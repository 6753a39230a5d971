#pragma once
// Process exit statuses of the velpra tool; listed in --help and the README.

namespace velpra::cli {

enum class ExitStatus : int {
    kSuccess = 0,
    kUsage = 1,         // bad options, page list or password; page numbers out of range
    kOpenFailed = 2,    // converter not started, input not readable or not openable
    kConvertFailed = 3, // document resources or a page could not be written
    kOutputFailed = 4,  // output file not creatable, a write or the final close failed
};

inline int ToInt(ExitStatus status) { return static_cast<int>(status); }

} // namespace velpra::cli
