#include "pdf/Sha2.h"

#include <algorithm>

#include "platform/Cryptography.h"

namespace velpra {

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
    const DigestAlgorithm algorithm = kind == Sha2Kind::k384   ? DigestAlgorithm::kSha384
                                      : kind == Sha2Kind::k512 ? DigestAlgorithm::kSha512
                                                               : DigestAlgorithm::kSha256;
    if (!ComputeDigest(algorithm, pieces, digest.data())) {
        // Only an allocation failure inside the library gets here; a digest of
        // zeros matches no stored hash, so the password check fails.
        std::fill(digest.begin(), digest.end(), uint8_t{0});
    }
    return digest;
}

}  // namespace velpra
