// Indexed, Separation, DeviceN and Pattern spaces: nested spaces, lookup
// tables, tint transforms and their fallbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ErrorCode.h"
#include "codec/CodecChannel.h"
#include "color/ColorSpaceResource.h"
#include "ps/DataEmbedding.h"
#include "resources/OpenFileFixture.h"
#include "resources/ResourceRegistry.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// Expected text goes through the project's own encoder, so these tests check which bytes are
// written and not the ASCII85 coding itself.
std::string Ascii85(Document& doc, const std::string& bytes) {
    std::vector<uint8_t> out;
    EXPECT_EQ(EncodeToMemory(doc, kAscii85Encoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out), 0);
    return "<~" + std::string(out.begin(), out.end());
}

// Byte i is i * 5 + 1 cut to eight bits: 1, 6, 11 and so on. Neighbours always differ, so a table
// that is shifted or cut at the wrong place shows up, and none of the first 48 bytes is zero,
// which keeps them apart from padding.
std::string Palette(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>(i * 5 + 1);
    return out;
}

class CompoundSpaceTest : public OpenFileFixture {
protected:
    // Object numbers matter here, because an indirect space or function is defined under its own
    // number: object 5 becomes /N5.
    void SetUp() override {
        PdfBuilder b = OnePage();
        b.Object(5, "[/Indexed 6 0 R 15 8 0 R]");
        b.Object(6, "[/ICCBased 7 0 R]");
        // The profile stream is empty, so the ICCBased space comes out as DefaultRGB, in line with
        // its /N 3.
        b.Stream(7, "<< /N 3 >>", "");
        b.Stream(8, "<< >>", Palette(60));  // longer than the 48 bytes used
        b.Object(9, "[/Indexed /DeviceRGB 15 10 0 R]");
        b.Stream(10, "<< >>", Palette(20));  // shorter
        b.Object(11, "[/Indexed /DeviceGray 3 <00ff8040>]");
        b.Object(12, "[/Indexed /DeviceRGB 1 13 0 R]");
        // Two RGB entries need six bytes; the seventh, 07, is surplus, and the text after > lies
        // beyond the end of the hex data.
        b.Stream(13, "<< /Filter /ASCIIHexDecode >>", "010203 040506 07>)quit(");
        // The lookup here is the plain integer 5, neither a string nor a reference to object 5.
        b.Object(14, "[/Indexed /DeviceRGB 1 5]");
        b.Object(15, "[/Indexed /DeviceRGB 300 <00>]");
        b.Object(16, "[/Indexed /DeviceRGB -1 <00>]");
        b.Object(20, "[/Separation /Cyan /DeviceCMYK 21 0 R]");
        // There is no /C0, so the definition has to supply the default [0].
        b.Object(21, "<< /FunctionType 2 /Domain [0 1] /C1 [1 0 0 0] /N 1 >>");
        // The escapes stand for parentheses and a space, giving the name Sp(ot) x.
        b.Object(22, "[/Separation /Sp#28ot#29#20x /DeviceRGB 23 0 R]");
        b.Object(23, "<< /FunctionType 1 >>");
        b.Object(24, "[/Separation /S /CalCMYK 21 0 R]");
        b.Object(25, "[/Separation /S /DeviceRGB 26 0 R]");
        // The program is followed by more tokens and a brace that is never closed.
        b.Stream(26, "<< /FunctionType 4 /Domain [0 1] >>", "{dup dup} pop (x) print {");
        // The function is a direct dictionary and so has no object number to be named after.
        b.Object(27, "[/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] >>]");
        b.Object(30, "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 31 0 R]");
        // Two tints go in and {0 0} adds two zeros, which makes the four values DeviceCMYK needs.
        b.Stream(31, "<< /FunctionType 4 /Domain [0 1 0 1] >>", "{0 0}");
        b.Object(32, "[/DeviceN [] /DeviceCMYK 31 0 R]");
        b.Object(40, "/Pattern");
        b.Object(41, "[/Pattern /DeviceRGB]");
        b.Object(42, "[/Pattern 6 0 R]");
        Open(b.Build());
    }

