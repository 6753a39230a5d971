#include "pdf/Aes.h"

#include <openssl/evp.h>

namespace velpra {

namespace {

const EVP_CIPHER* CbcCipherForKey(size_t keySize) {
    if (keySize == 16) return EVP_aes_128_cbc();
    if (keySize == 32) return EVP_aes_256_cbc();
    return nullptr;
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Unpadded CBC in either direction over whole blocks.
std::vector<uint8_t> CbcBlocks(std::span<const uint8_t> key, const uint8_t iv[kAesBlockSize],
                               std::span<const uint8_t> data, bool encrypt) {
    const EVP_CIPHER* cipher = CbcCipherForKey(key.size());
    if (cipher == nullptr || data.size() % kAesBlockSize != 0 || data.size() > 0x7FFFFFF0u) {
        return {};
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context ||
        EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        return {};
    }
    std::vector<uint8_t> out(data.size() + kAesBlockSize);
    int written = 0;
    if (!data.empty() &&
        EVP_CipherUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1) {
        return {};
    }
    out.resize(static_cast<size_t>(written));
    return out;
}

}  // namespace

struct AesCbcDecryptor::Context {
    CipherContext cipher;
};

AesCbcDecryptor::AesCbcDecryptor() = default;
AesCbcDecryptor::~AesCbcDecryptor() = default;
AesCbcDecryptor::AesCbcDecryptor(AesCbcDecryptor&&) noexcept = default;
AesCbcDecryptor& AesCbcDecryptor::operator=(AesCbcDecryptor&&) noexcept = default;

bool AesCbcDecryptor::Start(std::span<const uint8_t> key, const uint8_t iv[kAesBlockSize]) {
    context_.reset();
    const EVP_CIPHER* cipher = CbcCipherForKey(key.size());
    if (cipher == nullptr) {
        return false;
    }
    auto context = std::make_unique<Context>();
    context->cipher.reset(EVP_CIPHER_CTX_new());
    if (!context->cipher ||
        EVP_DecryptInit_ex(context->cipher.get(), cipher, nullptr, key.data(), iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(context->cipher.get(), 0) != 1) {
        return false;
    }
    context_ = std::move(context);
    return true;
}

bool AesCbcDecryptor::Process(const uint8_t* source, uint32_t count, uint8_t* destination) {
    if (!context_ || count % kAesBlockSize != 0 || count > 0x7FFFFFF0u) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // Without padding the output of whole blocks is exactly the input's size.
    int written = 0;
    return EVP_DecryptUpdate(context_->cipher.get(), destination, &written, source,
                             static_cast<int>(count)) == 1 &&
           written == static_cast<int>(count);
}

uint32_t AesPaddingLength(const uint8_t lastBlock[kAesBlockSize]) {
    const uint8_t pad = lastBlock[kAesBlockSize - 1];
    if (pad == 0 || pad > kAesBlockSize) {
        return 0;
    }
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
