#include "pdf/Sha2.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace velpra {

namespace {

const EVP_MD* Algorithm(Sha2Kind kind) {
    switch (kind) {
        case Sha2Kind::k384: return EVP_sha384();
        case Sha2Kind::k512: return EVP_sha512();
        case Sha2Kind::k256: break;
    }
    return EVP_sha256();
}

struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

uint32_t Sha2DigestSize(Sha2Kind kind) {
    switch (kind) {
        case Sha2Kind::k384: return 48;
        case Sha2Kind::k512: return 64;
        case Sha2Kind::k256: break;
    }
    return 32;
}

std::vector<uint8_t> Sha2Digest(Sha2Kind kind, std::initializer_list<std::span<const uint8_t>> pieces) {
    std::vector<uint8_t> digest(Sha2DigestSize(kind));
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    bool ok = context != nullptr && EVP_DigestInit_ex(context.get(), Algorithm(kind), nullptr) == 1;
    for (std::span<const uint8_t> piece : pieces) {
        ok = ok && (piece.empty() || EVP_DigestUpdate(context.get(), piece.data(), piece.size()) == 1);
    }
    unsigned int written = 0;
    ok = ok && EVP_DigestFinal_ex(context.get(), digest.data(), &written) == 1 && written == digest.size();
    if (!ok) {
        // Only an allocation failure inside the library gets here; a digest of
        // zeros matches no stored hash, so the password check fails.
        std::fill(digest.begin(), digest.end(), uint8_t{0});
    }
    return digest;
}

}  // namespace velpra
