// Output written for PostScript Level 2: no Level 3 filter, operator or
// colour space outside prolog code that tests the interpreter's level, read
// from the text and seen by Ghostscript made to act as a Level 2 interpreter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"
#include "velpra.hpp"

namespace velpra::test {
namespace {

bool IsDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0' || c == '(' || c == ')' ||
           c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
}

// The Level 3 names that text uses outside procedures run only where
// "lev3" (the prolog's test of the interpreter's level) is true: a
// procedure is guarded when the token before its "{" is lev3, and so is
// everything inside it. Counted data sections, strings and comments are
// passed over.
std::vector<std::string> UnguardedLevel3Names(const std::string& ps) {
    static const std::set<std::string> kLevel3 = {
        "FlateDecode", "ReusableStreamDecode", "JBIG2Decode", "JPXDecode", "shfill", "setsmoothness",
        "CIEBasedDEF", "CIEBasedDEFG", "findcolorrendering",
    };
    std::vector<std::string> found;
    std::vector<bool> guarded;  // one per open procedure
    std::string previous;
    size_t i = 0;
    size_t dataFrom = std::string::npos, dataEnd = 0;
    while (i < ps.size()) {
        if (i >= dataFrom) {
            i = dataEnd;
            dataFrom = std::string::npos;
            continue;
        }
        const char c = ps[i];
        if (c == '%') {
            const size_t end = ps.find('\n', i);
            const size_t lineEnd = end == std::string::npos ? ps.size() : end;
            if (ps.compare(i, 13, "%%BeginData: ") == 0) {
                // The count covers the line after the comment, which is
                // code that reads the data, and the data.
                const long long count = std::atoll(ps.c_str() + i + 13);
                dataEnd = lineEnd + 1 + static_cast<size_t>(count);
                dataFrom = ps.find('\n', lineEnd + 1);
            }
            i = lineEnd;
        } else if (c == '(') {
            for (int depth = 0; i < ps.size(); ++i) {
                if (ps[i] == '\\') {
                    ++i;
                } else if (ps[i] == '(') {
                    ++depth;
                } else if (ps[i] == ')' && --depth == 0) {
                    break;
                }
            }
            ++i;
        } else if (ps.compare(i, 2, "<<") == 0) {
            i += 2;
        } else if (c == '<' && i + 1 < ps.size() && ps[i + 1] == '~') {
            const size_t end = ps.find("~>", i + 2);
            i = end == std::string::npos ? ps.size() : end + 2;
        } else if (c == '<' && i + 1 < ps.size() && ps[i + 1] != '<') {
            const size_t end = ps.find('>', i + 1);
            i = end == std::string::npos ? ps.size() : end + 1;
        } else if (c == '{') {
            guarded.push_back(previous == "lev3" || (!guarded.empty() && guarded.back()));
            previous.clear();
            ++i;
        } else if (c == '}') {
            if (!guarded.empty()) guarded.pop_back();
            previous = "}";
            ++i;
        } else if (IsDelimiter(c) && c != '/') {
            ++i;
        } else {
            const size_t start = c == '/' ? i + 1 : i;
            size_t end = start;
            while (end < ps.size() && !IsDelimiter(ps[end])) ++end;
            const std::string token = ps.substr(start, end - start);
            if (kLevel3.count(token) != 0 && (guarded.empty() || !guarded.back())) {
                found.push_back(token + " at " + std::to_string(start));
            }
            previous = token;
            i = std::max(end, i + 1);
        }
    }
    return found;
}

// Put before a document, makes Ghostscript answer "languagelevel" with 2 and
// print "LEVEL3 what" for each Level 3 filter, operator, colour space, image
// or pattern type the document then uses (which also fails as it would on
// a Level 2 printer).
constexpr const char* kLevel2Interpreter = R"(%!
/languagelevel {2} bind def
/_l3 {(LEVEL3 ) print =only (\n) print flush /_l3 cvx /undefined signalerror} bind def
/filter {dup /FlateDecode eq 1 index /ReusableStreamDecode eq or {dup _l3} if //filter} bind def
/shfill {(shfill) _l3} def
/setsmoothness {(setsmoothness) _l3} def
/setcolorspace {
 dup type /arraytype eq {dup 0 get dup /DeviceN eq 1 index /CIEBasedDEF eq or exch /CIEBasedDEFG eq or {dup 0 get _l3} if} if
 //setcolorspace
} bind def
/image {dup type /dicttype eq {dup /ImageType get 1 ne {(ImageType) _l3} if} if //image} bind def
/makepattern {1 index /PatternType get 1 ne {(PatternType) _l3} if //makepattern} bind def
)";

// Stored (uncompressed) deflate data in a zlib stream: FlateDecode data
// without a compressor.
std::string StoredFlate(const std::string& data) {
    std::string out("\x78\x01", 2);
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(data.size() - at, 65535);
        const bool last = at + n == data.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xFF);
        out += static_cast<char>((~n >> 8) & 0xFF);
        out.append(data, at, n);
        at += n;
    } while (at < data.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = b << 16 | a;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xFF);
    return out;
}

// A one-page document of 400 by 400 points: objects 1 to 4, the page's
// resources and content given.
PdfBuilder OnePage(const std::string& resources, const std::string& content) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R /Resources " + resources +
                    " >>");
    b.Stream(4, "<< >>", content);
    return b;
}