    // Returns just the text written for this one space, since taking the output also empties it. A
    // space that could not be created is recorded as a failure and gives an empty string; gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    std::string Define(uint32_t number, int32_t expected = 0) {
        auto space = CreateColorSpace(doc(), MakeReference(number, 0));
        EXPECT_NE(space, nullptr) << number;
        if (!space) return {};
        EXPECT_EQ(space->Define(), expected) << number;
        return TakeOutput();
    }
};

}  // namespace

TEST_F(CompoundSpaceTest, IndexedOverAReferencedBaseDefinesItFirst) {
    const std::string text = Define(5);
    const std::string base = "/N6 DefaultRGB  /ColorSpace defineRes pop\n";
    // Must stop the test on a mismatch, because the substr below throws if the text is shorter
    // than the base definition. The base comes first since /N5 looks /N6 up by name.
    ASSERT_EQ(text.substr(0, base.size()), base);
    // Exactly (15 + 1) x 3 bytes of the 60 the stream holds.
    EXPECT_EQ(text.substr(base.size()), "/N5 [/Indexed /N6 /ColorSpace findRes 15\n" + Ascii85(doc(), Palette(48)) +
                                            "] /ColorSpace defineRes pop\n");
}

TEST_F(CompoundSpaceTest, LookupTablesAreFittedToTheirSize) {
    // A short table is padded with black entries.
    std::string padded = Palette(20) + std::string(28, '\0');
    // Sixteen RGB entries take 48 bytes; the stream has 20, so 28 zero bytes follow.
    EXPECT_EQ(Define(9), "/N9 [/Indexed DefaultRGB 15\n" + Ascii85(doc(), padded) + "] /ColorSpace defineRes pop\n");
    // A table given as a string.
    EXPECT_EQ(Define(11), "/N11 [/Indexed DefaultGray 3\n" + Ascii85(doc(), std::string("\x00\xff\x80\x40", 4)) +
                              "] /ColorSpace defineRes pop\n");
    // An ASCIIHex stream is decoded, never copied: what follows its end
    // marker cannot reach the output.
    const std::string hex = Define(12);
    // With hival 1 the table is (1 + 1) x 3 = 6 bytes, so the decoded 07 is dropped as well.
    EXPECT_EQ(hex, "/N12 [/Indexed DefaultRGB 1\n" + Ascii85(doc(), std::string("\x01\x02\x03\x04\x05\x06", 6)) +
                       "] /ColorSpace defineRes pop\n");
    // hival above 255 is clamped.
    EXPECT_NE(Define(15).find("[/Indexed DefaultRGB 255\n"), std::string::npos);
}

TEST_F(CompoundSpaceTest, UnusableIndexedSpacesAreReported) {
    // A failing Define returns its code and writes nothing, so no half-finished array is left in
    // the output.
    EXPECT_EQ(Define(14, kErrInvalidType), "");
    EXPECT_EQ(ErrorCode(), kErrInvalidType);
    EXPECT_EQ(Define(16, kErrColorSpace), "");
}

TEST_F(CompoundSpaceTest, SeparationPushesItsTintTransformAsAProcedure) {
    auto space = CreateColorSpace(doc(), MakeReference(20, 0));
    ASSERT_NE(space, nullptr);
    ColorSpaceFamily family{};
    uint32_t count = 0;
    std::string operand;
    space->ColorSpaceOperand(operand, &family, &count);
    EXPECT_EQ(family, ColorSpaceFamily::Separation);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(space->Define(), 0);
    // The function becomes a resource of its own before the space that looks it up. The 4 in front
    // of _tproc matches the four components of the CMYK alternate.
    EXPECT_EQ(TakeOutput(),
              "/N21 <</FunctionType 2\n/Domain [0 1 ]\n/C0 [0]\n/C1 [1 0 0 0 ]\n/N 1\n>>\n"
              "/FunctionDictionary defineRes pop\n"
              "/N20 [/Separation /Cyan DefaultCMYK /N21 /FunctionDictionary findRes 4 _tproc ] /ColorSpace defineRes pop\n");
    // Defined once: a second space with the same function only pushes it.
    EXPECT_EQ(Define(24).find("FunctionType"), std::string::npos);
}

