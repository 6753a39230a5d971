// ICCBased spaces written as the CIE-based spaces of their profiles, and the
// alternate kept for profiles that cannot be used.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/ErrorCode.h"
#include "color/ColorSpaceResource.h"
#include "color/IccProfile.h"
#include "resources/OpenFileFixture.h"
#ifdef VELPRA_HAVE_LCMS2
#include <lcms2.h>

#include "color/TestProfiles.h"
#endif

using namespace velpra;
using namespace velpra::test;

namespace {

class IccSpaceTest : public OpenFileFixture {
protected:
    // Opens a file whose object 10 + 2k is [/ICCBased 11+2k 0 R], the
    // stream holding profiles[k] under dicts[k].
    void OpenProfiles(const std::vector<std::pair<std::string, std::string>>& streams) {
        PdfBuilder b = OnePage();
        for (size_t k = 0; k < streams.size(); ++k) {
            // Spaces get even numbers and their streams the odd ones after them: k = 2 gives space
            // 14 over stream 15.
            const uint32_t n = static_cast<uint32_t>(10 + 2 * k);
            b.Object(n, "[/ICCBased " + std::to_string(n + 1) + " 0 R]");
            b.Stream(n + 1, streams[k].first, streams[k].second);
        }
        Open(b.Build());
    }
    // Output writes the space as it is used in place, where Define would store it under a name. A
    // profile that falls back therefore gives nothing but its alternate, such as "DefaultRGB ",
    // while a usable one is defined under the number of its stream.
    std::string Body(uint32_t number) {
        auto space = CreateColorSpace(doc(), MakeReference(number, 0));
        EXPECT_NE(space, nullptr);
        if (!space) return {};
        EXPECT_EQ(space->Output(""), 0);
        return TakeOutput();
    }
};

// Run-length data of count zero bytes, a few bytes of file for a long stream.
std::string Zeros(size_t count) {
    std::string out;
    // In run-length data a length byte above 128 repeats the next byte 257 - length times, so 0x81
    // stands for 128 zeros. The explicit size keeps the NUL in the string.
    for (; count >= 128; count -= 128) out += std::string("\x81\x00", 2);
    // A length byte below 128 is followed by length + 1 literal bytes, and 0x80 ends the data.
    // Zeros(300) is two repeat pairs, then the byte 43 with 44 zeros, then the end byte.
    if (count > 0) out += static_cast<char>(count - 1) + std::string(count, '\0');
    return out + "\x80";
}

}  // namespace

#ifdef VELPRA_HAVE_LCMS2

