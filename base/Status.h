#pragma once
// The result of an operation that can fail: 0, a negative code of
// ErrorCode, or a value the host's output returned (passed back unchanged).
// [[nodiscard]]: a result that is dropped without a word is a compile error
// in the project's own builds; a caller that means to drop one says so with
// a cast to void.
#include <cstdint>

#include "base/ErrorCode.h"

namespace velpra {

class [[nodiscard]] Status {
public:
    constexpr Status() = default;
    // From a code: results travel as the 32-bit values of the C interface.
    constexpr Status(int32_t code) : code_(code) {}  // NOLINT(google-explicit-constructor)
    constexpr operator int32_t() const { return code_; }  // NOLINT(google-explicit-constructor)

    constexpr bool Ok() const { return code_ == 0; }
    constexpr int32_t Code() const { return code_; }

private:
    int32_t code_ = 0;
};

}  // namespace velpra
