// Colour-space resources: families, names, operand texts and definitions.
#include <gtest/gtest.h>

#include <string>

#include "base/ErrorCode.h"
#include "color/ColorSpaceResource.h"
#include "resources/OpenFileFixture.h"
#include "resources/ResourceRegistry.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// Each test gets a new fixture object and opens the document again, so it starts from its own file
// and spaces.
class ColorSpaceTest : public OpenFileFixture {
protected:
    // Objects: 12 ICCBased N 3; 12 gen 1 is not used; 14 ICCBased N 4 with a
    // direct alternate; 16 ICCBased N 1; 18 ICCBased whose Alternate is 16;
    // 20 ICCBased N 2; 22 CalCMYK; 24 ICCBased whose Alternate cannot be
    // made (N 4); 26 DeviceCMYK by name.
    void SetUp() override {
        PdfBuilder b = OnePage();
        b.Object(12, "[/ICCBased 13 0 R]");
        b.Stream(13, "<< /N 3 >>", "");
        // Shares profile stream 13 with object 12 but has generation 1, which must show up in the
        // resource name.
        b.Object(30, "[/ICCBased 13 0 R]", 1);
        b.Object(14, "[/ICCBased 15 0 R]");
        b.Stream(15, "<< /N 4 /Alternate /DeviceCMYK >>", "");
        b.Object(16, "[/ICCBased 17 0 R]");
        b.Stream(17, "<< /N 1 >>", "");
        b.Object(18, "[/ICCBased 19 0 R]");
        // The alternate has one component while N says 3; the definition expected for 18 follows
        // the alternate.
        b.Stream(19, "<< /N 3 /Alternate 16 0 R >>", "");
        b.Object(20, "[/ICCBased 21 0 R]");
        b.Stream(21, "<< /N 2 >>", "");
        b.Object(22, "[/CalCMYK << >>]");
        b.Object(24, "[/ICCBased 25 0 R]");
        b.Stream(25, "<< /N 4 /Alternate 22 0 R >>", "");
        b.Object(26, "/DeviceCMYK");
        Open(b.Build());
    }
};

}  // namespace

TEST_F(ColorSpaceTest, DeviceNamesArePushedThroughTheDefaultSpaces) {
    struct Case {
        NameId name;
        const char* operand;
        ColorSpaceFamily family;
        uint32_t count;
    };
    for (const Case& c : {Case{nm::DeviceGray, "DefaultGray ", ColorSpaceFamily::DeviceGray, 1},
                          Case{nm::DeviceRGB, "DefaultRGB ", ColorSpaceFamily::DeviceRGB, 3},
                          Case{nm::DeviceCMYK, "DefaultCMYK ", ColorSpaceFamily::DeviceCMYK, 4}}) {
        // The space is made from a bare name, so no object number is involved and the operand is
        // just the Default name, with no findRes lookup.
        auto space = CreateColorSpace(doc(), MakeName(c.name));
        ASSERT_NE(space, nullptr);
        std::string text;
        ColorSpaceFamily family{};
        // Zero matches none of the cases, so a count that is never set fails the comparison.
        uint32_t count = 0;
        space->ColorSpaceOperand(text, &family, &count);
        EXPECT_EQ(text, c.operand);
        EXPECT_EQ(family, c.family);
        EXPECT_EQ(count, c.count);
    }
    // Defined anyway (a resource name mapped straight to a device family).
    auto cmyk = CreateColorSpace(doc(), MakeReference(26, 0));
    ASSERT_EQ(cmyk->Define(), 0);
    // The key is DefaultCMYK itself, not /N26. The two spaces before /ColorSpace are the one that
    // ends the operand and the one that separates it from what follows.
    EXPECT_EQ(TakeOutput(), "DefaultCMYK DefaultCMYK  /ColorSpace defineRes pop\n");
}

TEST_F(ColorSpaceTest, NamesFollowTheReference) {
    auto gen0 = CreateColorSpace(doc(), MakeReference(12, 0));
    auto gen1 = CreateColorSpace(doc(), MakeReference(30, 1));
    ASSERT_NE(gen0, nullptr);
    ASSERT_NE(gen1, nullptr);
    std::string a, b;
    // Family and count are optional outputs; null leaves them out.
    gen0->ColorSpaceOperand(a, nullptr, nullptr);
    gen1->ResourceName(b);
    EXPECT_EQ(a, "/N12 /ColorSpace findRes ");
    // Generation 0 adds nothing to the name, as in /N12, while any other generation here follows a
    // hyphen.
    EXPECT_EQ(b, "/N30-1");
    EXPECT_EQ(gen0->Family(), ColorSpaceFamily::ICCBased);
    // Taken from /N of stream 13.
    EXPECT_EQ(gen0->Components(), 3);
}

TEST_F(ColorSpaceTest, ICCBasedIsWrittenAsItsAlternate) {
    struct Case {
        uint32_t number;
        std::string definition;
    };
    // Object 12 has no alternate, so N 3 picks DefaultRGB; object 14 names its device space
    // directly.
    for (const Case& c : {
             Case{12, "/N12 DefaultRGB  /ColorSpace defineRes pop\n"},
             Case{14, "/N14 DefaultCMYK  /ColorSpace defineRes pop\n"},
             // The referenced alternate is defined first.
             Case{18, "/N16 DefaultGray  /ColorSpace defineRes pop\n"
                      "/N18 /N16 /ColorSpace findRes  /ColorSpace defineRes pop\n"},
             // An alternate that cannot be made: the profile's device space.
             Case{24, "/N24 DefaultCMYK  /ColorSpace defineRes pop\n"},
         }) {
        // Puts the object number into the failure message, since all cases share the same checks.
        SCOPED_TRACE(c.number);
        auto space = CreateColorSpace(doc(), MakeReference(c.number, 0));
        ASSERT_NE(space, nullptr);
        // Zero is expected for object 24 too: its unusable alternate is reported through the error
        // code, checked after the loop, yet the space itself is still defined.
        ASSERT_EQ(space->Define(), 0);
        EXPECT_EQ(TakeOutput(), c.definition);
    }
    EXPECT_EQ(ErrorCode(), kErrColorSpace);  // from the alternate of 24
}

