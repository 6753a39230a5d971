#pragma once
// Decryption of one object's data from its first byte on: the RC4 key
// stream, or an AES-CBC chain that starts with the IV in front of the data.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf/Aes.h"
#include "pdf/Rc4.h"

namespace velpra {

// How the strings or streams of a file are encrypted.
enum class CryptMethod : uint8_t {
    kNone,   // stored in the clear
    kRc4,    // RC4 with an MD5-derived object key
    kAesV2,  // AES-128 CBC with an MD5-derived object key
    kAesV3,  // AES-256 CBC with the file key itself
};

inline bool IsAesMethod(CryptMethod method) {
    return method == CryptMethod::kAesV2 || method == CryptMethod::kAesV3;
}

class ObjectDecryptor {
public:
    // Leaves data as it is.
    ObjectDecryptor() = default;
    ObjectDecryptor(CryptMethod method, std::span<const uint8_t> objectKey);

    CryptMethod Method() const { return method_; }
    // Bytes in front of the data that are not data (the AES IV).
    uint32_t Prefix() const { return IsAesMethod(method_) ? kAesBlockSize : 0; }

    // Starts over at the first byte of the data: RC4 runs its key schedule
    // again, AES starts its chain with iv (Prefix() bytes; ignored for RC4).
    bool Restart(const uint8_t* iv);
    // RC4: the next count bytes of key stream. AES: count whole blocks. In
    // place is allowed. False for a partial AES block or a chain not started.
    bool Process(const uint8_t* source, uint32_t count, uint8_t* destination);

    // The length of the data once decrypted: the stored length for RC4,
    // without IV and padding for AES (from its last block). Nothing when AES
    // data is not the IV and whole blocks, or badly padded. Empty data and a
    // lone IV are empty.
    std::optional<uint32_t> PlainLength(std::span<const uint8_t> data) const;

    // All of one object's data at once: nothing when AES data is damaged
    // (too short, partial blocks, bad padding).
    bool DecryptWhole(std::span<const uint8_t> data, std::vector<uint8_t>& out) const;

private:
    CryptMethod method_ = CryptMethod::kNone;
    std::vector<uint8_t> key_;
    Rc4 rc4_;
    AesCbcDecryptor aes_;
};

}  // namespace velpra
