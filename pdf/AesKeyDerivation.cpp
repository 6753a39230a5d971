/*
 * Turns a password into the 32-byte hash used with AES-256 encryption. PrepareAes256Password comes
 * first: for revision 6 and up it decodes the UTF-8, maps and normalises the characters, and cuts
 * the result. Aes256PasswordHash then digests password, salt and user data once with SHA-256, and
 * from revision 6 feeds that digest to IteratedHash. The salt enters only that first digest, while
 * the password and user data return in each round.
 */
#include "pdf/AesKeyDerivation.h"

#include <algorithm>
#include <vector>

#include "pdf/Aes.h"
#include "pdf/Sha2.h"
#include "platform/TextNormalization.h"

namespace velpra {

namespace {

constexpr uint32_t kMinimumRounds = 64;
constexpr uint32_t kRepetitions = 64;

// The iterated hash: at least 64 rounds, then until the last byte of the
// round's AES output is at most the round count less 32 (so at most 288).
std::vector<uint8_t> IteratedHash(std::span<const uint8_t> password, std::vector<uint8_t> k,
                                  std::span<const uint8_t> userData) {
    std::vector<uint8_t> k1;
    std::vector<uint8_t> e;
    for (uint32_t round = 0;;) {
        // One round encrypts 64 copies of password, k and user data. The 64 repetitions make the
        // length a multiple of 16 whatever the parts measure, as the unpadded cipher requires: an
        // empty password, a 32-byte k and no user data give 2048 bytes.
        k1.clear();
        k1.reserve((password.size() + k.size() + userData.size()) * kRepetitions);
        for (uint32_t i = 0; i < kRepetitions; ++i) {
            k1.insert(k1.end(), password.begin(), password.end());
            k1.insert(k1.end(), k.begin(), k.end());
            k1.insert(k1.end(), userData.begin(), userData.end());
        }
        // The first 16 bytes of k are the AES-128 key and the next 16 the IV, so k must hold at
        // least 32 bytes; each digest chosen below does.
        e = AesCbcEncryptBlocks(std::span<const uint8_t>(k.data(), 16), k.data() + 16, k1);
        if (e.size() != k1.size() || e.empty()) {
            return std::vector<uint8_t>(kAes256KeySize, 0);
        }
        // The first 16 bytes as a big-endian number modulo 3: 256 is 1
        // modulo 3, so that is the sum of the bytes modulo 3.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < 16; ++i) sum += e[i];
        static constexpr Sha2Kind kKinds[3] = {Sha2Kind::k256, Sha2Kind::k384, Sha2Kind::k512};
        // The remainder picks the digest, and with it the length of the next k: a sum of 2000
        // leaves 2, so SHA-512 gives 64 bytes.
        k = Sha2Digest(kKinds[sum % 3], {e});
        ++round;
        // The minimum is tested first because round - 32 is unsigned and would wrap in the early
        // rounds, ending the loop at once. Round 64 stops on a last byte of up to 32, round 100 on
        // one of up to 68.
        if (round >= kMinimumRounds && e.back() <= round - 32) {
            break;
        }
    }
    // The last digest may have 48 or 64 bytes; its first 32 are the result.
    k.resize(kAes256KeySize);
    return k;
}

// Decodes one UTF-8 sequence at text[*at]; false for a malformed one.
bool NextCodePoint(std::span<const uint8_t> text, size_t* at, uint32_t* codePoint) {
    // The caller must ensure that *at lies inside text. On failure *at stays where it was; on
    // success it moves past the whole sequence.
    const uint8_t lead = text[*at];
    uint32_t count = 0;
    uint32_t value = 0;
    if (lead < 0x80) {
        *codePoint = lead;
        ++*at;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        count = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 3;
        value = lead & 0x07;
    } else {
        return false;
    }
    // count is the number of continuation bytes, so count + 1 bytes must remain: a three-byte lead
    // with two bytes left is refused.
    if (text.size() - *at <= count) {
        return false;
    }
    for (uint32_t i = 1; i <= count; ++i) {
        const uint8_t next = text[*at + i];
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values beyond Unicode. C0 80 decodes to 0, below the
    // 0x80 that a two-byte form must reach.
    if (value < kSmallest[count] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return false;
    }
    *codePoint = value;
    *at += count + 1;
    return true;
}

// Expects a code point of at most 0x10FFFF, which NextCodePoint ensures. U+00E9 becomes C3 A9.
void AppendUtf8(std::vector<uint8_t>& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
        out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
        out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<uint8_t>(0xF0 | (c >> 18)));
        out.push_back(static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    }
}

// Spaces other than U+0020 (RFC 3454 table C.1.2).
bool IsNonAsciiSpace(uint32_t c) {
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Characters commonly mapped to nothing (RFC 3454 table B.1).
bool IsMappedToNothing(uint32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D) ||
           (c >= 0x200B && c <= 0x200D) || c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

}  // namespace

std::vector<uint8_t> PrepareAes256Password(uint32_t revision, std::span<const uint8_t> password) {
    std::vector<uint8_t> out;
    // Revision 5 starts out as not well formed and so takes the same path as malformed text: the
    // raw bytes, merely cut.
    bool wellFormed = revision >= 6;
    if (wellFormed) {
        out.reserve(password.size());
        for (size_t at = 0; at < password.size();) {
            uint32_t c = 0;
            if (!NextCodePoint(password, &at, &c)) {
                wellFormed = false;
                break;
            }
            // U+200B is in both tables; mapping to nothing comes first.
            if (IsMappedToNothing(c)) continue;
            AppendUtf8(out, IsNonAsciiSpace(c) ? 0x20 : c);
        }
    }
    if (wellFormed) {
        // SASLprep's normalisation, after its mappings.
        std::vector<uint8_t> normal;
        // If normalisation fails, the mapped text stands as it is.
        if (NormalizeUtf8Nfkc(out, normal)) out.swap(normal);
    } else {
        // Replaces whatever was mapped before the malformed sequence, so the result never mixes
        // mapped and raw bytes.
        out.assign(password.begin(), password.end());
    }
    // The cut counts bytes after normalisation and may fall inside a multi-byte character.
    if (out.size() > kMaxAes256PasswordBytes) {
        out.resize(kMaxAes256PasswordBytes);
    }
    return out;
}

std::array<uint8_t, kAes256KeySize> Aes256PasswordHash(uint32_t revision, std::span<const uint8_t> password,
                                                       std::span<const uint8_t> salt,
                                                       std::span<const uint8_t> userData) {
    // Repeats the cut so that a password passed in without preparation obeys the same limit.
    password = password.first(std::min<size_t>(password.size(), kMaxAes256PasswordBytes));
    std::vector<uint8_t> k = Sha2Digest(Sha2Kind::k256, {password, salt, userData});
    if (revision >= 6) {
        k = IteratedHash(password, std::move(k), userData);
    }
    std::array<uint8_t, kAes256KeySize> out{};
    std::copy_n(k.begin(), std::min<size_t>(k.size(), out.size()), out.begin());
    return out;
}

}  // namespace velpra
