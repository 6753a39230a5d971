// The ciphers and digests from the system's CNG (bcrypt).
#include "platform/Cryptography.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <vector>

namespace velpra {

namespace {

// Negative NTSTATUS values are warnings and errors; zero and the positive, informational ones
// count as success.
bool Succeeded(NTSTATUS status) { return status >= 0; }

class CngChain final : public AesCbcChain {
public:
    // The IV is copied because CNG overwrites the buffer it is given, while the caller's is const.
    CngChain(bool encrypt, const uint8_t iv[kCipherBlockSize]) : encrypt_(encrypt) {
        std::memcpy(iv_, iv, kCipherBlockSize);
    }
    // The key goes before the provider it was made from. A null handle means that Open stopped
    // before that step.
    ~CngChain() override {
        if (key_ != nullptr) BCryptDestroyKey(key_);
        if (algorithm_ != nullptr) BCryptCloseAlgorithmProvider(algorithm_, 0);
    }
    // A copy would release the same two handles a second time.
    CngChain(const CngChain&) = delete;
    CngChain& operator=(const CngChain&) = delete;

    // Must succeed before Process is called. On failure it leaves what it has opened to the
    // destructor, so Start only has to drop the object.
    bool Open(std::span<const uint8_t> key) {
        if (!Succeeded(BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
            // A failed call may leave the handle undefined; null keeps the destructor from closing
            // it.
            algorithm_ = nullptr;
            return false;
        }
        auto* mode = reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC));
        // The mode has to be set before the key is generated, since the key takes the provider's
        // mode at that moment. The size is in bytes and includes the terminating NUL.
        if (!Succeeded(BCryptSetProperty(algorithm_, BCRYPT_CHAINING_MODE, mode, sizeof(BCRYPT_CHAIN_MODE_CBC), 0))) {
            return false;
        }
        if (!Succeeded(BCryptGenerateSymmetricKey(algorithm_, &key_, nullptr, 0, const_cast<PUCHAR>(key.data()),
                                                  static_cast<ULONG>(key.size()), 0))) {
            key_ = nullptr;
            return false;
        }
        return true;
    }

    // CNG keeps the chain in the IV buffer: it holds the last cipher block
    // after each call.
    bool Process(const uint8_t* source, uint32_t count, uint8_t* destination) override {
        // No padding flag is passed below, so CNG accepts whole blocks only and returns as many
        // bytes as it was given.
        if (count % kCipherBlockSize != 0) return false;
        if (count == 0) return true;
        // CNG's input parameter is not const. The copy also lets source and destination be the
        // same memory.
        std::vector<uint8_t> input(source, source + count);
        ULONG written = 0;
        const NTSTATUS status =
            encrypt_ ? BCryptEncrypt(key_, input.data(), count, nullptr, iv_, kCipherBlockSize, destination, count,
                                     &written, 0)
                     : BCryptDecrypt(key_, input.data(), count, nullptr, iv_, kCipherBlockSize, destination, count,
                                     &written, 0);
        return Succeeded(status) && written == count;
    }

private:
    bool encrypt_;
    uint8_t iv_[kCipherBlockSize];
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_KEY_HANDLE key_ = nullptr;
};

}  // namespace

std::unique_ptr<AesCbcChain> AesCbcChain::Start(bool encrypt, std::span<const uint8_t> key,
                                                const uint8_t iv[kCipherBlockSize]) {
    // CNG would also take a 24-byte AES key, so the size is checked here to keep to the two that
    // the interface allows.
    if (key.size() != 16 && key.size() != 32) return nullptr;
    auto chain = std::make_unique<CngChain>(encrypt, iv);
    if (!chain->Open(key)) return nullptr;
    return chain;
}

bool ComputeDigest(DigestAlgorithm algorithm, std::initializer_list<std::span<const uint8_t>> pieces,
                   uint8_t* digest) {
    const wchar_t* name = algorithm == DigestAlgorithm::kSha384   ? BCRYPT_SHA384_ALGORITHM
                          : algorithm == DigestAlgorithm::kSha512 ? BCRYPT_SHA512_ALGORITHM
                                                                  : BCRYPT_SHA256_ALGORITHM;
    // BCryptFinishHash demands the exact digest length, so this must match the algorithm chosen
    // above.
    const ULONG size = algorithm == DigestAlgorithm::kSha384 ? 48 : algorithm == DigestAlgorithm::kSha512 ? 64 : 32;
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&provider, name, nullptr, 0))) return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // With no buffer given for the hash object, CNG allocates it and BCryptDestroyHash releases
    // it.
    bool ok = Succeeded(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0));
    for (std::span<const uint8_t> piece : pieces) {
        ok = ok && (piece.empty() || Succeeded(BCryptHashData(hash, const_cast<PUCHAR>(piece.data()),
                                                              static_cast<ULONG>(piece.size()), 0)));
    }
    ok = ok && Succeeded(BCryptFinishHash(hash, digest, size, 0));
    // Reached on failure too, when hash may still be null. The hash is destroyed before its
    // provider is closed.
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(provider, 0);
    return ok;
}

}  // namespace velpra
