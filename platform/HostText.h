#pragma once
// Paths reach the library's own code as UTF-8. The C interface takes them in
// the host's text encoding: the system's ANSI code page on Windows, bytes as
// they are elsewhere.
#include <string>

namespace velpra {

// text (NUL-terminated, not null) as UTF-8; "" when it cannot be converted.
std::string HostTextToUtf8(const char* text);

}  // namespace velpra
