#pragma once
// The ciphers and digests that PDF encryption needs, from the system's own
// cryptography: OpenSSL's libcrypto on POSIX systems, CNG (bcrypt) on
// Windows. Only what no other layer may choose: AES in CBC mode without
// padding, whole blocks at a time, and SHA-256/384/512.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

namespace velpra {

inline constexpr uint32_t kCipherBlockSize = 16;

// One CBC chain in one direction: each Process continues where the last
// ended.
class AesCbcChain {
public:
    virtual ~AesCbcChain() = default;
    // A chain for a 16- or 32-byte key; null for another size or a failure.
    static std::unique_ptr<AesCbcChain> Start(bool encrypt, std::span<const uint8_t> key,
                                              const uint8_t iv[kCipherBlockSize]);
    // count bytes, whole blocks, from source to destination (the same size).
    virtual bool Process(const uint8_t* source, uint32_t count, uint8_t* destination) = 0;
};

enum class DigestAlgorithm : uint8_t { kSha256, kSha384, kSha512 };

// The digest of the pieces, one after another, into digest (32, 48 or 64
// bytes by the algorithm). False on a failure of the system's library.
bool ComputeDigest(DigestAlgorithm algorithm, std::initializer_list<std::span<const uint8_t>> pieces,
                   uint8_t* digest);

}  // namespace velpra
