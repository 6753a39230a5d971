// The CFF Name INDEX reader.
#include <gtest/gtest.h>

#include <string>

#include "fonts/CffFontSet.h"

using namespace velpra;

namespace {

// The span only borrows the string's bytes, so the string must outlive its use.
std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Header (hdrSize, offSize 1) followed by a Name INDEX of the names.
std::string Cff(const std::vector<std::string>& names, uint8_t hdrSize = 4, uint8_t offSize = 1) {
    std::string out = {1, 0, static_cast<char>(hdrSize), 1};
    out.append(hdrSize > 4 ? hdrSize - 4 : 0, 'x');
    out += static_cast<char>(names.size() >> 8);
    out += static_cast<char>(names.size() & 0xFF);
    out += static_cast<char>(offSize);
    uint32_t offset = 1;
    // The value is 64 bits wide because an offset size of 5 shifts by 32, which a 32-bit value
    // does not allow.
    auto putOffset = [&](uint64_t v) {
        for (int i = offSize - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    putOffset(offset);
    // An INDEX holds one offset more than it has names, counted from 1: First, Second and Last
    // give 1, 6, 12 and 16.
    for (const auto& n : names) putOffset(offset += static_cast<uint32_t>(n.size()));
    for (const auto& n : names) out += n;
    return out + "TopDICT...";
}

}  // namespace

TEST(CffNameTest, ReadsTheNameIndex) {
    struct Case {
        std::string data;
        int32_t result;
        std::string name;
    };
    // The last name read wins, and a failure keeps what was stored before it, hence "Fits" with
    // -1. "start" shows that the output was left alone. The cut at 10 bytes leaves one letter of
    // "Cut".
    const std::vector<Case> cases = {
        {Cff({"Hello-Bold"}), 0, "Hello-Bold"},
        {Cff({"Extra"}, 5), 0, "Extra"},
        {Cff({"Wide"}, 4, 2), 0, "Wide"},
        {Cff({"First", "Second", "Last"}), 0, "Last"},
        {Cff({"Fits", std::string(127, 'n')}), -1, "Fits"},
        {Cff({"Five"}, 4, 5), -1, "start"},
        {Cff({}), 0, "start"},
        {Cff({"Cut"}).substr(0, 10), -1, "start"},
        {std::string("\x01\x00\x04", 3), -1, "start"},
        // A count far beyond the data is refused before anything is allocated.
        {std::string("\x01\x00\x04\x01\xFF\xFF\x04\x00", 8), -1, "start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = "start";
        EXPECT_EQ(ReadCffFontName(Bytes(c.data), name), c.result);
        EXPECT_EQ(name, c.name);
    }
}
