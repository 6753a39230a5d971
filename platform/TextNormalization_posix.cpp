/*
 * Normalises through libunistring and copies the result into out, which is touched only after
 * success.
 */
#include "platform/TextNormalization.h"

#include <uninorm.h>

#include <cstdlib>

namespace velpra {

bool NormalizeUtf8Nfkc(std::span<const uint8_t> text, std::vector<uint8_t>& out) {
    size_t length = 0;
    // Given no buffer, the library allocates the result, hence the free below.
    uint8_t* normal = u8_normalize(UNINORM_NFKC, text.data(), text.size(), nullptr, &length);
    if (normal == nullptr) return false;
    out.assign(normal, normal + length);
    std::free(normal);
    return true;
}

}  // namespace velpra
