#pragma once
// MD5 message digest (RFC 1321).
#include <cstddef>
#include <cstdint>

namespace velpra {

class Md5 {
public:
    static constexpr size_t kDigestSize = 16;

    Md5() { Reset(); }

    void Reset();
    void Update(const uint8_t* bytes, size_t count);
    // Pads, writes the 16-byte digest and leaves the context reset.
    void Finish(uint8_t digest[kDigestSize]);

private:
    void Transform(const uint8_t block[64]);

    uint32_t state_[4];
    uint64_t bitCount_;
    uint8_t buffer_[64];
};

}  // namespace velpra
