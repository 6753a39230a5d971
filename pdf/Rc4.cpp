/*
 * Implements RC4: SetKey shuffles the 256-byte state from the key, and Process XORs data with the
 * key stream that the state yields.
 */
#include "pdf/Rc4.h"

#include <cstring>
#include <utility>

namespace velpra {

void Rc4::SetKey(const uint8_t* key, uint32_t keyLength) {
    keyLength_ = keyLength < kMaxKeyLength ? keyLength : kMaxKeyLength;
    std::memset(key_, 0, sizeof key_);
    if (keyLength_ > 0) {
        std::memcpy(key_, key, keyLength_);
    }
    for (int n = 0; n < 256; ++n) {
        state_[n] = static_cast<uint8_t>(n);
    }
    uint8_t j = 0;
    for (int n = 0; n < 256; ++n) {
        // An empty key schedules as a single zero byte.
        const uint8_t k = keyLength_ > 0 ? key_[static_cast<uint32_t>(n) % keyLength_] : 0;
        j = static_cast<uint8_t>(j + state_[n] + k);
        std::swap(state_[n], state_[j]);
    }
    // Both indexes restart, so setting the same key again repeats the key stream from its
    // beginning.
    i_ = 0;
    j_ = 0;
}

void Rc4::Process(const uint8_t* source, uint32_t count, uint8_t* destination) {
    uint8_t i = i_;
    uint8_t j = j_;
    for (uint32_t n = 0; n < count; ++n) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + state_[i]);
        std::swap(state_[i], state_[j]);
        destination[n] = source[n] ^ state_[static_cast<uint8_t>(state_[i] + state_[j])];
    }
    // Saving the indexes lets the next call go on where this one stopped.
    i_ = i;
    j_ = j;
}

}  // namespace velpra
