#pragma once
// Turns a failed converter call into the lines the tool prints.
#include <cstdint>
#include <string>

#include "velpra.hpp"

namespace velpra::cli {

// Printable form of excerpt bytes: printable ASCII as is, backslash and
// double quote escaped, every other byte as \xNN.
std::string EscapeExcerpt(const uint8_t* bytes, uint32_t length);

// Describes result, the failing call's return value, with the converter's
// first recorded error (code, message and, where known, the clearer detail
// beside it, file offset, excerpt). One line per
// item, each ending in '\n' and prefixed with "velpra: ".
std::string DescribeLibraryError(const std::string& what, int32_t result,
                                 const ErrorRecord& recorded);

} // namespace velpra::cli
