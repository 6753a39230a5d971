// The ciphers and digests from OpenSSL's libcrypto.
#include "platform/Cryptography.h"

#include <openssl/evp.h>

namespace velpra {

namespace {

// Lets unique_ptr own a context, so every early return in Start frees it.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

class OpenSslChain final : public AesCbcChain {
public:
    explicit OpenSslChain(EVP_CIPHER_CTX* context) : context_(context) {}
    bool Process(const uint8_t* source, uint32_t count, uint8_t* destination) override {
        // OpenSSL takes the length as an int, so the cap is the largest multiple of 16 that fits
        // one. A count such as 24 is refused because, with padding off, the context would hold
        // back the last 8 bytes.
        if (count % kCipherBlockSize != 0 || count > 0x7FFFFFF0u) return false;
        if (count == 0) return true;
        // Without padding the output of whole blocks is exactly the input's size.
        int written = 0;
        // The context remembers the last cipher block, which is how the next call continues the
        // chain.
        return EVP_CipherUpdate(context_.get(), destination, &written, source, static_cast<int>(count)) == 1 &&
               written == static_cast<int>(count);
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context_;
};

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::unique_ptr<AesCbcChain> AesCbcChain::Start(bool encrypt, std::span<const uint8_t> key,
                                                const uint8_t iv[kCipherBlockSize]) {
    // The key size alone picks the cipher: 16 bytes give AES-128, 32 give AES-256, and 24 gives
    // null.
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc() : key.size() == 32 ? EVP_aes_256_cbc() : nullptr;
    if (cipher == nullptr) return nullptr;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    // Padding is on by default in OpenSSL. Left on, decryption would hold back the last block and
    // Process would fail its size check.
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        return nullptr;
    }
    // Ownership of the context passes to the chain, whose member frees it.
    return std::make_unique<OpenSslChain>(context.release());
}

bool ComputeDigest(DigestAlgorithm algorithm, std::initializer_list<std::span<const uint8_t>> pieces,
                   uint8_t* digest) {
    const EVP_MD* md = algorithm == DigestAlgorithm::kSha384   ? EVP_sha384()
                       : algorithm == DigestAlgorithm::kSha512 ? EVP_sha512()
                                                               : EVP_sha256();
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    // ok carries the first failure through to the end: each later call is skipped once it is
    // false, so a null context is never used.
    bool ok = context != nullptr && EVP_DigestInit_ex(context.get(), md, nullptr) == 1;
    for (std::span<const uint8_t> piece : pieces) {
        // An empty piece adds nothing to the digest, and its data pointer may be null.
        ok = ok && (piece.empty() || EVP_DigestUpdate(context.get(), piece.data(), piece.size()) == 1);
    }
    unsigned int written = 0;
    return ok && EVP_DigestFinal_ex(context.get(), digest, &written) == 1 &&
           written == static_cast<unsigned int>(EVP_MD_get_size(md));
}

}  // namespace velpra
