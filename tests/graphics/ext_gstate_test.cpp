// ExtGState definitions: the keys written, their order and the overprint
// flags read by gs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ErrorCode.h"
#include "fonts/FontResource.h"
#include "graphics/ExtGStateResource.h"
#include "ps/OutputSink.h"
#include "resources/ResourceRegistry.h"
#include "resources/OpenFileFixture.h"

using namespace velpra;
using namespace velpra::test;

namespace {

class ExtGStateTest : public OpenFileFixture {};

// One graphics state and what it must become. The name line depends on the object number, so the
// test adds it and the tail itself.
struct Case {
    const char* dict;
    std::string body;  // between the header and the tail
    bool fillOverprint;
};

}  // namespace

// Several rows fix a choice between keys: /BM /Multiply turns both overprint flags on even against
// /OP false, /OP true alone leaves op false, and /TR2 goes before /TR. Values that do not fit are
// dropped or cut to an integer: /LW /Bad disappears and /LC 1.7 is written as 1.
TEST_F(ExtGStateTest, WritesTheKeysInOrder) {
    const std::vector<Case> cases = {
        {"<< /LW 2 >>", "/OP false\n/op false\n/LW 2\n", false},
        {"<< /BM /Multiply /OP false >>", "/OP true\n/op true\n", true},
        {"<< /OP true >>", "/OP true\n/op false\n", false},
        {"<< /op true /OP false >>", "/OP false\n/op true\n", true},
        {"<< /TR /Identity >>", "/OP false\n/op false\n/TR {} \n", false},
        {"<< /TR2 /Default /TR /Identity >>", "/OP false\n/op false\n/TR /_defaulttransfer load\n", false},
        {"<< /TR [/Identity /Identity /Identity /Identity] >>", "/OP false\n/op false\n/TR [{} {} {} {} ]\n", false},
        {"<< /TR [/Identity /Default /Identity /Identity] >>",
         "/OP false\n/op false\n/TR [{} /_defaulttransfer load {} {} ]\n", false},
        {"<< /BG2 /Default >>", "/OP false\n/op false\n/BG /_defaultblackgeneration load\n", false},
        {"<< /BG /Default >>", "/OP false\n/op false\n", false},
        {"<< /UCR2 /Default >>", "/OP false\n/op false\n/UCR /_defaultundercolorremoval load\n", false},
        {"<< /D [[3 2] 0] /LW 0.5 >>", "/OP false\n/op false\n/LW 0.5\n/D [ [3 2 ] 0 ]\n", false},
        {"<< /RI /RelativeColorimetric >>", "/OP false\n/op false\n/RI /RelativeColorimetric\n", false},
        {"<< /RI /Odd#28name#29#2F >>", "/OP false\n/op false\n/RI (Odd\\(name\\)/) cvn\n", false},
        {"<< /HT << /HalftoneType 1 >> >>", "/OP false\n/op false\n", false},
        {"<< /HT /Default >>", "/OP false\n/op false\n/HT /_defaulthalftone load\n", false},
        {"<< /FL 1.5 /ML 10 /LJ 2 /LC 1 /SM 0.02 /OPM 1 /SA true >>",
         "/SA true\n/OP false\n/op false\n/OPM 1\n/SM 0.02\n/LC 1\n/LJ 2\n/ML 10\n/FL 1.5\n", false},
        {"<< /LC 1.7 /LW /Bad >>", "/OP false\n/op false\n/LC 1\n", false},
        {"<< /D 3 >>", "/OP false\n/op false\n", false},
    };
    PdfBuilder b = OnePage();
    for (size_t i = 0; i < cases.size(); ++i) {
        // Row i becomes object 10 + i, so the first row is written as /N10 and the second as /N11.
        b.Object(static_cast<uint32_t>(10 + i), cases[i].dict);
    }
    Open(b.Build());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].dict);
        uint32_t number = static_cast<uint32_t>(10 + i);
        auto state = CreateExtGState(doc(), MakeReference(number, 0));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->FillOverprint(), cases[i].fillOverprint);
        ASSERT_EQ(state->Output(), 0);
        std::string name = "/N" + std::to_string(number);
        // TakeOutput hands over the text written since it was last called, so each row is compared
        // with its own definition alone.
        EXPECT_EQ(TakeOutput(), name + " <<\n" + cases[i].body + ">> /ExtGState defineRes pop\n");
        std::string operand;
        state->ExtGStateOperand(operand);
        EXPECT_EQ(operand, name + " /ExtGState findRes ");
    }
    EXPECT_EQ(ErrorCode(), 0);
}

// A dictionary given directly has no object number to be named after. Two states made from the
// same one must still get different names, or the later definition would take the place of the
// earlier.
TEST_F(ExtGStateTest, DirectDictionariesGetNamesOfTheirOwn) {
    PdfBuilder b = OnePage();
    b.Object(10, "<< /LW 1 >>");
    Open(b.Build());
    OwnedObject dict = ResolveObject(doc(), {10, 0});
    auto first = CreateExtGState(doc(), dict.Get());
    auto second = CreateExtGState(doc(), dict.Get());
    // The caller's object is released before the states are asked for anything, so naming and
    // output may not depend on it still being held.
    dict.Reset();
    std::string a, c;
    first->ExtGStateOperand(a);
    second->ExtGStateOperand(c);
    EXPECT_NE(a, c);
    EXPECT_EQ(a.rfind("/NI", 0), 0u) << a;
    ASSERT_EQ(first->Output(), 0);
    // The operand is the name followed by a space and the lookup, so the text up to the first
    // space is what the definition has to begin with.
    EXPECT_EQ(TakeOutput().rfind(a.substr(0, a.find(' ')) + " <<\n", 0), 0u);
}

