/*
 * Decrypts one object's bytes with the method fixed at construction, in pieces or as a whole.
 * Restart and Process work on the member ciphers, whose state moves on with the data, so pieces
 * must come in order. PlainLength and DecryptWhole leave those members alone and can be called in
 * the middle of a piecewise run.
 */
#include "pdf/ObjectDecryptor.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace velpra {

ObjectDecryptor::ObjectDecryptor(CryptMethod method, std::span<const uint8_t> objectKey)
    : method_(method), key_(objectKey.begin(), objectKey.end()) {
    if (method_ == CryptMethod::kRc4) {
        rc4_.SetKey(key_.data(), static_cast<uint32_t>(key_.size()));
    }
}

bool ObjectDecryptor::Restart(const uint8_t* iv) {
    switch (method_) {
        case CryptMethod::kNone:
            return true;
        case CryptMethod::kRc4:
            // Setting the key again rewinds the key stream; otherwise the next bytes would be
            // decrypted with a later part of it.
            rc4_.SetKey(key_.data(), static_cast<uint32_t>(key_.size()));
            return true;
        case CryptMethod::kAesV2:
        case CryptMethod::kAesV3:
            break;
    }
    return iv != nullptr && aes_.Start(key_, iv);
}

bool ObjectDecryptor::Process(const uint8_t* source, uint32_t count, uint8_t* destination) {
    switch (method_) {
        case CryptMethod::kNone:
            // Source and destination may overlap, hence memmove; in place there is nothing to do.
            if (count > 0 && source != destination) {
                std::memmove(destination, source, count);
            }
            return true;
        case CryptMethod::kRc4:
            rc4_.Process(source, count, destination);
            return true;
        case CryptMethod::kAesV2:
        case CryptMethod::kAesV3:
            break;
    }
    return aes_.Process(source, count, destination);
}

std::optional<uint32_t> ObjectDecryptor::PlainLength(std::span<const uint8_t> data) const {
    // Larger sizes are capped at UINT32_MAX, which is no multiple of the block size, so AES data
    // that long gives nothing.
    const auto size = static_cast<uint32_t>(std::min<size_t>(data.size(), UINT32_MAX));
    if (!IsAesMethod(method_) || size == 0 || size == kAesBlockSize) {
        return IsAesMethod(method_) ? 0 : size;
    }
    if (size < 2 * kAesBlockSize || size % kAesBlockSize != 0) {
        return std::nullopt;
    }
    // The block before the last is the IV of the last.
    AesCbcDecryptor last;
    uint8_t block[kAesBlockSize];
    // In CBC one block depends only on itself and the ciphertext before it, so the length is found
    // without decrypting the rest. For 48 bytes, the chain starts with bytes 16 to 31 and decrypts
    // 32 to 47.
    if (!last.Start(key_, data.data() + size - 2 * kAesBlockSize) ||
        !last.Process(data.data() + size - kAesBlockSize, kAesBlockSize, block)) {
        return std::nullopt;
    }
    const uint32_t pad = AesPaddingLength(block);
    if (pad == 0) {
        return std::nullopt;
    }
    // With 48 stored bytes and a pad of 5, this gives 48 - 16 - 5 = 27.
    return size - kAesBlockSize - pad;
}

bool ObjectDecryptor::DecryptWhole(std::span<const uint8_t> data, std::vector<uint8_t>& out) const {
    // Cleared first, so a failed AES decryption leaves out empty.
    out.clear();
    switch (method_) {
        case CryptMethod::kNone:
            out.assign(data.begin(), data.end());
            return true;
        case CryptMethod::kRc4: {
            Rc4 cipher;
            cipher.SetKey(key_.data(), static_cast<uint32_t>(key_.size()));
            out.resize(data.size());
            if (!data.empty()) {
                cipher.Process(data.data(), static_cast<uint32_t>(data.size()), out.data());
            }
            return true;
        }
        case CryptMethod::kAesV2:
        case CryptMethod::kAesV3:
            break;
    }
    std::optional<std::vector<uint8_t>> plain = AesDecryptPadded(key_, data);
    if (!plain) {
        return false;
    }
    out.swap(*plain);
    return true;
}

}  // namespace velpra
