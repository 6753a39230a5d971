#pragma once
// Named limits of the PDF reading code. Each can be lowered at build time
// (tests, fuzz builds) by defining the matching VELPRA_LIMIT_* macro.
#include <cstdint>

#ifndef VELPRA_LIMIT_DECODED_STREAM_BYTES
#define VELPRA_LIMIT_DECODED_STREAM_BYTES (256u * 1024u * 1024u)
#endif
#ifndef VELPRA_LIMIT_NESTING
#define VELPRA_LIMIT_NESTING 256
#endif
#ifndef VELPRA_LIMIT_LENGTH_RESOLUTION_DEPTH
#define VELPRA_LIMIT_LENGTH_RESOLUTION_DEPTH 8
#endif
#ifndef VELPRA_LIMIT_REFERENCE_CHAIN
#define VELPRA_LIMIT_REFERENCE_CHAIN 32
#endif

namespace velpra {

// Open arrays and dictionaries at one time while parsing, and the depth to
// which DeepCopy and Release descend into nested containers.
inline constexpr uint32_t kMaxNesting = VELPRA_LIMIT_NESTING;

// Streams whose indirect Length leads to another stream being parsed, and so on.
inline constexpr uint32_t kMaxLengthResolutionDepth = VELPRA_LIMIT_LENGTH_RESOLUTION_DEPTH;

// References followed in a row when an object's body is itself a reference.
inline constexpr uint32_t kMaxReferenceChain = VELPRA_LIMIT_REFERENCE_CHAIN;

// Stored bytes of a name token (one more when the name ends the data), and
// bytes of a bare keyword.
inline constexpr uint32_t kMaxNameLength = 126;
inline constexpr uint32_t kMaxKeywordLength = 127;

// Sizes the 16-bit counts of the pool blocks can hold.
inline constexpr uint32_t kMaxStringLength = 0xFFFF;
inline constexpr uint32_t kMaxContainerSlots = 0xFFFF;

// Bytes one stream may decode to when it is gathered in memory (each stage
// of a chain of filters counts on its own); more is taken as a decode error.
inline constexpr uint32_t kMaxDecodedStreamBytes = VELPRA_LIMIT_DECODED_STREAM_BYTES;

// Filters one stream may chain when it is decoded completely.
inline constexpr uint32_t kMaxStreamFilters = 16;

// Decoder calls in a row that neither take input nor produce output before
// the decoder is taken to be stuck.
inline constexpr uint32_t kMaxIdleDecodeCalls = 64;

}  // namespace velpra
