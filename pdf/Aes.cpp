/*
 * Runs AES in CBC mode over an AesCbcChain, either piece by piece or over a whole buffer at once.
 * AesCbcDecryptor keeps its chain between calls, so Start must succeed before Process, and the
 * pieces must come in stream order. The whole-buffer functions go through CbcBlocks, which starts
 * a new chain for each call and reports failure as an empty vector.
 */
#include "pdf/Aes.h"

#include "platform/Cryptography.h"

namespace velpra {

namespace {

// Unpadded CBC in either direction over whole blocks.
std::vector<uint8_t> CbcBlocks(std::span<const uint8_t> key, const uint8_t iv[kAesBlockSize],
                               std::span<const uint8_t> data, bool encrypt) {
    // The cap is the largest multiple of 16 below 2^31, so the size also survives the cast to 32
    // bits below.
    if (data.size() % kAesBlockSize != 0 || data.size() > 0x7FFFFFF0u) {
        return {};
    }
    std::unique_ptr<AesCbcChain> chain = AesCbcChain::Start(encrypt, key, iv);
    if (!chain) {
        return {};
    }
    std::vector<uint8_t> out(data.size());
    if (!chain->Process(data.data(), static_cast<uint32_t>(data.size()), out.data())) {
        return {};
    }
    return out;
}

}  // namespace

struct AesCbcDecryptor::Context {
    std::unique_ptr<AesCbcChain> chain;
};

// Defined here because unique_ptr needs the complete Context, which the header only declares.
AesCbcDecryptor::AesCbcDecryptor() = default;
AesCbcDecryptor::~AesCbcDecryptor() = default;
AesCbcDecryptor::AesCbcDecryptor(AesCbcDecryptor&&) noexcept = default;
AesCbcDecryptor& AesCbcDecryptor::operator=(AesCbcDecryptor&&) noexcept = default;

bool AesCbcDecryptor::Start(std::span<const uint8_t> key, const uint8_t iv[kAesBlockSize]) {
    // Dropping the old chain first leaves the object not started when a restart fails, so Process
    // then refuses.
    context_.reset();
    auto context = std::make_unique<Context>();
    context->chain = AesCbcChain::Start(false, key, iv);
    if (!context->chain) {
        return false;
    }
    context_ = std::move(context);
    return true;
}

bool AesCbcDecryptor::Process(const uint8_t* source, uint32_t count, uint8_t* destination) {
    if (!context_ || count % kAesBlockSize != 0 || count > 0x7FFFFFF0u) {
        return false;
    }
    return count == 0 || context_->chain->Process(source, count, destination);
}

uint32_t AesPaddingLength(const uint8_t lastBlock[kAesBlockSize]) {
    const uint8_t pad = lastBlock[kAesBlockSize - 1];
    if (pad == 0 || pad > kAesBlockSize) {
        return 0;
    }
    // A last byte of 4 needs bytes 12 to 15 to be 4 each; 16 makes the whole block padding.
    for (uint32_t i = kAesBlockSize - pad; i < kAesBlockSize; ++i) {
        if (lastBlock[i] != pad) {
            return 0;
        }
    }
    return pad;
}

std::optional<std::vector<uint8_t>> AesDecryptPadded(std::span<const uint8_t> key,
                                                     std::span<const uint8_t> data) {
    if (data.size() < 2 * kAesBlockSize || data.size() % kAesBlockSize != 0) {
        return std::nullopt;
    }
    // The first block is the IV and yields no output: 48 bytes of data give 32, and a padding of 5
    // leaves 27.
    std::vector<uint8_t> plain = CbcBlocks(key, data.data(), data.subspan(kAesBlockSize), false);
    if (plain.size() != data.size() - kAesBlockSize) {
        return std::nullopt;
    }
    const uint32_t pad = AesPaddingLength(plain.data() + plain.size() - kAesBlockSize);
    if (pad == 0) {
        return std::nullopt;
    }
    plain.resize(plain.size() - pad);
    return plain;
}

std::vector<uint8_t> AesCbcEncryptBlocks(std::span<const uint8_t> key, const uint8_t iv[kAesBlockSize],
                                         std::span<const uint8_t> data) {
    return CbcBlocks(key, iv, data, true);
}

std::vector<uint8_t> AesCbcDecryptBlocks(std::span<const uint8_t> key, const uint8_t iv[kAesBlockSize],
                                         std::span<const uint8_t> data) {
    return CbcBlocks(key, iv, data, false);
}

}  // namespace velpra
