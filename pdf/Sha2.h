#pragma once
// SHA-256, SHA-384 and SHA-512 digests of a sequence of byte pieces.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace velpra {

enum class Sha2Kind : uint8_t { k256, k384, k512 };

// Digest size in bytes: 32, 48 or 64.
uint32_t Sha2DigestSize(Sha2Kind kind);
// The digest of the pieces taken one after another.
std::vector<uint8_t> Sha2Digest(Sha2Kind kind, std::initializer_list<std::span<const uint8_t>> pieces);

}  // namespace velpra
