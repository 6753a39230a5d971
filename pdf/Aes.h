#pragma once
// AES in the forms PDF encryption uses: CBC decryption piece by piece,
// whole strings with the IV in front and PKCS#5 padding, and the unpadded
// CBC encryption and decryption of the AES-256 key derivation.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace velpra {

inline constexpr uint32_t kAesBlockSize = 16;

class AesCbcDecryptor {
public:
    AesCbcDecryptor();
    ~AesCbcDecryptor();
    AesCbcDecryptor(AesCbcDecryptor&&) noexcept;
    AesCbcDecryptor& operator=(AesCbcDecryptor&&) noexcept;

    // Starts a chain with a 16- or 32-byte key and the IV. False for a key of
    // another size (or a failure of the cipher library).
    bool Start(std::span<const uint8_t> key, const uint8_t iv[kAesBlockSize]);
    // Decrypts count bytes, a multiple of the block size, continuing the chain.
    // False when not started or count is not whole blocks.
    bool Process(const uint8_t* source, uint32_t count, uint8_t* destination);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// The PKCS#5 padding length of a last decrypted block: 1 to 16, or 0 when
// the block does not end in valid padding.
uint32_t AesPaddingLength(const uint8_t lastBlock[kAesBlockSize]);

// Decrypts data made of the IV and whole blocks, removing the padding.
// Nothing when data is shorter than the IV and one block, not whole blocks,
// or badly padded.
std::optional<std::vector<uint8_t>> AesDecryptPadded(std::span<const uint8_t> key,
                                                     std::span<const uint8_t> data);

// Unpadded CBC over whole blocks; empty on a wrong key size or partial block.
std::vector<uint8_t> AesCbcEncryptBlocks(std::span<const uint8_t> key, const uint8_t iv[kAesBlockSize],
                                         std::span<const uint8_t> data);
std::vector<uint8_t> AesCbcDecryptBlocks(std::span<const uint8_t> key, const uint8_t iv[kAesBlockSize],
                                         std::span<const uint8_t> data);

}  // namespace velpra
