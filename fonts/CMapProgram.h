#pragma once
// The mappings of an embedded CMap program, read from its text and written
// again as a CMap resource of our own: the program is never run as it
// stands, so nothing but code ranges and CIDs reaches the interpreter.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velpra {

struct CMapCode {
    uint32_t value = 0;
    uint8_t length = 0;  // 1 to 4 bytes
};

struct CMapRange {
    CMapCode low;
    CMapCode high;
    uint32_t cid = 0;  // unused for code space ranges
};

struct CMapProgram {
    std::vector<CMapRange> codeSpaces;
    std::vector<CMapRange> cidRanges;  // cidchar entries are ranges of one code
    std::vector<CMapRange> notdefRanges;
    // bfchar and bfrange entries (the mappings of a ToUnicode CMap): cid
    // holds the first Unicode value of the range.
    std::vector<CMapRange> unicodeRanges;
    std::string usedCMap;  // the name given to usecmap, or empty
    std::string cmapName;  // the program's own CMapName, or empty
    std::string registry;
    std::string ordering;
    int32_t supplement = 0;
    int32_t wMode = -1;  // -1 when the program does not say
};

// Reads what the program defines; unknown or malformed parts are skipped.
CMapProgram ReadCMapProgram(std::span<const uint8_t> text);

// The CIDSystemInfo block shared by the CIDFont and CMap resources:
// "/CIDSystemInfo 3 dict dup begin" ... "end def\n", strings escaped.
void AppendCidSystemInfo(std::string& out, std::string_view registry, std::string_view ordering,
                         int32_t supplement);

// Appends a complete CMap resource named name (without slash) for the
// program's mappings; usedCMap is the name token text (with slash) of the
// CMap it builds on, or empty.
void AppendCMapResource(std::string& out, const CMapProgram& program, std::string_view name,
                        std::string_view usedCMap, int32_t wMode);

}  // namespace velpra