TEST_F(ColorSpaceTest, AnAlternateAlreadyDefinedIsNotWrittenAgain) {
    // Made before its alternate is defined, so Define has to find out for itself that 16 is
    // already there.
    auto space = CreateColorSpace(doc(), MakeReference(18, 0));
    ASSERT_EQ(registry().DefineColorSpace(MakeReference(16, 0)), 0);
    // Discards the definition of 16, leaving only what Define of 18 writes for the comparison
    // below.
    TakeOutput();
    ASSERT_EQ(space->Define(), 0);
    EXPECT_EQ(TakeOutput(), "/N18 /N16 /ColorSpace findRes  /ColorSpace defineRes pop\n");
}

TEST_F(ColorSpaceTest, ICCBasedWithoutAUsableCountIsIllegal) {
    // No device space has two components and stream 21 names no alternate. Creation still
    // succeeds; the failure comes from Define, which must leave no partial text behind.
    auto space = CreateColorSpace(doc(), MakeReference(20, 0));
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->Define(), kErrColorSpace);
    EXPECT_EQ(TakeOutput(), "");
    EXPECT_EQ(ErrorCode(), kErrColorSpace);
}

TEST_F(ColorSpaceTest, FamiliesNotWrittenGiveNoObject) {
    // In turn: a family that is not written, a value that is neither name nor array, and a
    // reference to an object the file does not have.
    EXPECT_EQ(CreateColorSpace(doc(), MakeReference(22, 0)), nullptr);
    EXPECT_EQ(CreateColorSpace(doc(), MakeInteger(3)), nullptr);
    EXPECT_EQ(CreateColorSpace(doc(), MakeReference(999, 0)), nullptr);
}

TEST_F(ColorSpaceTest, DirectSpacesGetDistinctNamesUsedByDefinitionAndOperand) {
    OwnedObject array = ResolveObject(doc(), {12, 0});
    auto first = CreateColorSpace(doc(), array.Get());
    auto second = CreateColorSpace(doc(), array.Get());
    // Released before the spaces are used, so they must hold on to whatever they need from the
    // array.
    array.Reset();
    std::string a, b;
    first->ColorSpaceOperand(a, nullptr, nullptr);
    second->ColorSpaceOperand(b, nullptr, nullptr);
    EXPECT_NE(a, b);
    ASSERT_EQ(first->Define(), 0);
    // The operand starts with the name, then a space and the lookup, so cutting at the first space
    // leaves the name alone.
    std::string name = a.substr(0, a.find(' '));
    // The letters NI keep these names apart from those built on an object number, such as /N12.
    EXPECT_EQ(name.rfind("/NI", 0), 0u);
    EXPECT_EQ(TakeOutput(), name + " DefaultRGB  /ColorSpace defineRes pop\n");
}

// Builds its own file instead of using the fixture, because the whole conversion has to come
// through, not just one space.
TEST(ColorSpaceCycles, AlternatesThatReferToEachOtherAreReportedNotFollowed) {
    // 12 -> alternate 14 -> alternate 12, and a chain of 200 spaces each the
    // alternate of the one before.
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Trailer("/Root 1 0 R");
    b.Object(12, "[/ICCBased 13 0 R]");
    b.Stream(13, "<< /N 3 /Alternate 14 0 R >>", "");
    b.Object(14, "[/ICCBased 15 0 R]");
    b.Stream(15, "<< /N 3 /Alternate 12 0 R >>", "");
    // /A enters the loop at 12 and /B the chain at 100, so both are reached from the page's
    // resources.
    std::string resources = "<< /ColorSpace << /A 12 0 R /B 100 0 R >> >>";
    for (uint32_t k = 0; k < 200; ++k) {
        // Space 100 + 2k uses stream 101 + 2k, whose alternate is the next space: 100 leads to
        // 102, and the last, 498, leads to 500.
        b.Object(100 + 2 * k, "[/ICCBased " + std::to_string(101 + 2 * k) + " 0 R]");
        b.Stream(101 + 2 * k, "<< /N 1 /Alternate " + std::to_string(102 + 2 * k) + " 0 R >>", "");
    }
    // Ends the chain in a valid space, so its only difficulty is its depth.
    b.Object(500, "/DeviceGray");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources " + resources + " >>");
    Conversion conv = Convert(b.Build());
    ASSERT_EQ(conv.openResult, 0);
    EXPECT_EQ(conv.errorCode, kErrColorSpace);
    ASSERT_EQ(conv.pageResults.size(), 1u);
    // The bad spaces are reported in the document's error code while the page itself still
    // converts.
    EXPECT_EQ(conv.pageResults[0], 0);
    int pages = 0;
    std::string log;
    // The checks above hold without Ghostscript; where it is installed, the output must also run
    // without an error.
    if (HaveProgram("gs")) {
        EXPECT_EQ(RunGhostscript(conv.output, &pages, &log), 0) << log;
    }
}