// One page rendered by RenderedAtLevel2: the pixel at x y in points (the
// page at the lower left of the sheet), as 3 bytes of RGB.
std::string PixelAt(const std::string& pixels, int width, int x, int y) {
    const size_t height = pixels.size() / 3 / static_cast<size_t>(width);
    const size_t at = ((height - 1 - static_cast<size_t>(y / 4)) * static_cast<size_t>(width) +
                       static_cast<size_t>(x / 4)) * 3;
    return pixels.substr(at, 3);
}

std::string Gradient(size_t width, size_t height, size_t components) {
    std::string samples;
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width * components; ++x) samples += static_cast<char>((x * 7 + y * 3) & 0xFF);
    }
    return samples;
}

// One page with what Level 3 output writes with Level 3 means: Flate images
// (passed through on the page, decoded in a form, as a mask, masked by
// another image, with a colour key, in line), an axial shading painted with
// sh and as a pattern, a mesh shading with Flate data, a sampled function
// whose samples need more than one string, and a DeviceN colour.
std::string Level3Document() {
    PdfBuilder b = OnePage(
        "<< /XObject << /Im 10 0 R /Fm 11 0 R /Mk 12 0 R /Ms 13 0 R /Ck 15 0 R /Mu 17 0 R >> "
        "/Shading << /Ax 20 0 R /Tr 22 0 R /Sm 23 0 R >> /Pattern << /P 21 0 R >> "
        "/ColorSpace << /Dn [/DeviceN [/Cyan /Magenta] /DeviceCMYK 24 0 R] >> >>",
             "q 100 0 0 100 0 0 cm /Im Do Q q 100 0 0 100 100 0 cm /Fm Do Q\n"
             "q 100 0 0 100 200 0 cm /Mk Do Q q 100 0 0 100 300 0 cm /Ms Do Q\n"
             "q 100 0 0 100 0 100 cm /Ck Do Q q 100 0 0 100 300 100 cm /Mu Do Q\n"
             "q 0 0 100 100 re W n 100 0 0 100 100 100 cm /Ax sh Q\n"
             "q /Pattern cs /P scn 200 100 100 100 re f Q\n"
             "q /Tr sh Q q 0 200 100 100 re W n 100 0 0 100 0 200 cm /Sm sh Q\n"
             "q /Dn cs 0.5 0.2 scn 300 300 50 50 re f Q\n"
             "q 50 0 0 50 100 200 cm BI /W 4 /H 4 /CS /G /BPC 8 /F [/A85 /Fl] ID\n" +
                 std::string("Gar7T:bZho818/=Y[GA\"$P,E$!%O'8JH~>") + "\nEI Q\n");
    const std::string rgb = Gradient(64, 64, 3);
    b.Stream(10, "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8 /Filter /FlateDecode >>",
             StoredFlate(rgb));
    b.Stream(11, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /I 14 0 R >> >> >>",
             "/I Do");
    b.Stream(14, "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                 "/BitsPerComponent 8 /Filter /FlateDecode >>",
             StoredFlate(Gradient(8, 8, 1)));
    std::string stencil;
    for (int y = 0; y < 16; ++y) stencil += std::string(y % 2 ? "\xF0\x0F" : "\x0F\xF0", 2);
    b.Stream(12, "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ImageMask true /Filter /FlateDecode >>",
             StoredFlate(stencil));
    b.Stream(13, "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8 /Mask 12 0 R /Filter /FlateDecode >>",
             StoredFlate(rgb));
    b.Stream(17, "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8 /Mask 12 0 R >>",
             rgb);
    b.Stream(15, "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8 /Mask [0 40 0 40 0 40] /Filter /FlateDecode >>",
             StoredFlate(rgb));
    // 256 x 128 samples of 3 outputs: more bytes than one string holds.
    const std::string samples = Gradient(256, 256, 1);
    b.Stream(16, "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [256 128] "
                 "/BitsPerSample 8 /Filter /FlateDecode >>",
             StoredFlate(samples + samples.substr(0, 256 * 128 * 3 - samples.size())));
    b.Object(20, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Extend [true true] "
                 "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    b.Object(21, "<< /PatternType 2 /Shading 20 0 R >>");
    // Three vertices: flag, x, y, r, g, b.
    std::string triangle;
    for (const int v : {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 128, 255, 0, 0, 255}) {
        triangle += static_cast<char>(v);
    }
    b.Stream(22, "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                 "/BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1] /Filter /FlateDecode >>",
             StoredFlate(triangle));
    b.Object(23, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Function 16 0 R >>");
    b.Stream(24, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>", "{0 0}");
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

struct Written {
    int32_t open = 0;
    std::vector<int32_t> pages;
    std::string output;
};

Written Convert(const std::string& path, uint32_t level, uint32_t maxPages = 1000) {
    Converter converter({CodecDirectory()});
    OpenOptions options;
    options.languageLevel = level;
    options.standalone = true;
    options.tolerant = true;
    Written w;
    w.open = converter.Open(path, [&w](const uint8_t* bytes, uint32_t length) {
        w.output.append(reinterpret_cast<const char*>(bytes), length);
        return 0;
    }, options);
    if (w.open != 0) return w;
    (void)converter.WriteGlobalResources();
    for (uint32_t n = 1; n <= converter.PageCount() && n <= maxPages; ++n) w.pages.push_back(converter.WritePage(n));
    converter.Close();
    return w;
}

// The Level 3 features Ghostscript met, acting as a Level 2 interpreter.
std::string Level3Seen(const std::string& output, std::string* log) {
    int pages = 0;
    (void)RunGhostscript(kLevel2Interpreter + output, &pages, log);
    std::string seen;
    for (size_t at = log->find("LEVEL3 "); at != std::string::npos; at = log->find("LEVEL3 ", at + 1)) {
        seen += log->substr(at, log->find('\n', at) - at) + "; ";
    }
    return seen;
}

// The page as Ghostscript acting as Level 2 paints it on its default sheet,
// 18 pixels per inch, as rows of RGB bytes from the top; empty when it could
// not be rendered.
std::string RenderedAtLevel2(const std::string& output, int* width) {
    const std::string input = WriteTempFile(kLevel2Interpreter + output, ".ps");
    const std::string image = WriteTempFile("", ".ppm");
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r18 -sOutputFile='" + image +
                                "' '" + input + "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(image, std::ios::binary);
    // The header's numbers, past any comment lines.
    auto number = [&in]() {
        while (in >> std::ws && in.peek() == '#') in.ignore(1 << 16, '\n');
        int value = 0;
        in >> value;
        return value;
    };
    std::string magic;
    in >> magic;
    *width = number();
    const int height = number();
    (void)number();
    in.get();
    std::string pixels(static_cast<size_t>(*width) * height * 3, '\0');
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    std::remove(input.c_str());
    std::remove(image.c_str());
    return status == 0 && magic == "P6" && in ? pixels : std::string();
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += n + "; ";
    return text;
}

TEST(LanguageLevel, Level2OutputNamesNoLevel3FeatureOutsideGuardedCode) {
    const std::string path = WriteTempFile(Level3Document());
    const Written level3 = Convert(path, 3);
    const Written level2 = Convert(path, 2);
    std::remove(path.c_str());
    ASSERT_EQ(level3.open, 0);
    ASSERT_EQ(level2.open, 0);
    EXPECT_EQ(level3.pages, std::vector<int32_t>{0});
    EXPECT_EQ(level2.pages, std::vector<int32_t>{0});
    EXPECT_NE(level3.output.find("\n%%LanguageLevel: 3\n"), std::string::npos);
    EXPECT_NE(level2.output.find("\n%%LanguageLevel: 2\n"), std::string::npos);

    // The same page at Level 3 has them, so the reading finds them.
    const std::string atLevel3 = Joined(UnguardedLevel3Names(level3.output));
    for (const char* name : {"FlateDecode at", "ReusableStreamDecode at", "shfill at"}) {
        EXPECT_NE(atLevel3.find(name), std::string::npos) << name << " in " << atLevel3;
    }
    EXPECT_EQ(Joined(UnguardedLevel3Names(level2.output)), "");
    // Data the library compresses again is Flate at Level 3, as it is for
    // the masked image without a filter.
    EXPECT_NE(level3.output.find("<</Filter /FlateDecode /Intent 0>>"), std::string::npos);
    // Data once held in reusable files is held in strings instead.
    EXPECT_NE(level2.output.find("_asrc"), std::string::npos);

    if (!HaveProgram("gs")) GTEST_SKIP() << "gs not installed";
    std::string log;
    EXPECT_NE(Level3Seen(level3.output, &log), "");
    EXPECT_EQ(Level3Seen(level2.output, &log), "") << log;
    // On a Level 3 interpreter the Level 2 output still runs whole.
    int pages = 0;
    EXPECT_EQ(RunGhostscript(level2.output, &pages, &log), 0) << log;
    EXPECT_EQ(pages, 1);
}

// Without Level 3 the prolog paints function-based, axial and radial
// shadings in steps, also as shading patterns: each fills its area, as
// Ghostscript's bounding box of the page shows.
TEST(LanguageLevel, ShadingsPaintInStepsWithoutLevel3) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs not installed";
    const std::string function = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
    const struct {
        const char* name;
        std::string shading;
        bool pattern = false;
    } cases[] = {
        {"axial", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 0 200 0] /Extend [true true] " + function +
                      " >>"},
        {"radial", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [150 150 0 150 150 80] /Extend [false true] " +
                       function + " >>"},
        {"function-based", "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [400 0 0 400 0 0] "
                           "/Function << /FunctionType 2 /Domain [0 1 0 1] /C0 [0] /C1 [0.5] /N 1 >> >>"},
        {"axial pattern", "<< /PatternType 2 /Matrix [2 0 0 2 10 0] /Shading << /ShadingType 2 "
                          "/ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true true] " + function + " >> >>",
         true},
    };
    for (const auto& c : cases) {
        PdfBuilder b = OnePage("<< /Shading << /S 5 0 R >> /Pattern << /S 5 0 R >> >>",
                               c.pattern ? "/Pattern cs /S scn 50 60 250 200 re f" : "q 50 60 250 200 re W n /S sh Q");
        b.Object(5, c.shading);
        b.Trailer("/Root 1 0 R");
        const std::string path = WriteTempFile(b.Build());
        const Written w = Convert(path, 2);
        std::remove(path.c_str());
        std::string log;
        EXPECT_EQ(Level3Seen(w.output, &log), "") << c.name;
        const size_t box = log.find("%%BoundingBox: ");
        ASSERT_NE(box, std::string::npos) << c.name << log;
        std::istringstream numbers(log.substr(box + 15));
        const int expected[4] = {50, 60, 300, 260};
        for (int edge : expected) {
            int value = -100;
            numbers >> value;
            EXPECT_NEAR(value, edge, 2) << c.name << ": " << log.substr(box, 40);
        }
        // Inked inside the area (a pattern fill counts for the box even when
        // it paints nothing), white outside it.
        int width = 0;
        const std::string pixels = RenderedAtLevel2(w.output, &width);
        ASSERT_FALSE(pixels.empty()) << c.name;
        auto white = [&](int x, int y) { return PixelAt(pixels, width, x, y) == "\xff\xff\xff"; };
        for (const auto& [x, y] : {std::pair{60, 70}, {175, 160}, {290, 250}}) {
            EXPECT_FALSE(white(x, y)) << c.name << " at " << x << " " << y;
        }
        EXPECT_TRUE(white(20, 20)) << c.name;
        EXPECT_TRUE(white(350, 350)) << c.name;
    }
}

// Flate images with PNG or TIFF predictors, decoded by the library at
// Level 2 on the page and in a form: even gray, with the predictor undone.
TEST(LanguageLevel, PredictorsAreUndoneWhereTheLibraryDecodes) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs not installed";
    std::string tiff, png;
    for (int y = 0; y < 8; ++y) {
        tiff += '\x80' + std::string(7, '\0');
        png += '\x02' + std::string(8, y == 0 ? '\x80' : '\0');
    }
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor ";
    PdfBuilder b = OnePage("<< /XObject << /T 5 0 R /F 6 0 R >> >>",
                           "q 200 0 0 200 0 0 cm /T Do Q q 200 0 0 200 200 0 cm /F Do Q");
    b.Stream(5, image + "2 /Columns 8 >> >>", StoredFlate(tiff));
    b.Stream(6, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /P 7 0 R >> >> >>",
             "/P Do");
    b.Stream(7, image + "12 /Columns 8 >> >>", StoredFlate(png));
    b.Trailer("/Root 1 0 R");
    const std::string path = WriteTempFile(b.Build());
    const Written w = Convert(path, 2);
    std::remove(path.c_str());
    ASSERT_EQ(w.pages, std::vector<int32_t>{0});
    int width = 0;
    const std::string pixels = RenderedAtLevel2(w.output, &width);
    ASSERT_FALSE(pixels.empty());
    for (const auto& [x, y] : {std::pair{20, 20}, {180, 180}, {220, 20}, {380, 180}}) {
        EXPECT_NEAR(static_cast<unsigned char>(PixelAt(pixels, width, x, y)[0]), 0x80, 8) << x << " " << y;
    }
}

