// Function resources: the four types in both forms, naming, validation of
// calculator programs and bounded stitching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ErrorCode.h"
#include "codec/CodecChannel.h"
#include "graphics/CalculatorFunction.h"
#include "graphics/FunctionResource.h"
#include "ps/DataEmbedding.h"
#include "resources/OpenFileFixture.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceRegistry.h"

using namespace velpra;
using namespace velpra::test;

namespace {

std::string Ascii85(Document& doc, const std::string& bytes) {
    std::vector<uint8_t> out;
    EXPECT_EQ(EncodeToMemory(doc, kAscii85Encoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out), 0);
    return "<~" + std::string(out.begin(), out.end());
}

// Each test works on one document whose objects 5 to 18 include working functions, ones that must
// be refused and stitching functions that form a cycle.
class FunctionTest : public OpenFileFixture {
protected:
    void SetUp() override {
        PdfBuilder b = OnePage();
        b.Object(5, "<< /FunctionType 2 /Domain [0 1] /C1 [1 0 0] /N 1 >>");
        b.Object(6, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 2.5 /Range [0 1 0 1 0 1] >>");
        b.Object(7, "<< /FunctionType 1 /Domain [0 1] >>");
        b.Object(8, "<< /FunctionType 2 /C1 [1] >>");
        b.Stream(9, "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 1 exch sub % inverted\n }");
        b.Object(10, "<< /FunctionType 3 /Domain [0 1] /Functions [5 0 R] /Bounds [] /Encode [0 1] >>");
        // Encode turns the second piece round: input 0.5 is passed on as 1 and input 1 as 0.
        b.Object(11, "<< /FunctionType 3 /Domain [0 1] /Functions [5 0 R << /FunctionType 2 /Domain [0 1] /N 1 >>] "
                     "/Bounds [0.5] /Encode [0 1 1 0] >>");
        // Stitching functions that reach themselves.
        b.Object(12, "<< /FunctionType 3 /Domain [0 1] /Functions [12 0 R] /Bounds [] /Encode [0 1] >>");
        b.Object(13, "<< /FunctionType 3 /Domain [0 1] /Functions [14 0 R] /Bounds [] /Encode [0 1] >>");
        b.Object(14, "<< /FunctionType 3 /Domain [0 1] /Functions [13 0 R] /Bounds [] /Encode [0 1] >>");
        // Two samples of three 8-bit outputs need 6 bytes, all of them given. The explicit length
        // is needed because the zero bytes would otherwise end the string early.
        b.Stream(15, "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8 >>",
                 std::string("\xff\x00\x00\x00\x00\xff", 6));
        // Size [4] with one 8-bit output asks for 4 bytes, and the stream has 2.
        b.Stream(16, "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8 >>", "ab");
        // Two Domain pairs mean two inputs, but Size has one entry.
        b.Stream(17, "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [4] /BitsPerSample 8 >>", "abcd");
        std::string domain, size;
        // Sixteen inputs with one sample each: the table needs a single byte, so its size is no
        // reason to refuse it; the number of inputs is.
        for (int i = 0; i < 16; ++i) domain += "0 1 ", size += "1 ";
        b.Stream(18, "<< /FunctionType 0 /Domain [" + domain + "] /Range [0 1] /Size [" + size + "] /BitsPerSample 8 >>",
                 "a");
        Open(b.Build());
    }
    // Creates the function anew on each call, so one object can be defined in both forms. The text
    // written is handed back after a failure too, which lets a test require that nothing came out.
    std::string Define(uint32_t number, bool procedure, int32_t expected = 0) {
        auto function = CreateFunction(doc(), MakeReference(number, 0), procedure);
        EXPECT_NE(function, nullptr) << number;
        if (!function) return {};
        EXPECT_EQ(function->Define(), expected) << number;
        return TakeOutput();
    }
};

}  // namespace

TEST_F(FunctionTest, ExponentialInBothForms) {
    // The same name /N5 serves both forms because they are kept in different resource categories,
    // the dictionary under /FunctionDictionary and the procedure under /Function. The absent /C0
    // is written as [0] in both.
    EXPECT_EQ(Define(5, false), "/N5 <</FunctionType 2\n/Domain [0 1 ]\n/C0 [0]\n/C1 [1 0 0 ]\n/N 1\n>>\n"
                                "/FunctionDictionary defineRes pop\n");
    EXPECT_EQ(Define(5, true), "/N5 [7 dict begin\n/Domain [0 1 ] def\n/C0 [0] def\n/C1 [1 0 0 ] def\n/N 1 def\n"
                               "/DimOut 1 def\ncurrentdict end {begin domainClip applyInterpFunc end} bind aload "
                               "pop] cvx readonly\n/Function defineRes pop\n");
    const std::string six = Define(6, true);
    EXPECT_NE(six.find("/Range [0 1 0 1 0 1 ] def\n/C0 [0 0 0 ] def\n/C1 [1 0.5 0 ] def\n/N 2.5 def\n/DimOut 3 def\n"),
              std::string::npos)
        << six;
}

TEST_F(FunctionTest, FunctionsGivenDirectlyTakeSessionSerials) {
    OwnedObject dict = ResolveObject(doc(), {5, 0});
    auto first = CreateFunction(doc(), dict.Get(), false);
    auto second = CreateFunction(doc(), dict.Get(), true);
    dict.Reset();
    std::string a, b;
    first->FunctionOperand(a);
    second->FunctionOperand(b);
    // The two numbers follow each other although the forms differ, so both draw on one series.
    EXPECT_EQ(a, "/N589823 /FunctionDictionary findRes ");
    EXPECT_EQ(b, "/N589824 /Function findRes ");
    a.clear();
    // Asking again must not draw a new number, or uses of the function would no longer name its
    // definition.
    first->FunctionOperand(a);
    EXPECT_EQ(a, "/N589823 /FunctionDictionary findRes ");  // kept
}

TEST_F(FunctionTest, UnsupportedAndInvalidFunctions) {
    // A type that is not supported and an object that is no function yield null at creation; the
    // functions further down are created and fail when they are defined.
    EXPECT_EQ(CreateFunction(doc(), MakeReference(7, 0), false), nullptr);
    EXPECT_EQ(CreateFunction(doc(), MakeInteger(4), false), nullptr);
    EXPECT_EQ(Define(8, false, kErrInvalidType), "");  // no Domain
    EXPECT_EQ(ErrorCode(), kErrInvalidType);
    EXPECT_EQ(Define(17, false, kErrInvalidType), "");  // Size does not match Domain
    EXPECT_EQ(Define(18, true, kErrInvalidType), "");  // more inputs than the evaluator weighs
}

TEST_F(FunctionTest, TolerantModeLeavesOutAFunctionThatCannotBeWritten) {
    doc().tolerant = true;
    // A function without Domain among the document's: the others are still
    // written, and the set-up goes on.
    ASSERT_EQ(registry().Register(ResourceKind::Function, MakeReference(8, 0), true), 0);
    ASSERT_EQ(registry().Register(ResourceKind::Function, MakeReference(5, 0), true), 0);
    TakeOutput();
    // Object 8 gives an error when defined in strict mode. Here the pass reports success, and the
    // failure is kept on the function and in contentProblem.
    EXPECT_EQ(registry().DefineDocumentResources(), 0);
    const std::string text = TakeOutput();
    EXPECT_EQ(text.find("/N8 "), std::string::npos) << text;
    EXPECT_NE(text.find("/N5 [7 dict begin"), std::string::npos) << text;
    EXPECT_TRUE(registry().GetFunction(MakeReference(8, 0))->DefinitionFailed());
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(doc().contentProblem.code, kErrInvalidType);
}

TEST_F(FunctionTest, CalculatorProgramsAreCopiedWithoutComments) {
    // The comment goes but the line end after it stays, so the tokens on either side cannot run
    // together.
    EXPECT_EQ(Define(9, true), "/N9  { 1 exch sub \n } bind\n/Function defineRes pop\n");
}

// An accepted program is copied into the output and run there, so being valid PostScript is not
// enough: quit, a definition, a string, a radix number such as 16#FF and a second procedure are
// all refused, as is a brace left open or one too many.
TEST_F(FunctionTest, OnlyCalculatorProgramsAreAccepted) {
    struct Case {
        const char* program;
        bool accepted;
    };
    for (const Case& c : {Case{"{ 2 index 1.5e-3 mul -.5 add { pop } { neg } ifelse }", true},
                          Case{"{1 2 3 roll 3 copy true xor}", true},
                          Case{"{ 1 } pop (x) print {", false},
                          Case{"{ quit }", false},
                          Case{"{ 1 add } { 2 add }", false},
                          Case{"1 add", false},
                          Case{"{ /x 1 def }", false},
                          Case{"{ 1 add ", false},
                          Case{"{ 1 add }}", false},
                          Case{"{ 1.2.3 }", false},
                          Case{"{ 16#FF }", false},
                          Case{"{ (s) }", false},
                          Case{"", false}}) {
        const std::string p = c.program;
        EXPECT_EQ(IsCalculatorProgram(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(p.data()), p.size())),
                  c.accepted)
            << p;
    }
}

