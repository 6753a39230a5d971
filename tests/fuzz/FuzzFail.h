#pragma once
#include <string_view>

namespace velpra::fuzz {

// Reports a broken invariant with the offending text and aborts, so that
// libFuzzer keeps the input and the replay test fails.
[[noreturn]] void Fail(const char* what, std::string_view detail = {});

}  // namespace velpra::fuzz