// Without Level 3 an explicitly masked image, one whose soft mask is all or
// nothing, and one with a colour key paint inside a clip made of the mask's
// painted samples: the left half here, as Level 3 masks paint it.
TEST(LanguageLevel, MaskedImagesPaintInsideTheirMaskWithoutLevel3) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs not installed";
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 ";
    PdfBuilder b = OnePage("<< /XObject << /E 5 0 R /S 7 0 R /K 9 0 R >> >>",
                           "q 200 0 0 200 0 0 cm /E Do Q q 200 0 0 200 200 0 cm /S Do Q "
                           "q 200 0 0 200 0 200 cm /K Do Q");
    b.Stream(5, image + "/Mask 6 0 R >>", std::string(64, '\x40'));
    b.Stream(6, "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true >>", "\x40");
    b.Stream(7, image + "/SMask 8 0 R >>", std::string(64, '\x40'));
    b.Stream(8, "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8 >>",
             std::string("\xff\x00", 2));
    std::string halves;
    for (int i = 0; i < 64; ++i) halves += i % 8 < 4 ? '\x40' : '\x80';
    b.Stream(9, image + "/Mask [100 200] >>", halves);
    b.Trailer("/Root 1 0 R");
    const std::string path = WriteTempFile(b.Build());
    const Written level2 = Convert(path, 2);
    std::remove(path.c_str());
    ASSERT_EQ(level2.pages, std::vector<int32_t>{0});
    std::string log;
    EXPECT_EQ(Level3Seen(level2.output, &log), "");
    int width = 0;
    const std::string pixels = RenderedAtLevel2(level2.output, &width);
    ASSERT_FALSE(pixels.empty());
    auto gray = [&](int x, int y) { return static_cast<unsigned char>(PixelAt(pixels, width, x, y)[0]); };
    for (const auto& [left, bottom] : {std::pair{0, 0}, {200, 0}, {0, 200}}) {
        EXPECT_NEAR(gray(left + 40, bottom + 100), 0x40, 8) << left << " " << bottom;
        EXPECT_EQ(gray(left + 160, bottom + 100), 0xFF) << left << " " << bottom;
    }
}

