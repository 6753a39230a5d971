/*
 * Computes a digest over input that may arrive in pieces of any size. Bytes gather in a 64-byte
 * buffer, and each full buffer is mixed into the four state words. The bit count also tells how
 * full the buffer is, so no separate fill index is kept. Finishing sends padding and length
 * through the same update path, then reads the state and resets for the next message.
 */
#include "pdf/Md5.h"

#include <cstring>

namespace velpra {

namespace {

// n must lie between 1 and 31, as a shift by 32 is undefined; the table's shifts run from 4 to 23.
constexpr uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-step sine constants and shift amounts, four rounds of sixteen steps.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

void Md5::Reset() {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    bitCount_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
}

void Md5::Transform(const uint8_t block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Words are assembled low byte first whatever the host's byte order: 01 02 03 04 becomes
        // 0x04030201.
        m[i] = uint32_t{block[4 * i]} | (uint32_t{block[4 * i + 1]} << 8) |
               (uint32_t{block[4 * i + 2]} << 16) | (uint32_t{block[4 * i + 3]} << 24);
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int step = 0; step < 64; ++step) {
        const int round = step / 16;
        uint32_t f;
        int index;
        switch (round) {
            case 0: f = (b & c) | (~b & d); index = step; break;
            // Each round reads all 16 words once in its own order; this one starts at step 16 with
            // word 81 % 16 = 1, then 6, 11 and 0.
            case 1: f = (d & b) | (~d & c); index = (5 * step + 1) % 16; break;
            case 2: f = b ^ c ^ d; index = (3 * step + 5) % 16; break;
            default: f = c ^ (b | ~d); index = (7 * step) % 16; break;
        }
        // The sums rely on unsigned wraparound modulo 2^32.
        const uint32_t rotated = RotateLeft(a + f + kSine[step] + m[index], kShift[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::Update(const uint8_t* bytes, size_t count) {
    // The fill level must be taken before the count grows. Adding 100 bytes to an empty context
    // transforms 64 and leaves 36 buffered.
    size_t filled = static_cast<size_t>((bitCount_ / 8) % 64);
    bitCount_ += static_cast<uint64_t>(count) * 8;
    while (count > 0) {
        const size_t take = count < 64 - filled ? count : 64 - filled;
        std::memcpy(buffer_ + filled, bytes, take);
        filled += take;
        bytes += take;
        count -= take;
        if (filled == 64) {
            Transform(buffer_);
            filled = 0;
        }
    }
}

void Md5::Finish(uint8_t digest[kDigestSize]) {
    uint8_t lengthBytes[8];
    // The length is saved before padding, because Update counts the padding bytes too.
    const uint64_t bits = bitCount_;
    for (int i = 0; i < 8; ++i) {
        lengthBytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    // 0x80, zeros up to 56 mod 64, then the message length in bits.
    static constexpr uint8_t kPadding[64] = {0x80};
    const size_t filled = static_cast<size_t>((bits / 8) % 64);
    // With 3 bytes buffered this adds 53 to reach 56; with 60 it adds 60, filling that block and
    // reaching 56 in the next. The 8 length bytes then complete a block, so the state is final
    // when the digest is read.
    Update(kPadding, filled < 56 ? 56 - filled : 120 - filled);
    Update(lengthBytes, 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
        }
    }
    Reset();
}

}  // namespace velpra
