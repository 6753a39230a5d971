// Fuzz target for the CMap reader: the input is an embedded CMap program
// or a ToUnicode CMap.
// What it reads is written again as a CMap resource, which must scan as
// PostScript with balanced procedures and closed strings and carry no
// structure comment but its own resource comments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "fonts/CMapProgram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velpra;
    if (size > (1u << 20)) return 0;
    const CMapProgram program = ReadCMapProgram({data, size});
    for (const CMapRange& range : program.unicodeRanges) {
        if (range.cid == 0 || range.cid > 0x10FFFF || range.low.value > range.high.value) {
            fuzz::Fail("a ToUnicode mapping outside Unicode or a reversed range");
        }
    }
    for (const auto* ranges : {&program.codeSpaces, &program.cidRanges, &program.notdefRanges, &program.unicodeRanges}) {
        for (const CMapRange& range : *ranges) {
            if (range.low.length < 1 || range.low.length > 4 || range.high.length < 1 || range.high.length > 4) {
                fuzz::Fail("a CMap code outside 1 to 4 bytes");
            }
        }
    }
    std::string out;
    const std::string used = program.usedCMap.empty() ? std::string() : "/" + program.usedCMap;
    AppendCMapResource(out, program, "FuzzCMap", used, program.wMode < 0 ? 0 : program.wMode);
    fuzz::CheckOutputOrFail(out, false);
    return 0;
}