TEST_F(IccSpaceTest, EachKindOfProfileBecomesItsCieSpace) {
    struct Case {
        const char* kind;
        int32_t components;
        std::string profile;
        // Fragments that must all occur in the text; the numbers between them, such as matrix and
        // table entries, are left unchecked.
        std::vector<std::string> parts;
    };
    // The sampled curve caps its index at 254, so that input 1 still has a second sample to
    // interpolate towards. In the tables ff8080 is L 100, a 0, b 0: under /RangeABC the byte 0x80
    // maps to -128 + 128 = 0. The gray matrix carries full gray to the D50 white point, 0.9642 1
    // 0.8249.
    const std::vector<Case> cases = {
        // sRGB is what the interpreter's RGB stands for, and far faster.
        {"sRGB", 3, SrgbProfile(), {"/N11 [/DeviceRGB] /ColorSpace defineRes pop\n"}},
        {"power and sampled curves", 3, WideGammaRgbProfile(1.8),
         {"[/CIEBasedABC <<\n/DecodeABC [{1.8 exp}bind\n{1.8 exp}bind\n{255 mul dup cvi dup 254 gt {pop 254} if",
          "}\nexch 2 getinterval aload pop 1 index sub 3 -1 roll mul add}bind]\n/MatrixABC ["}},
        {"gray", 1, GrayProfile(1.5),
         {"[/CIEBasedA <<\n/DecodeA {1.5 exp}bind\n/MatrixA [0.9642 1 0.8249]\n"
          "/RangeLMN [0 0.9642 0 1 0 0.8249]\n/WhitePoint [0.9642 1 0.8249]\n>>]"}},
        // A table that follows the sRGB curve is written as that curve.
        {"gray by a table", 1, SrgbTableGrayProfile(),
         {"[/CIEBasedA <<\n/DecodeA {dup 0.04045 ge {0.9478", " add dup 0 lt {pop 0} if 2.4 exp 0 add} {0.077"}},
        // The last grid point (full red, green and blue) is white.
        {"RGB table", 3, RotatingRgbTableProfile(),
         {"[/CIEBasedDEF <<\n/RangeDEF [0 1 0 1 0 1]\n/RangeHIJ [0 1 0 1 0 1]\n/Table [17 17 17 [\n<",
          "ff8080>\n]]\n/RangeABC [0 100 -128 127 -128 127]\n/DecodeABC [{16 add 116 div}"}},
        // The first grid point (no ink) is white.
        {"CMYK table", 4, CmykTableProfile(),
         {"/RangeHIJK [0 1 0 1 0 1 0 1]\n/Table [9 9 9 9 [\n[\n<ff8080", "]\n]]\n/RangeABC"}},
    };
    std::vector<std::pair<std::string, std::string>> streams;
    // Streams keep the order of the cases, so index k finds both the case and its space, object 10
    // + 2k.
    for (const Case& c : cases) streams.push_back({"<< /N " + std::to_string(c.components) + " >>", c.profile});
    OpenProfiles(streams);
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].kind);
        const std::string body = Body(static_cast<uint32_t>(10 + 2 * k));
        for (const std::string& part : cases[k].parts) EXPECT_NE(body.find(part), std::string::npos) << part;
        // Tables stay within the lines and the size a printer handles well.
        EXPECT_LT(body.size(), 48u * 1024);
        size_t longest = 0;
        for (size_t at = 0, next; at < body.size(); at = next + 1) {
            next = body.find('\n', at);
            // A last line without a newline runs to the end of the text; at then passes the size
            // and the loop ends.
            if (next == std::string::npos) next = body.size();
            longest = std::max(longest, next - at);
        }
        EXPECT_LT(longest, 255u);
    }
    // A fallback would leave a content problem here, so this shows that each profile was really
    // used.
    EXPECT_EQ(doc().contentProblem.code, 0);
    EXPECT_EQ(ErrorCode(), 0);
}

