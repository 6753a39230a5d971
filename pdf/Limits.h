#pragma once
// Fixed sizes of the PDF reading code: what the format and the object layout
// allow. The limits against hostile files are the document's (base/Limits.h).
#include <cstdint>

namespace velpra {

// Stored bytes of a name token (one more when the name ends the data), and
// bytes of a bare keyword.
inline constexpr uint32_t kMaxNameLength = 126;
inline constexpr uint32_t kMaxKeywordLength = 127;

// Sizes the 16-bit counts of the pool blocks can hold.
inline constexpr uint32_t kMaxStringLength = 0xFFFF;
inline constexpr uint32_t kMaxContainerSlots = 0xFFFF;

// Filters one stream may chain when it is decoded completely.
inline constexpr uint32_t kMaxStreamFilters = 16;

// Decoder calls in a row that neither take input nor produce output before
// the decoder is taken to be stuck.
inline constexpr uint32_t kMaxIdleDecodeCalls = 64;

}  // namespace velpra

namespace velpra {

// Object headers a scan of a damaged file takes (the object budget of a
// rebuilt cross-reference table); headers beyond it are not read.
inline constexpr uint32_t kMaxRepairedObjects = 1u << 22;

}  // namespace velpra