// The ramp clamps the tint to 0..1, inverts it and copies it once per further component: a tint of
// 0.25 leaves 0.75 0.75 0.75 for RGB, and full tint gives black. The colorant is written as an
// escaped string turned into a name by cvn, since its parentheses and space would end a /name
// early.
TEST_F(CompoundSpaceTest, SpacesWhoseTintOrAlternateFailsStillPrint) {
    // A colorant name with delimiters stays one token; the function of
    // FunctionType 1 is replaced by a grey ramp in the alternate.
    EXPECT_EQ(Define(22), "/N22 [/Separation (Sp\\(ot\\) x) cvn DefaultRGB {dup 1 gt {pop 1} if dup 0 lt {pop 0} if "
                          "1 exch sub dup dup} ] /ColorSpace defineRes pop\n");
    // Define returned 0 although the function was refused: the error is only recorded, and the
    // space is still usable.
    EXPECT_EQ(ErrorCode(), kErrFunction);
    // An alternate that cannot be made: DefaultGray.
    EXPECT_NE(Define(24).find("[/Separation /S DefaultGray {dup 1 gt"), std::string::npos);
    // A calculator program with other PostScript in it is never copied.
    const std::string injected = Define(25);
    EXPECT_EQ(injected.find("print"), std::string::npos);
    EXPECT_NE(injected.find("DefaultRGB {dup 1 gt"), std::string::npos);
}

TEST_F(CompoundSpaceTest, ATintTransformGivenDirectlyIsDefinedUnderASerialName) {
    const std::string text = Define(27);
    // rfind with position 0 matches only at the very start, so the function has to be defined
    // before anything else is written.
    EXPECT_EQ(text.rfind("/N589823 <</FunctionType 2\n", 0), 0u) << text;
    EXPECT_NE(text.find("[/Separation /S DefaultGray /N589823 /FunctionDictionary findRes 1 _tproc ]"),
              std::string::npos);
}

TEST_F(CompoundSpaceTest, DeviceNListsItsColorants) {
    auto space = CreateColorSpace(doc(), MakeReference(30, 0));
    ASSERT_NE(space, nullptr);
    // The count is that of the colorants, not of the four components in the alternate.
    EXPECT_EQ(space->Components(), 2);
    ASSERT_EQ(space->Define(), 0);
    const std::string text = TakeOutput();
    EXPECT_NE(text.find("/N31  {0 0} bind\n/FunctionDictionary defineRes pop\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/N30 [/DeviceN [/Cyan /Magenta ] DefaultCMYK /N31 /FunctionDictionary findRes _fproc ]"),
              std::string::npos);
    // An empty colorant list is refused, even though its alternate and function are the ones that
    // worked above.
    EXPECT_EQ(Define(32, kErrColorSpace), "");
}

TEST_F(CompoundSpaceTest, PatternSpacesCountTheirBase) {
    struct Case {
        uint32_t number;
        int32_t count;
        const char* body;
    };
    // The count is the base's own: none for a bare /Pattern, three for DeviceRGB, and for object
    // 42 three from the /N of its ICCBased base.
    for (const Case& c : {Case{40, 0, "/N40 [/Pattern ] /ColorSpace defineRes pop\n"},
                          Case{41, 3, "/N41 [/Pattern DefaultRGB ] /ColorSpace defineRes pop\n"},
                          Case{42, 3, "/N42 [/Pattern /N6 /ColorSpace findRes ] /ColorSpace defineRes pop\n"}}) {
        auto space = CreateColorSpace(doc(), MakeReference(c.number, 0));
        ASSERT_NE(space, nullptr);
        EXPECT_EQ(space->Family(), ColorSpaceFamily::Pattern);
        EXPECT_EQ(space->Components(), c.count);
        ASSERT_EQ(space->Define(), 0);
        std::string text = TakeOutput();
        // The base's own definition may come first.
        EXPECT_EQ(text.substr(text.size() - std::string(c.body).size()), c.body);
    }
}
