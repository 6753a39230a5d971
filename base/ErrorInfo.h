#pragma once
// The first error of a session: code, message, file offset and excerpt.
// Later errors leave it as it is.
#include <cstdint>
#include <span>
#include <string>

#include "base/ErrorCode.h"

namespace velpra {

// Message number of a code in the message tables (1 for codes outside them).
uint32_t MessageNumberForCode(int32_t code);

class ErrorInfo {
public:
    static constexpr uint32_t kExcerptCapacity = 32;

    ErrorInfo() = default;
    virtual ~ErrorInfo();

    // Stores code with its message, offset and the first bytes of excerpt,
    // unless code is 0 or an error is held already. True when it stored.
    bool Record(int32_t code, uint32_t offset = 0, std::span<const uint8_t> excerptBytes = {});
    // Nothing held any more.
    void Clear();

    int32_t code = 0;
    std::string message;
    uint32_t fileOffset = 0;
    uint8_t excerpt[kExcerptCapacity] = {};
    uint32_t excerptLength = 0;
    // A clearer account of the error where the code alone says little
    // ("wrong password"); empty for most errors.
    std::string detail;
};

}  // namespace velpra
