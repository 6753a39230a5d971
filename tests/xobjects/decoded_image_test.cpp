// JBIG2 and JPX images: decoded by the codec module and written as plain
// samples, which any printer takes, as images, stencil masks and masks of
// other images, in page content and in forms; damaged data paints what it
// decoded and is recorded, and the job goes on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

namespace velpra::test {
namespace {

std::string Segment(uint32_t number, uint8_t type, uint8_t page, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(number >> shift);
    out += static_cast<char>(type);
    out += '\0';
    out += static_cast<char>(page);
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(length >> shift);
    return out + data;
}

std::string Be32(uint32_t v) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
    return out;
}

// 8 x 16 pixels, the left half white and the right half black: an MMR
// region whose first row is coded horizontally and the others as the row above.
std::string Jbig2Bars() {
    const std::string info = Be32(8) + Be32(16) + std::string(11, '\0');
    const std::string region = Be32(8) + Be32(16) + std::string(9, '\0') + '\x01' + "\x36\xff\xff\xff\xff";
    return Segment(0, 48, 1, info) + Segment(1, 38, 1, region) + Segment(2, 49, 1, "");
}

std::string ReadSeed(const std::string& name) {
    std::ifstream in(std::string(VELPRA_SOURCE_DIR) + "tests/fuzz/seeds/decoder_jpx/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    return bytes.size() > 2 ? bytes.substr(2) : std::string();  // the fuzz target's shaping bytes
}

TEST(DecodedImages, Jbig2AndJpxPrintWithoutTheirFilters) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows codec module is built without the JBIG2 and JPEG 2000 libraries";
#endif
    const std::string rgb = ReadSeed("rgb.j2k");
    const std::string grayAlpha = ReadSeed("gray-alpha.jp2");
    if (rgb.empty() || grayAlpha.empty()) GTEST_SKIP() << "JPX seeds missing";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /XObject << "
                "/J 10 0 R /M 11 0 R /E 12 0 R /G 13 0 R /X 14 0 R /Y 15 0 R /Z 16 0 R /F 17 0 R /D 18 0 R >> >> >>");
    b.Stream(4, "<< >>",
             "q 40 0 0 80 10 10 cm /J Do Q q 40 0 0 80 60 10 cm 1 0 0 rg /M Do Q q 40 0 0 80 110 10 cm /E Do Q "
             "q 40 0 0 80 160 10 cm /G Do Q q 40 40 0 0 10 150 cm /X Do Q q 40 0 0 40 60 150 cm /Y Do Q "
             "q 40 0 0 40 110 150 cm /Z Do Q /F Do q 40 0 0 40 210 150 cm /D Do Q");
    const std::string jbig2 = "/Type /XObject /Subtype /Image /Width 8 /Height 16 /Filter /JBIG2Decode";
    b.Stream(10, "<< " + jbig2 + " /ColorSpace /DeviceGray /BitsPerComponent 1 >>", Jbig2Bars());
    b.Stream(11, "<< " + jbig2 + " /ImageMask true /DecodeParms << /JBIG2Globals 20 0 R >> >>", Jbig2Bars());
    // Globals that are not a stream are recorded and left out.
    b.Stream(12, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                 "/Mask 10 0 R >>", std::string(12, '\x80'));
    b.Stream(13, "<< " + jbig2 + " /ImageMask true /DecodeParms << /JBIG2Globals 5 >> >>", Jbig2Bars());
    b.Stream(20, "<< >>", Segment(9, 62, 0, std::string(4, '\0')));
    // JPX: the space from the codestream, from the dictionary, and opacity in the data.
    b.Stream(14, "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /Filter /JPXDecode >>", rgb);
    b.Stream(15, "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /Filter /JPXDecode >>",
             rgb);
    b.Stream(16, "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /SMaskInData 1 /Filter /JPXDecode >>",
             grayAlpha);
    b.Stream(17, "<< /Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /XObject << /Y 15 0 R >> >> >>",
             "q 40 0 0 40 160 150 cm /Y Do Q");
    // Damaged JPX data paints nothing; the rest of the page prints.
    b.Stream(18, "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /Filter /JPXDecode >>", rgb.substr(0, 20));
    b.Trailer("/Root 1 0 R");
    Conversion conv = Convert(b.Build());
    ASSERT_EQ(conv.openResult, 0);
    ASSERT_EQ(conv.pageResults.size(), 1u);
    EXPECT_EQ(conv.pageResults[0], 0);
    // Recorded, not fatal. Where the flattening module is installed it meets
    // the page's soft-masked image first and records its own failure on
    // this made-up file.
    EXPECT_TRUE(conv.errorCode == -4092 || conv.errorCode == -1) << conv.errorCode << " " << conv.errorMessage;
    EXPECT_EQ(conv.output.find("JBIG2Decode"), std::string::npos);
    EXPECT_EQ(conv.output.find("JPXDecode"), std::string::npos);
    // The codestream's own size and space.
    EXPECT_NE(conv.output.find("/Width 8\n/Height 8\n/BitsPerComponent 8\n/ColorSpace DefaultRGB"), std::string::npos);
    EXPECT_NE(conv.output.find("/ColorSpace DefaultGray"), std::string::npos);
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs not installed";
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(conv.output, &pages, &log), 0) << log;
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

}  // namespace
}  // namespace velpra::test
