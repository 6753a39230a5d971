/*
 * Prints the broken check and at most 400 bytes of its detail to standard error, then aborts.
 */
#include "FuzzFail.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace velpra::fuzz {

void Fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    if (!detail.empty()) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(std::min<size_t>(detail.size(), 400)), detail.data());
    }
    std::abort();
}

}  // namespace velpra::fuzz