TEST_F(ExtGStateTest, ReferencesThatCannotBeBuiltAreLeftOut) {
    // A function, halftone or font that cannot be built: each registration fails
    // with its kind's error; the rest of the state is still written, and a
    // transfer function that could not be made falls back to the default.
    PdfBuilder b = OnePage();
    b.Object(10, "<< /BG2 20 0 R /HT 21 0 R /Font [22 0 R 12] /TR 20 0 R /LW 3 >>");
    b.Object(20, "<< /FunctionType 1 /Domain [0 1] >>");
    b.Object(21, "<< /HalftoneType 1 >>");
    b.Object(22, "42");  // not a font dictionary
    Open(b.Build());
    auto state = CreateExtGState(doc(), MakeReference(10, 0));
    // The error is set while the state is being created, before it is written. Of the kinds that
    // fail here, it is the function's code that is kept.
    EXPECT_EQ(ErrorCode(), kErrFunction);
    ASSERT_EQ(state->Output(), 0);
    // The missing transfer function is still spelled out as the default, while /BG2, /HT and /Font
    // disappear together with what they referred to.
    EXPECT_EQ(TakeOutput(), "/N10 <<\n/OP false\n/op false\n/TR /_defaulttransfer load \n/LW 3\n>> /ExtGState defineRes pop\n");
}

TEST_F(ExtGStateTest, FunctionsLeftOutInTolerantModeGiveTheDeviceDefaults) {
    // Functions that fail only when they are written (data of the wrong
    // type): tolerant mode leaves them out, and no key may name them.
    PdfBuilder b = OnePage();
    // The /TR array alternates a bad function with a good one, to show that a single component
    // falls back to the default while its neighbour keeps its function.
    b.Object(10, "<< /BG 20 0 R /UCR 20 0 R /TR [20 0 R 21 0 R 20 0 R 21 0 R] >>");
    // /C0 has to be an array; the number 5 is found out when the definition is written, not when
    // the function is created.
    b.Object(20, "<< /FunctionType 2 /Domain [0 1] /C0 5 /N 1 >>");
    b.Object(21, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    Open(b.Build());
    doc().tolerant = true;
    auto state = CreateExtGState(doc(), MakeReference(10, 0));
    TakeOutput();
    ASSERT_EQ(state->Output(), 0);
    const std::string text = TakeOutput();
    EXPECT_NE(text.find("/BG /_defaultblackgeneration load\n/UCR /_defaultundercolorremoval load\n"
                        "/TR [/_defaulttransfer load /N21 /Function"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("/N20"), std::string::npos) << text;
    // In tolerant mode the fault goes to contentProblem and the error code stays 0.
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(doc().contentProblem.code, kErrInvalidType);
}

TEST_F(ExtGStateTest, AHalftoneNotWrittenLeavesTheRecordEmpty) {
    // Halftones that cannot be written (a table without its height, a set of
    // colourants without Default): the state is written without them and
    // nothing is reported, so a later real fault is the one recorded.
    PdfBuilder b = OnePage();
    b.Object(10, "<< /HT 21 0 R /LW 3 >>");
    b.Object(11, "<< /HT 22 0 R >>");
    b.Stream(21, "<< /Type /Halftone /HalftoneType 6 /Width 2 >>", "abcd");
    b.Object(22, "<< /Type /Halftone /HalftoneType 5 /Cyan 21 0 R >>");
    Open(b.Build());
    for (uint32_t number : {10u, 11u}) {
        auto state = CreateExtGState(doc(), MakeReference(number, 0));
        ASSERT_EQ(state->Output(), 0);
        EXPECT_EQ(TakeOutput().find("/HT"), std::string::npos);
    }
    EXPECT_EQ(ErrorCode(), 0);
}

namespace {
// Writes one recognisable line in place of a font, so that its position and the number of times it
// appears can be read from the output.
class StubFont : public FontResource {
public:
    using FontResource::FontResource;
    Status Output() override { return WriteOutput(Doc(), "%stub font\n"); }
};
}  // namespace

TEST_F(ExtGStateTest, AFontIsDefinedBeforeTheStateThatSelectsIt) {
    PdfBuilder b = OnePage();
    b.Object(10, "<< /Font [22 0 R 12.5] >>");
    b.Object(22, "<< /Type /Font >>");
    Open(b.Build());
    // The page uses no font: the first registration of font 22 is the state's.
    registry().SetFactory(ResourceKind::Font, [this](PdfObject ref, bool) {
        return std::unique_ptr<Resource>(std::make_unique<StubFont>(doc(), ref));
    });
    auto state = CreateExtGState(doc(), MakeReference(10, 0));
    ASSERT_EQ(state->Output(), 0);
    // The second call repeats the state but not the font, which must not be defined again.
    ASSERT_EQ(state->Output(), 0);
    EXPECT_EQ(TakeOutput(), "%stub font\n/N10 <<\n/OP false\n/op false\n/Font [/N22 12.5]\n>> /ExtGState defineRes pop\n"
                            "/N10 <<\n/OP false\n/op false\n/Font [/N22 12.5]\n>> /ExtGState defineRes pop\n");
}

// An object of the wrong type costs its keys, not the state: the two overprint flags are written
// as false and the name is still defined for whoever looks it up.
TEST_F(ExtGStateTest, NotADictionaryGivesAnEmptyState) {
    PdfBuilder b = OnePage();
    b.Object(10, "42");
    Open(b.Build());
    auto state = CreateExtGState(doc(), MakeReference(10, 0));
    ASSERT_EQ(state->Output(), 0);
    EXPECT_EQ(TakeOutput(), "/N10 <<\n/OP false\n/op false\n>> /ExtGState defineRes pop\n");
}
