#pragma once

#include <cstdint>

namespace velpra::ducto {

// Lookup tables for the CCITT (T.4 / T.6) codes, indexed by the next 13
// bits of input (most significant first).
struct CcittCode {
    int16_t value;  // run length, or a mode for the two-dimensional table
    uint8_t length; // code length in bits; 0 = no code starts with these bits
};

// Modes of the two-dimensional table.
enum CcittMode : int16_t {
    kModePass = 0,
    kModeHorizontal = 1,
    kModeVertical0 = 5, // vertical modes are kModeVertical0 + offset (-3..3)
    kModeExtension = 20
};

constexpr int kCcittLookupBits = 13;

struct CcittTables {
    CcittCode white[1 << kCcittLookupBits];
    CcittCode black[1 << kCcittLookupBits];
    CcittCode mode[1 << kCcittLookupBits];
    bool consistent; // false if two codes of one table collide (a table bug)
};

const CcittTables& ccittTables();

} // namespace velpra::ducto
