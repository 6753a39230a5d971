#pragma once
// The RC4 stream cipher. Encryption and decryption are the same operation.
#include <cstdint>

namespace velpra {

class Rc4 {
public:
    static constexpr uint32_t kMaxKeyLength = 256;

    Rc4() { SetKey(nullptr, 0); }

    // Runs the key schedule; keys longer than 256 bytes use their first 256.
    void SetKey(const uint8_t* key, uint32_t keyLength);
    // Applies the next count bytes of the key stream (source may equal destination).
    void Process(const uint8_t* source, uint32_t count, uint8_t* destination);

private:
    uint8_t state_[256];
    uint8_t key_[kMaxKeyLength];
    uint32_t keyLength_ = 0;
    uint8_t i_ = 0;
    uint8_t j_ = 0;
};

}  // namespace velpra