TEST_F(FunctionTest, StitchingDefinesItsSubFunctionsFirst) {
    // The definition of /N10 looks /N5 up while it is being run, so /N5 has to come first in the
    // text.
    EXPECT_EQ(Define(10, false), "/N5 <</FunctionType 2\n/Domain [0 1 ]\n/C0 [0]\n/C1 [1 0 0 ]\n/N 1\n>>\n"
                                 "/FunctionDictionary defineRes pop\n"
                                 "/N10 <</FunctionType 3\n/Domain [0 1 ]\n/Functions [/N5 /FunctionDictionary findRes \n"
                                 "]\n/Bounds []\n/Encode [0 1 ]\n>>\n/FunctionDictionary defineRes pop\n");
    // In procedure form the dictionary is made a procedure by the prolog.
    const std::string mixed = Define(11, true);
    EXPECT_NE(mixed.find("/Bounds [0.5 ]\n/Encode [0 1 1 0 ]\n>> _fproc\n/Function defineRes pop\n"),
              std::string::npos)
        << mixed;
}

TEST_F(FunctionTest, StitchingCyclesEndInAnError) {
    // A function that refers to itself must neither recurse without end nor leave a partly written
    // /N12 behind.
    EXPECT_EQ(Define(12, false, kErrFunction).find("/N12"), std::string::npos);
    // Here the way back leads through a second function: 13 needs 14 and 14 needs 13.
    Define(13, false, kErrFunction);
    EXPECT_EQ(ErrorCode(), kErrFunction);
}

TEST_F(FunctionTest, SampledTablesAreFittedToTheirSize) {
    EXPECT_EQ(Define(15, false), "/N15 <</FunctionType 0\n/Domain [0 1 ]\n/Range [0 1 0 1 0 1 ]\n/Size [2 ]\n"
                                 "/BitsPerSample 8\n/DataSource " +
                                     Ascii85(doc(), std::string("\xff\x00\x00\x00\x00\xff", 6)) +
                                     " >>\n/FunctionDictionary defineRes pop\n");
    // Two of the four samples given: zeros follow.
    EXPECT_NE(Define(16, false).find("/DataSource " + Ascii85(doc(), std::string("ab\0\0", 4)) + " >>\n"),
              std::string::npos);
}
