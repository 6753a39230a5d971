#pragma once
// The SHA-2 password hash of the AES-256 revisions of the standard security
// handler: plain SHA-256 for revision 5, the iterated SHA-256/384/512 hash
// with AES-128 rounds for revision 6.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace velpra {

inline constexpr uint32_t kAes256KeySize = 32;
// Passwords of these revisions count by their first 127 bytes.
inline constexpr uint32_t kMaxAes256PasswordBytes = 127;

// The password bytes as revision 6 hashes them: UTF-8 text with the
// mappings of the SASLprep profile (spaces other than U+0020 become U+0020,
// characters commonly mapped to nothing go) and its normalisation (NFKC),
// then its first 127 bytes. Revision 5 and bytes that are not UTF-8 are only
// cut.
std::vector<uint8_t> PrepareAes256Password(uint32_t revision, std::span<const uint8_t> password);

// The 32-byte hash of password, the 8-byte salt and userData (the 48 bytes
// of U for owner checks, empty for user checks).
std::array<uint8_t, kAes256KeySize> Aes256PasswordHash(uint32_t revision, std::span<const uint8_t> password,
                                                       std::span<const uint8_t> salt,
                                                       std::span<const uint8_t> userData);

}  // namespace velpra