// Real files with images, shadings, ICC profiles and transparency, their
// first pages: where Ghostscript acting as a Level 2 interpreter meets no
// Level 3 feature.
TEST(LanguageLevel, Level2OutputOfCorpusFilesStaysLevel2) {
    const char* override = std::getenv("VELPRA_SHARED");
    const std::filesystem::path shared = override != nullptr ? override : VELPRA_SHARED_DIR;
    std::ifstream inventory(shared / "corpus/dev/inventory.tsv");
    if (!inventory) GTEST_SKIP() << "no corpus at " << shared;
    // Files whose main feature is one of these, two of each kind.
    static const char* kWanted[] = {"shading-", "mask-", "smask-", "img-", "inline-", "cs-", "group-",
                                    "pattern-", "halftone"};
    std::string line;
    std::getline(inventory, line);
    int converted = 0;
    int taken[std::size(kWanted)] = {};
    while (std::getline(inventory, line)) {
        std::vector<std::string> fields;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
        if (fields.size() < 12 || fields[9] != "none" || std::atoll(fields[5].c_str()) > 3000000) continue;
        bool wanted = false;
        for (size_t k = 0; k < std::size(kWanted) && !wanted; ++k) {
            if (fields[11].rfind(kWanted[k], 0) == 0 && taken[k] < 2) wanted = ++taken[k] > 0;
        }
        if (!wanted) continue;
        const Written w = Convert((shared / "corpus/dev" / fields[0]).string(), 2, 3);
        if (w.open != 0) continue;
        ++converted;
        EXPECT_EQ(Joined(UnguardedLevel3Names(w.output)), "") << fields[0];
        if (!HaveProgram("gs")) continue;
        std::string log;
        EXPECT_EQ(Level3Seen(w.output, &log), "") << fields[0];
    }
    EXPECT_GT(converted, 0);
}

}  // namespace
}  // namespace velpra::test