// Level 2 has CIEBasedA and CIEBasedABC but not the table spaces: those
// profiles take their alternate there.
TEST_F(IccSpaceTest, AtLevel2TableProfilesTakeTheirAlternate) {
    OpenProfiles({{"<< /N 3 >>", WideGammaRgbProfile(1.8)},
                  {"<< /N 3 /Alternate /DeviceRGB >>", RotatingRgbTableProfile()},
                  {"<< /N 4 /Alternate /DeviceCMYK >>", CmykTableProfile()},
                  {"<< /N 1 >>", GrayProfile(1.5)}});
    // The level is set before any space is written, because the choice between a CIE space and the
    // alternate depends on it.
    doc().languageLevel = 2;
    EXPECT_NE(Body(10).find("[/CIEBasedABC <<"), std::string::npos);
    EXPECT_EQ(Body(12), "DefaultRGB ");
    EXPECT_EQ(Body(14), "DefaultCMYK ");
    EXPECT_NE(Body(16).find("[/CIEBasedA <<"), std::string::npos);
    // Taking the alternate because of the language level is not recorded as an error.
    EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(IccSpaceTest, ProfilesThatCannotBeUsedLeaveTheAlternate) {
    std::string damaged = SrgbProfile();
    // An ICC header is 128 bytes and the tag count four more, so the damage starts at the tag
    // table and leaves the header readable.
    for (size_t i = 132; i < damaged.size(); i += 7) damaged[i] = static_cast<char>(0xA5);
    std::string lab;
    {
        cmsHPROFILE profile = cmsCreateLab4Profile(nullptr);
        cmsUInt32Number size = 0;
        // The first call, without a buffer, only reports the size; the second fills the string.
        cmsSaveProfileToMem(profile, nullptr, &size);
        lab.resize(size);
        cmsSaveProfileToMem(profile, lab.data(), &size);
        cmsCloseProfile(profile);
    }
    struct Case {
        const char* what;
        std::string dict;
        std::string data;
        std::string body;
    };
    // Where the dictionary has no /Alternate the fallback follows /N: 1 gives DefaultGray, 3
    // DefaultRGB and 4 DefaultCMYK.
    const std::vector<Case> cases = {
        {"damaged tags", "<< /N 3 /Alternate /DeviceRGB >>", damaged, "DefaultRGB "},
        {"cut short", "<< /N 3 /Alternate /DeviceRGB >>", SrgbProfile().substr(0, 300), "DefaultRGB "},
        {"too short for a header", "<< /N 3 >>", "acsp", "DefaultRGB "},
        {"components not the profile's", "<< /N 3 /Alternate /DeviceRGB >>", GrayProfile(2.2), "DefaultRGB "},
        {"Lab data", "<< /N 3 /Alternate /DeviceRGB >>", lab, "DefaultRGB "},
        {"longer than any profile read", "<< /N 4 /Filter /RunLengthDecode >>", Zeros(kMaxProfileBytes + 1),
         "DefaultCMYK "},
        {"data that does not decode", "<< /N 1 /Filter /FlateDecode >>", "not flate", "DefaultGray "},
    };
    std::vector<std::pair<std::string, std::string>> streams;
    for (const Case& c : cases) streams.push_back({c.dict, c.data});
    OpenProfiles(streams);
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        // Cleared for each case, so that a problem left by the one before cannot satisfy the check
        // below.
        doc().contentProblem = {};
        EXPECT_EQ(Body(static_cast<uint32_t>(10 + 2 * k)), cases[k].body);
        EXPECT_EQ(doc().contentProblem.code, kErrColorSpace);
    }
    // The page still prints: nothing reaches the session's record.
    EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(IccSpaceTest, SpacesOfOneProfileShareItsDefinition) {
    OpenProfiles({{"<< /N 4 >>", CmykTableProfile()}});
    ResolvedObject array(doc(), MakeReference(10, 0));
    // Two uses pass the array itself and the third a reference to it. All share the profile's
    // /N11, and only the reference adds a name, /N10, that looks /N11 up.
    for (PdfObject value : {array.Get(), array.Get(), MakeReference(10, 0)}) {
        auto space = CreateColorSpace(doc(), value);
        ASSERT_NE(space, nullptr);
        ASSERT_EQ(space->Define(), 0);
    }
    const std::string out = TakeOutput();
    EXPECT_EQ(out.find("/N11 [/CIEBasedDEFG"), 0u);
    // The first CIEBasedDEFG starts at offset 7, so a search from 20 finds only a second
    // definition.
    EXPECT_EQ(out.find("CIEBasedDEFG", 20), std::string::npos);
    EXPECT_NE(out.find("\n/N10 /N11 /ColorSpace findRes  /ColorSpace defineRes pop\n"), std::string::npos);
}

TEST_F(IccSpaceTest, TheProfileIsReadOnceForEveryUse) {
    // 200 bytes are enough for a header but hold no valid profile.
    OpenProfiles({{"<< /N 3 /Alternate /DeviceRGB >>", std::string(200, 'x')}});
    auto space = CreateColorSpace(doc(), MakeReference(10, 0));
    ASSERT_NE(space, nullptr);
    ASSERT_EQ(space->Output(""), 0);
    EXPECT_EQ(doc().contentProblem.code, kErrColorSpace);
    // With the record cleared, a second reading would report the problem again. It stays empty, so
    // a failed profile is remembered as well, and the alternate is still written.
    doc().contentProblem = {};
    ASSERT_EQ(space->Output(""), 0);
    EXPECT_EQ(doc().contentProblem.code, 0);
    EXPECT_EQ(TakeOutput(), "DefaultRGB DefaultRGB ");
}

#endif

// Stands outside the lcms2 guard and so also runs in builds without that library.
TEST_F(IccSpaceTest, ProfileDescriptionsRejectBadSizesWithAReason) {
    ProfileDescription description;
    std::string problem;
    const std::string tiny(100, 'a');
    EXPECT_FALSE(DescribeProfile({reinterpret_cast<const uint8_t*>(tiny.data()), tiny.size()}, 3, description,
                                 problem));
    EXPECT_FALSE(problem.empty());
    // No filter is named, so the run-length bytes are themselves the profile: 18 bytes, far too
    // few for a header.
    OpenProfiles({{"<< /N 1 >>", Zeros(16)}});
    EXPECT_EQ(Body(10), "DefaultGray ");
}
