// CalGray, CalRGB and Lab written as CIE-based PostScript spaces.
#include <gtest/gtest.h>

#include <string>

#include "base/ErrorCode.h"
#include "color/ColorSpaceResource.h"
#include "resources/OpenFileFixture.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// Opens one document holding every space under test, so that a test only picks an object number
// and compares the PostScript written for it.
class CieSpaceTest : public OpenFileFixture {
protected:
    void SetUp() override {
        PdfBuilder b = OnePage();
        b.Object(5, "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]");
        // The dictionary comes by reference and has no Gamma, unlike object 5.
        b.Object(6, "[/CalGray 7 0 R]");
        b.Object(7, "<< /WhitePoint [0.9505 1 1.089] >>");
        b.Object(8, "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] /Matrix [1 0 0 0 1 0 0 0 1] >>]");
        b.Object(9, "[/CalRGB << /Gamma 2 >>]");
        b.Object(10, "[/Lab << /WhitePoint [0.9642 1 0.8249] >>]");
        // Three numbers where Range needs four.
        b.Object(11, "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-50 50 -60] >>]");
        b.Object(12, "[/Lab << /WhitePoint [1 1 1] /Range [-20 20 -30 30] >>]");
        b.Object(13, "[/CalGray << /Gamma 2 >>]");
        Open(b.Build());
    }
    // Creates the space from an indirect reference, writes it and returns the text. The result
    // code of Output must equal the expected one, which is 0 unless the test awaits a failure.
    std::string Body(uint32_t number, int32_t expected = 0) {
        auto space = CreateColorSpace(doc(), MakeReference(number, 0));
        EXPECT_NE(space, nullptr);
        // EXPECT_NE does not end the test, so this return keeps the null pointer from being used.
        if (!space) return {};
        EXPECT_EQ(space->Output(""), expected);
        return TakeOutput();
    }
};

}  // namespace

TEST_F(CieSpaceTest, CalGray) {
    // The white point serves as the matrix and as the upper limits of RangeLMN, so A = 1 lands on
    // white.
    EXPECT_EQ(Body(5), "[/CIEBasedA <<\n/MatrixA [0.9505 1 1.089]\n/RangeLMN [0 0.9505 0 1 0 1.089]\n"
                       "/WhitePoint [0.9505 1 1.089]\n/DecodeA {2.2 exp}bind\n>>]");
    // Without Gamma the exponent is 1 and the decoding procedure is left out.
    EXPECT_EQ(Body(6).find("DecodeA"), std::string::npos);
}

TEST_F(CieSpaceTest, CalRGB) {
    EXPECT_EQ(Body(8), "[/CIEBasedABC <<\n/WhitePoint [0.9505 1 1.089]\n"
                       "/DecodeABC  [{1.8 exp}bind {1.8 exp}bind {1.8 exp}bind ]\n"
                       "/MatrixABC  [1 0 0 0 1 0 0 0 1]\n>>]");
    // No white point: reported, nothing written.
    EXPECT_EQ(Body(9, kErrInvalidType), "");
    EXPECT_EQ(ErrorCode(), kErrInvalidType);
}

TEST_F(CieSpaceTest, TolerantModeTakesTheD50WhiteForASpaceWithoutOne) {
    // Has to be set before Body creates and writes the spaces.
    doc().tolerant = true;
    EXPECT_EQ(Body(13), "[/CIEBasedA <<\n/MatrixA [0.9642 1 0.8249]\n/RangeLMN [0 0.9642 0 1 0 0.8249]\n"
                        "/WhitePoint [0.9642 1 0.8249]\n/DecodeA {2 exp}bind\n>>]");
    EXPECT_EQ(Body(9), "[/CIEBasedABC <<\n/WhitePoint [0.9642 1 0.8249]\n>>]");
    // The missing white point is noted in the document's contentProblem instead of the error code,
    // and Output still returns 0.
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(doc().contentProblem.code, kErrInvalidType);
}

TEST_F(CieSpaceTest, LabRangeAndWhitePoint) {
    const std::string lab = Body(10);
    // L runs from 0 to 100; a and b take the default range, as object 10 gives none.
    EXPECT_NE(lab.find("/RangeABC [0 100 -100 100 -100 100 ]\n"), std::string::npos);
    // Each of the three decoding procedures ends by scaling with its own component of the white
    // point.
    EXPECT_NE(lab.find("ifelse 0.9642 mul} bind\n"), std::string::npos);
    EXPECT_NE(lab.find("ifelse 1 mul} bind\n"), std::string::npos);
    EXPECT_NE(lab.find("ifelse 0.8249 mul} bind]\n"), std::string::npos);
    EXPECT_NE(lab.find("/WhitePoint [0.9642 1 0.8249]\n>>]"), std::string::npos);
    // The short Range is dropped as a whole: not even its first pair, -50 50, is kept.
    EXPECT_NE(Body(11).find("/RangeABC [0 100 -100 100 -100 100 ]\n"), std::string::npos);
    EXPECT_NE(Body(12).find("/RangeABC [0 100 -20 20 -30 30 ]\n"), std::string::npos);
}
