// XObjects painted by Do in whole conversions: the image forms by context,
// the Decode defaults, masks, forms and their definitions, OPI comments and
// PostScript XObjects.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cctype>
#include <string>

#include "page/content_page_fixture.h"
#include "support/GhostscriptRaster.h"

namespace velpra::test {
namespace {

// Result of one conversion. out() returns a reference into the struct, so a Doc has to outlive the
// use of its text; the tests below keep it in a local variable while they search.
struct Doc {
    Conversion conversion;
    const std::string& out() const { return conversion.output; }
};

// One page painting /X (object 10) with the given resources; objects from 10.
Doc RunPages(const std::vector<std::string>& contents, const std::string& resources,
             const std::vector<std::pair<uint32_t, std::pair<std::string, std::string>>>& streams,
             const std::vector<std::pair<uint32_t, std::string>>& objects = {}) {
    // Object numbers follow from position: 1 is the catalog, 2 the page tree, page i takes 3 + 2i
    // and its contents 4 + 2i. Callers number their own objects from 10, so at most three pages
    // fit: a fourth would take 9 and 10 and collide with the first XObject.
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < contents.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
    for (size_t i = 0; i < contents.size(); ++i) {
        const uint32_t n = static_cast<uint32_t>(3 + 2 * i);
        b.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(n + 1) +
                        " 0 R /Resources " + resources + " >>");
        b.Stream(n + 1, "<< >>", contents[i]);
    }
    // Each entry is an object number with the stream's dictionary text and its data, already
    // encoded as the dictionary's filters say. Both are handed on as given, which lets a test
    // supply surplus or undecodable bytes.
    for (const auto& [number, stream] : streams) b.Stream(number, stream.first, stream.second);
    for (const auto& [number, body] : objects) b.Object(number, body);
    b.Trailer("/Root 1 0 R");
    return Doc{Convert(b.Build())};
}

// The samples of the first image whose data follows ID compressed with
// Flate, inflated; empty when there is none.
std::string FlateImageSamples(const std::string& out) {
    // The two lines have to be adjacent, so an image written with /DecodeParms between them, as
    // the row-predicted ones are, is passed over, and so is one with unfiltered data.
    const std::string head = "/Filter /FlateDecode\n/DataLength ";
    const size_t at = out.find(head);
    if (at == std::string::npos) return {};
    const size_t length = std::stoul(out.substr(at + head.size()));
    const size_t data = out.find("\nID\n", at);
    // The 4 steps over "\nID\n". The length comes from the output itself, so it is checked against
    // what is left there before uncompress reads that many bytes.
    if (data == std::string::npos || data + 4 + length > out.size()) return {};
    // 65536 bytes is the ceiling: samples that inflate to more make uncompress fail, and the
    // result is empty as if there were no image. The images read this way below inflate to 6
    // bytes.
    std::string samples(1 << 16, '\0');
    uLongf size = samples.size();
    if (uncompress(reinterpret_cast<Bytef*>(samples.data()), &size,
                   reinterpret_cast<const Bytef*>(out.data() + data + 4), length) != Z_OK) {
        return {};
    }
    samples.resize(size);
    return samples;
}

// The entries are pasted in unchanged, so the caller supplies size, colour space and filters.
std::string Image(const std::string& entries) { return "<< /Type /XObject /Subtype /Image " + entries + " >>"; }
std::string FormDict(const std::string& entries) { return "<< /Type /XObject /Subtype /Form " + entries + " >>"; }

TEST(ImagePaint, PageImagePassesItsOwnDataThrough) {
    Doc d = RunPages({"/X Do"}, "<< /XObject << /X 10 0 R >> >>",
                     {{10, {Image("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8"),
                            std::string(12, '\x7f')}}});
    // Two by two pixels of 3 bytes make /DataLength 12. The count in %%BeginData is 15 because it
    // also covers the three bytes of "ID\n".
    EXPECT_NE(d.out().find("BI\n/Width 2\n/Height 2\n/BitsPerComponent 8\n/ColorSpace DefaultRGB \n"
                           "/Decode [0 1 0 1 0 1]\n/DataLength 12\n%%BeginData: 15 Binary Bytes\nID\n" +
                           std::string(12, '\x7f') + "\n%%EndData\nEI\n"),
              std::string::npos)
        << d.out();
    EXPECT_EQ(d.conversion.pageResults, std::vector<int32_t>{0});
}

// A 64 x 64 RGB ramp (red runs along the row, green down the rows), which
// Flate alone compresses poorly and row by row to almost nothing.
std::string RampSamples() {
    // The result is 64 * 64 * 3 = 12288 bytes. x * 4 and y * 4 end at 252, so both fit in a byte.
    // From the second row on, each pixel differs from the one above it by 0 4 0, a three-byte
    // pattern that Flate reduces to very little.
    std::string samples;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) samples += {static_cast<char>(x * 4), static_cast<char>(y * 4), '\0'};
    }
    return samples;
}

std::string Deflated(const std::string& data, int level) {
    // compressBound is the most compress2 can need, so the buffer suffices at level 0 too, which
    // stores the data and comes out slightly longer than the input. size goes in as the room
    // available and comes back as the length used.
    std::string out(compressBound(data.size()), '\0');
    uLongf size = out.size();
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(),
              level);
    out.resize(size);
    return out;
}

std::string Hex(const std::string& data) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // Taking the bytes as unsigned keeps values from 0x80 up from giving negative indexes: 0xab
    // gives 10 and 11, written "ab".
    for (unsigned char c : data) out += {kDigits[c >> 4], kDigits[c & 15]};
    // The > marks the end of ASCIIHexDecode data. In text encoded twice the inner > becomes 3e
    // like any other byte, and the outer one ends the stream.
    return out + ">";
}

TEST(ImagePaint, PoorlyCompressedPageImagesAreCompressedByRows) {
    const std::string ramp = RampSamples();
    const std::string image = "/Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 ";
    // Predictor 12 stands for the PNG Up filter, and the other parameters describe rows of 64 * 3
    // = 192 bytes. The text runs up to /DataLength so that the number can be read right behind it.
    const std::string predicted = "/Filter /FlateDecode\n/DecodeParms << /Predictor 12 /Colors 3 "
                                  "/BitsPerComponent 8 /Columns 64 >>\n/DataLength ";
    struct Case {
        std::string filter, data;
    };
    // Filters are listed in decoding order, so the outermost encoding comes first while the data
    // is built from the inside out. Each layer of hexadecimal text doubles what it holds and adds
    // its end mark.
    for (const Case& c : {Case{"/Filter /FlateDecode", Deflated(ramp, 0)}, Case{"/Filter /ASCIIHexDecode", Hex(ramp)},
                          Case{"/Filter [/ASCIIHexDecode /FlateDecode]", Hex(Deflated(ramp, 1))},
                          Case{"/Filter [/ASCIIHexDecode /ASCIIHexDecode /FlateDecode]", Hex(Hex(Deflated(ramp, 0)))}}) {
        Doc d = RunPages({"/X Do"}, "<< /XObject << /X 10 0 R >> >>", {{10, {Image(image + c.filter), c.data}}});
        ASSERT_EQ(d.conversion.pageResults, std::vector<int32_t>{0}) << c.filter;
        const size_t at = d.out().find(predicted);
        ASSERT_NE(at, std::string::npos) << c.filter;
        const size_t length = std::stoul(d.out().substr(at + predicted.size()));
        // The samples take 12288 bytes, so this limit is under a twentieth of them. Data passed
        // through as stored or hexadecimal text would be far above it.
        EXPECT_LT(length, 600u) << c.filter;
        const size_t data = d.out().find("\nID\n", at) + 4;
        ASSERT_LE(data + length, d.out().size());
        // Inflated and with each row added to the one above, the samples
        // come back unchanged.
        std::string rows(64 * 193, '\0');
        // The buffer has exactly the expected size, 64 rows of one filter byte and 192 sample
        // bytes. A longer result makes uncompress fail, and a shorter one shows when size is
        // compared.
        uLongf size = rows.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                             reinterpret_cast<const Bytef*>(d.out().data() + data), length),
                  Z_OK);
        ASSERT_EQ(size, rows.size());
        std::string samples;
        for (size_t row = 0; row < 64; ++row) {
            // Each PNG row begins with its filter type; 2 is Up, the type the loop below undoes.
            ASSERT_EQ(rows[row * 193], 2);
            for (size_t i = 0; i < 192; ++i) {
                // The row above the first counts as zeros, so row 0 holds the samples themselves.
                // The sum is cut back to a byte, as the filter is defined modulo 256. Green in row
                // 5 is stored as 4, and with the 16 above it gives 20.
                const char above = row > 0 ? samples[(row - 1) * 192 + i] : '\0';
                samples += static_cast<char>(rows[row * 193 + 1 + i] + above);
            }
        }
        EXPECT_EQ(samples, ramp) << c.filter;
    }
    // Data the file compresses well, and data with its own parameters, is
    // written as the file has it.
    for (const Case& c : {Case{"/Filter /FlateDecode", Deflated(std::string(ramp.size(), 'A'), 9)},
                          Case{"/Filter /FlateDecode /DecodeParms << /Colors 3 >>", Deflated(ramp, 0)}}) {
        Doc d = RunPages({"/X Do"}, "<< /XObject << /X 10 0 R >> >>", {{10, {Image(image + c.filter), c.data}}});
        EXPECT_EQ(d.out().find("/Predictor 12"), std::string::npos) << c.filter;
        EXPECT_NE(d.out().find(c.data), std::string::npos) << c.filter;
    }
}

TEST(ImagePaint, DecodeDefaultsByFamily) {
    struct Case {
        std::string entries;
        std::string decode;
    };
    const Case cases[] = {
        {"/ColorSpace /DeviceGray /BitsPerComponent 8", "/Decode [0 1]\n"},
        {"/ColorSpace /DeviceCMYK /BitsPerComponent 8", "/Decode [0 1 0 1 0 1 0 1]\n"},
        {"/ImageMask true", "/Decode [0 1]\n"},
        {"/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0.5]", "/Decode [1 0.5 ]\n"},
    };
    for (const Case& c : cases) {
        // Four bytes cover the largest case, one CMYK pixel; the other cases carry surplus data.
        Doc d = RunPages({"/X Do"}, "<< /XObject << /X 10 0 R >> >>",
                         {{10, {Image("/Width 1 /Height 1 " + c.entries), std::string(4, '\0')}}});
        // Searching for /DataLength directly behind the array also shows that no filter line comes
        // between. An array taken from the file is printed with a space before the bracket, the
        // defaults without one.
        EXPECT_NE(d.out().find(c.decode + "/DataLength"), std::string::npos) << c.entries << "\n" << d.out();
    }
}

TEST(ImagePaint, ColourKeyMaskValues) {
    struct Case {
        std::string mask, text, space = "/ColorSpace /DeviceRGB";
    };
    // A pair with equal ends names a single value. If all pairs that are kept are like that, one
    // number is written for each component: 10 10 20 20 30 30 becomes 10 20 30. One real range
    // such as 10 12 makes the whole list go as pairs. In the grey case the surplus pairs go first,
    // and 5 5 then becomes 5.
    const Case cases[] = {
        {"[10 10 20 20 30 30]", "/ImageType 4\n/MaskColor [10 20 30 ]\n"},
        {"[10 12 20 20 30 30]", "/ImageType 4\n/MaskColor [10 12 20 20 30 30 ]\n"},
        // More pairs than components: the surplus is left out (PostScript
        // rejects the image otherwise).
        {"[10 12 20 20 30 30 40 40]", "/ImageType 4\n/MaskColor [10 12 20 20 30 30 ]\n"},
        {"[5 5 0 0 0 0]", "/ImageType 4\n/MaskColor [5 ]\n", "/ColorSpace /DeviceGray"},
    };
    for (const auto& [mask, text, space] : cases) {
        Doc d = RunPages({"/X Do"}, "<< /XObject << /X 10 0 R >> >>",
                         {{10, {Image("/Width 1 /Height 1 " + space + " /BitsPerComponent 8 /Mask " + mask), "abc"}}});
        EXPECT_NE(d.out().find(text), std::string::npos) << d.out();
    }
}

// PostScript images take at most 12 bits: 16-bit samples go as their high
// bytes, on the page and in a pattern cell alike, colour keys narrowed too.
TEST(ImagePaint, SixteenBitSamplesGoAsTheirHighBytes) {
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end.
    const std::string samples("\x12\x34\xab\xcd\xff\x00\x01\x02\x80\x80\x7f\xff", 12);
    // The hexadecimal text holds the same 12 bytes as samples. One of its blanks splits a digit
    // pair, and since white space is skipped in decoding, "808 07fff" still reads as 80 80 7f ff.
    Doc d = RunPages({"/X Do"}, "<< /XObject << /X 10 0 R >> >>",
                     {{10, {Image("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16 /Filter /ASCIIHexDecode"),
                            "1234abcdff000102 808 07fff>"}}});
    EXPECT_NE(d.out().find("BI\n/Width 2\n/Height 1\n/BitsPerComponent 8\n/ColorSpace DefaultRGB \n"
                           "/Decode [0 1 0 1 0 1]\n/Filter /FlateDecode\n/DataLength "),
              std::string::npos)
        << d.out();
    // The first byte of each two stays: 1234 gives 12, abcd gives ab and 7fff gives 7f. Two pixels
    // of three components leave 6 bytes.
    EXPECT_EQ(FlateImageSamples(d.out()), std::string("\x12\xab\xff\x01\x80\x7f", 6));
    Doc key = RunPages({"/X Do"}, "<< /XObject << /X 10 0 R >> >>",
                       {{10, {Image("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16 "
                                    "/Mask [4096 8191 0 0 65535 65535]"),
                              samples}}});
    EXPECT_NE(key.out().find("/BitsPerComponent 8\n"), std::string::npos) << key.out();
    // The key has to shrink with the samples, or 8-bit values would be compared with 16-bit
    // limits. 4096 is 0x1000 and 8191 is 0x1fff, so their high bytes are 16 and 31; 65535 becomes
    // 255.
    EXPECT_NE(key.out().find("/MaskColor [16 31 0 0 255 255 ]\n/Filter /FlateDecode\n"), std::string::npos)
        << key.out();
    EXPECT_EQ(FlateImageSamples(key.out()), std::string("\x12\xab\xff\x01\x80\x7f", 6));
    EXPECT_EQ(key.conversion.pageResults, std::vector<int32_t>{0});
}

TEST(ImagePaint, ImagesInFormsByTheirSize) {
    // 10 x 10 RGB (2400 bits) goes into a procedure; 100 x 100 (240000 bits)
    // makes the form large, painted in line with the data passed through.
    for (int size : {10, 100}) {
        // One repeated value makes the small image compress well, which the check for Flate under
        // the ASCII85 text depends on.
        const std::string data(static_cast<size_t>(size * size * 3), 'A');
        Doc d = RunPages({"/F Do"}, "<< /XObject << /F 11 0 R >> >>",
                         {{10, {Image("/Width " + std::to_string(size) + " /Height " + std::to_string(size) +
                                      " /ColorSpace /DeviceRGB /BitsPerComponent 8"),
                                data}},
                          {11, {FormDict("/BBox [0 0 10 10] /Resources << /XObject << /I 10 0 R >> >>"), "/I Do"}}});
        if (size == 10) {
            EXPECT_NE(d.out().find("/N11 <<\n/FormType 1\n/BBox [0 0 10 10 ]\n/Matrix [1 0 0 1 0 0]\n"
                                   "/PaintProc {\n"),
                      std::string::npos);
            // Samples that compress go compressed under the ASCII85 text.
            EXPECT_NE(d.out().find("/Filter [/ASCII85Decode /FlateDecode]\n/DataSource {{<~"), std::string::npos);
            // An image makes objects at every run: the form keeps its save.
            EXPECT_NE(d.out().find("} FS >> /Form defineRes pop\n"), std::string::npos);
            // The data source fetches element 0 of an inner procedure, which holds the samples as
            // a string. It can therefore deliver them again at each run of the form, where data
            // read from the file would be used up after the first. Nothing is left to stand
            // between ID and EI.
            EXPECT_NE(d.out().find("\n} 0 get}\nID\n\nEI\n"), std::string::npos);
            if (HaveProgram("gs")) {
                int pages = 0;
                std::string log;
                EXPECT_EQ(RunGhostscript(d.out(), &pages, &log), 0) << log;
                EXPECT_EQ(log.find("Error"), std::string::npos) << log;
            }
            EXPECT_NE(d.out().find("/N11 /Form findRes EF\n"), std::string::npos);
        } else {
            // A large form gets no resource of its own. Its matrix and the clip to its BBox are
            // written into the page instead, followed by the contents.
            EXPECT_EQ(d.out().find("/N11 <<"), std::string::npos);
            EXPECT_NE(d.out().find("q\n1 0 0 1 0 0 cm\n0 0 10 10 rectclip\n"), std::string::npos) << d.out();
            EXPECT_NE(d.out().find("/DataLength 30000\n%%BeginData: 30003 Binary Bytes\nID\n"), std::string::npos);
        }
        EXPECT_EQ(d.conversion.pageResults, std::vector<int32_t>{0});
    }
}

TEST(ImagePaint, DataSourcePiecesAt49152Bytes) {
    // Noise, which compressing would not make smaller.
    auto noise = [](size_t bytes) {
        // A fixed seed gives the same bytes at each run. The unsigned state wraps around at 32
        // bits, and the top byte is taken because the low bits of such a generator repeat after
        // short periods.
        std::string out(bytes, '\0');
        uint32_t state = 12345;
        for (char& c : out) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        return out;
    };
    for (size_t bytes : {size_t{49152}, size_t{49153}}) {
        // At one bit per pixel the declared image has about 49152 bits, well below the 240000 that
        // make a form large in the test above, although the stream holds eight times as much. The
        // samples therefore go into the form's procedure, where the division into pieces shows.
        Doc d = RunPages({"/F Do"}, "<< /XObject << /F 11 0 R >> >>",
                         {{10, {Image("/Width " + std::to_string(bytes) +
                                      " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1"),
                                noise(bytes)}},
                          {11, {FormDict("/BBox [0 0 10 10] /Resources << /XObject << /I 10 0 R >> >>"), "/I Do"}}});
        const bool one = bytes == 49152;
        // Up to 49152 bytes one string is enough and element 0 is always the right one.
        EXPECT_EQ(d.out().find("\n} 0 get}\nID\n") != std::string::npos, one);
        // One byte more needs a second string, as a PostScript string holds at most 65535 bytes
        // and the ASCII85 text is a quarter longer than the data. _i picks the piece and goes 0, 1
        // and back to 0, which is what the 2 mod is for.
        EXPECT_EQ(d.out().find("\n} _i get /_i _i 1 add 2 mod def}\n/_i 0\nID \n") != std::string::npos, !one);
    }
}

TEST(ImagePaint, AsciiStreamsCopiedBelow65536Bytes) {
    for (size_t length : {size_t{65535}, size_t{65536}}) {
        // The length counts the closing ~> as well. "!" is the ASCII85 digit for zero, and both
        // lengths are valid text: 65533 digits leave a last group of 3 and 65534 one of 4, while a
        // single digit left over would be an error.
        std::string text(length - 2, '!');
        text += "~>";
        Doc d = RunPages({"/F Do"}, "<< /XObject << /F 11 0 R >> >>",
                         {{10, {Image("/Width 10 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                      "/Filter /ASCII85Decode"),
                                text}},
                          {11, {FormDict("/BBox [0 0 10 10] /Resources << /XObject << /I 10 0 R >> >>"), "/I Do"}}});
        // The copied text gets <~ in front and keeps its own ~>, so the file's text is found
        // unchanged inside the procedure.
        EXPECT_EQ(d.out().find("{{<~" + text + "\n} 0 get}") != std::string::npos, length == 65535);
    }
}

TEST(ImagePaint, AsciiTextWithCodeAfterItsEndIsNotCopied) {
    Doc d = RunPages({"/F Do"}, "<< /XObject << /F 11 0 R >> >>",
                     {{10, {Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                  "/Filter /ASCIIHexDecode"),
                            "41> } 0 get} (evil) print {"}},
                      {11, {FormDict("/BBox [0 0 10 10] /Resources << /XObject << /I 10 0 R >> >>"), "/I Do"}}});
    // Copied whole, the text behind the > would close the data source's procedure and run as
    // PostScript. The output is to hold the one encoded byte, 41, and its end mark.
    EXPECT_EQ(d.out().find("(evil)"), std::string::npos);
    EXPECT_NE(d.out().find("/DataSource {{<41>\n} 0 get}"), std::string::npos) << d.out();
}

TEST(FormPaint, MatrixLineAndDefinitionOnce) {
    Doc d = RunPages({"/F Do /F Do"}, "<< /XObject << /F 10 0 R >> >>",
                     {{10, {FormDict("/BBox [0 0 100 50] /Matrix [2 0 0 2 10.5 0] /FormType 1"), "0 0 m"}}});
    EXPECT_NE(d.out().find("/Matrix [2 0 0 2 10.5 0 ]\n"), std::string::npos);
    // The page paints the form twice, so this line has to appear twice while the definition,
    // searched for below, appears once.
    const std::string ef = "/N10 /Form findRes EF\n";
    const size_t first = d.out().find(ef);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(d.out().find(ef, first + 1), std::string::npos);
    const size_t def = d.out().find("/N10 <<");
    EXPECT_EQ(d.out().find("/N10 <<", def + 1), std::string::npos);
    // This form draws a path and no image, so its definition ends with FQ, where the form with an
    // image in ImagesInFormsByTheirSize ends with FS.
    EXPECT_NE(d.out().find("} FQ >> /Form defineRes pop\n"), std::string::npos);
}

TEST(FormPaint, WhatAFormLeavesBehindEndsWithIt) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs not installed";
    // G sets red and leaves a q open; F, around G, does the same in green
    // after it; the page paints blue after each. A form whose state leaked
    // would paint F's square red and the page's squares red or green.
    const std::string forms = "<< /XObject << /F 10 0 R >> >>";
    Doc d = RunPages({"0 0 1 rg /F Do 100 100 200 200 re f /F Do 350 350 100 100 re f"}, forms,
                     {{10, {FormDict("/BBox [0 0 612 792] /Resources << /XObject << /G 11 0 R >> >>"),
                            "q 0 1 0 rg /G Do 0 0 60 60 re f 1 0 0 rg q"}},
                      {11, {FormDict("/BBox [0 0 612 792]"), "1 0 0 rg q 1 0 0 rg 5 w"}}});
    ASSERT_EQ(d.conversion.pageResults, std::vector<int32_t>{0});
    EXPECT_NE(d.out().find("} FQ >> /Form defineRes pop\n"), std::string::npos);
    const std::vector<Raster> pages = Render(d.out());
    ASSERT_EQ(pages.size(), 1u);
    // G sets red but paints nothing, and F sets red after its own square, so a red pixel can come
    // only from state that outlived its form.
    EXPECT_EQ(pages[0].PixelsLike(255, 0, 0), 0u);
    EXPECT_GT(pages[0].PixelsLike(0, 255, 0), 100u);  // 60 by 60 points at 18 dpi: about 225
    // At 18 dpi the squares of 200 and 100 points are 50 and 25 pixels wide, together about 3125
    // pixels. The small square alone, about 625, would not reach the limit.
    EXPECT_GT(pages[0].PixelsLike(0, 0, 255), 1000u);
}

TEST(FormPaint, SelfPaintingFormsEndWithARecordedError) {
    // 10 paints itself; 11 and 12 paint each other.
    Doc d = RunPages({"/A Do /B Do 1 0 0 rg 0 0 5 5 re f"}, "<< /XObject << /A 10 0 R /B 11 0 R >> >>",
                     {{10, {FormDict("/BBox [0 0 1 1] /Resources << /XObject << /S 10 0 R >> >>"), "/S Do"}},
                      {11, {FormDict("/BBox [0 0 1 1] /Resources << /XObject << /C 12 0 R >> >>"), "/C Do"}},
                      {12, {FormDict("/BBox [0 0 1 1] /Resources << /XObject << /B 11 0 R >> >>"), "/B Do"}}});
    // Both the direct and the mutual recursion have to end for the conversion to return at all;
    // the error is then reported for the document as a whole.
    EXPECT_EQ(d.conversion.errorCode, VELPRA_E_XOBJECT);
    // The path that follows both failing forms is still written, and so is the end of the
    // document.
    EXPECT_NE(d.out().find("0 0 5 5 re"), std::string::npos);
    EXPECT_NE(d.out().find("%%Trailer"), std::string::npos);
}

TEST(FormPaint, FormWithoutResourcesUsesThePageResources) {
    // The form names /I but has no /Resources, so the name has to be looked up in the page's
    // dictionary. Finding the ASCII85 data source shows that the image was reached from inside the
    // form.
    Doc d = RunPages({"/F Do"}, "<< /XObject << /F 10 0 R /I 11 0 R >> >>",
                     {{10, {FormDict("/BBox [0 0 1 1]"), "/I Do"}},
                      {11, {Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"), "z"}}});
    EXPECT_NE(d.out().find("/N10 <<"), std::string::npos);
    EXPECT_NE(d.out().find("/DataSource {{<~"), std::string::npos) << d.out();
    EXPECT_EQ(d.conversion.pageResults, std::vector<int32_t>{0});
}

namespace {

// The PostScript copied under each PSX, decoded from its hexadecimal text.
std::vector<std::string> CopiedPostScript(const std::string& out) {
    std::vector<std::string> copies;
    for (size_t at = out.find("PSX\n"); at != std::string::npos; at = out.find("PSX\n", at + 1)) {
        std::string bytes;
        // high holds the first digit of a pair, or -1 when none is waiting. For "41" it becomes 4,
        // and the next digit completes 4 * 16 + 1 = 65.
        int high = -1;
        for (size_t i = at + 4; i < out.size() && out[i] != '>'; ++i) {
            int v = std::isxdigit(static_cast<unsigned char>(out[i])) ? std::stoi(std::string(1, out[i]), nullptr, 16) : -1;
            // Line breaks and other characters that are not digits are skipped without disturbing
            // a pair they split.
            if (v < 0) continue;
            if (high < 0) {
                high = v;
            } else {
                bytes += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
        copies.push_back(bytes);
    }
    return copies;
}

}  // namespace

TEST(PostScriptPaint, EncryptedFragmentsAreDropped) {
    // The flag says whether the fragment is expected in the output. Data that begins with
    // "currentfile eexec" is dropped, while one blank in front is enough for it to be copied.
    const std::pair<std::string, bool> cases[] = {
        {"currentfile eexec 0123456789", false},
        {" currentfile eexec 0123456789", true},
        {"%% passed on\n", true},
    };
    for (const auto& [data, copied] : cases) {
        Doc d = RunPages({"/P Do /P Do"}, "<< /XObject << /P 10 0 R >> >>",
                         {{10, {"<< /Type /XObject /Subtype /PS >>", data}}});
        std::vector<std::string> copies = CopiedPostScript(d.out());
        // The page paints the XObject twice, and the fragment is copied at each Do rather than
        // defined once as a form is.
        EXPECT_EQ(copies.size(), copied ? 2u : 0u) << data;
        for (const std::string& copy : copies) {
            EXPECT_EQ(copy, data);
        }
        // A dropped fragment does not count as an error: the page result is 0 in all three cases.
        EXPECT_EQ(d.conversion.pageResults, std::vector<int32_t>{0});
    }
}

TEST(PostScriptPaint, FailingCodeDoesNotStopThePage) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs not installed";
    // An undefined name, an unbalanced begin and a stray mark: the page still
    // ends normally and the rest of the job runs.
    Doc d = RunPages({"/P Do 0 0 10 10 re f", "0 0 5 5 re f"}, "<< /XObject << /P 10 0 R >> >>",
                     {{10, {"<< /Type /XObject /Subtype /PS >>", "10 dict begin mark 1 2 noSuchProc 3 4"}}});
    ASSERT_EQ(d.conversion.pageResults, (std::vector<int32_t>{0, 0}));
    int pages = 0;
    std::string log;
    // The fragment would leave a dictionary on the dictionary stack and a mark with two numbers on
    // the operand stack when the undefined name stops it. Exit code 0 and two pages show that
    // neither the error nor the leftovers reach the code that follows.
    EXPECT_EQ(RunGhostscript(d.out(), &pages, &log), 0) << log;
    EXPECT_EQ(pages, 2);
}

TEST(OpiPaint, VersionCommentsAroundTheImage) {
    const std::string image = "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /OPI ";
    {
        Doc d = RunPages({"/X Do"}, "<< /XObject << /X 10 0 R >> >>",
                         {{10, {Image(image + "<< /1.3 << /F << /F (dir\\\nname\\nx) >> /CropRect [1 2 3] "
                                              "/GrayMap [] /ID (a\nb) /Tint 0.5 /Size [4 5] >> "
                                              "/2.0 << /F (qqv2name) >> >>"),
                                "z"}}});
        // With both versions present, 1.3 is used. In the file name the backslash before a line
        // break joins the lines, while \n is a real newline and is written as \012, as is the raw
        // one in /ID, so each comment stays on its line. The empty /GrayMap keeps its keyword, and
        // the three-number /CropRect has no line in this unbroken text.
        EXPECT_NE(d.out().find("save\n%%BeginOPI: 1.3\n%ALDImageFilename: dirname\\012x\n%ALDImageGrayMap: \n"
                               "%ALDImageID: a\\012b\n%ALDImageDimensions: 4 5 \n%ALDImageTint: 0.5\n"
                               "%%BeginObject: image\nBI\n"),
                  std::string::npos)
            << d.out();
        EXPECT_NE(d.out().find("\nEI\n%%EndObject\n%%EndOPI\nrestore\n"), std::string::npos);
        EXPECT_EQ(d.out().find("qqv2name"), std::string::npos);
    }
    {
        Doc d = RunPages({"/X Do"}, "<< /XObject << /X 10 0 R >> >>",
                         {{10, {Image(image + "<< /2.0 << /F (hi.tif) /Inks [/monochrome (Cyan) 0.5 (Black) 1] "
                                              "/Tags [1 (t)] >> >>"),
                                "z"}}});
        // The inks line gets a count that is not in the array: the name is followed by 2, the
        // number of ink and tint pairs.
        EXPECT_NE(d.out().find("save\n%%BeginOPI: 2.0\n%%ImageFileName: hi.tif\n"
                               "%%ImageInks: monochrome 2 (Cyan) 0.5 (Black) 1 \n%%TIFFASCIITag: 1 (t)\n"
                               "%%BeginIncludedImage\nBI\n"),
                  std::string::npos)
            << d.out();
        EXPECT_NE(d.out().find("\nEI\n%%EndIncludedImage\n%%EndOPI\nrestore\n"), std::string::npos);
    }
}

TEST(ImagePaint, AlternateForPrintingReplacesTheImage) {
    Doc d = RunPages({"/X Do"}, "<< /XObject << /X 10 0 R >> >>",
                     {{10, {Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                  "/Alternates [<< /Image 11 0 R /DefaultForPrinting true >>] /OPI << /1.3 << >> >>"),
                            "a"}},
                      {11, {Image("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"), "bcd"}}});
    EXPECT_NE(d.out().find("/Width 3\n"), std::string::npos);
    // The alternate takes the place of the whole image, including its /OPI entry, so neither the
    // width nor the OPI comments of the base image may appear.
    EXPECT_EQ(d.out().find("/Width 1\n"), std::string::npos);
    EXPECT_EQ(d.out().find("BeginOPI"), std::string::npos);
}

TEST(ImagePaint, ExplicitMaskOnThePage) {
    Doc d = RunPages({"/X Do"}, "<< /XObject << /X 10 0 R >> >>",
                     {{10, {Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 11 0 R"),
                            "ab"}},
                      {11, {Image("/Width 2 /Height 1 /ImageMask true /Filter /FlateDecode"), "xyz"}}});
    // The mask and the image have separate data sources, which is InterleaveType 3. "xyz" is not
    // valid Flate data, so finding it shows that the mask passes through undecoded. The count of 8
    // is the five bytes of "_rsd\n" and the three of the mask.
    EXPECT_NE(d.out().find("DefaultGray  setcolorspace\n<<\n/ImageType 3\n/InterleaveType 3\n/MaskDict "
                           "<</ImageType 1\n/Width 2\n/Height 1\n/BitsPerComponent 1\n/ImageMatrix [2 0 0 -1 0 1]\n"
                           "/Decode [0 1]\n/DataSource  currentfile 3 () /SubFileDecode filter <</Filter "
                           "/FlateDecode\n/Intent 1 >>\n%%BeginData: 8 Binary Bytes\n_rsd\nxyz\n"
                           "%%EndData\n>>\n/DataDict <</ImageType 1\n"),
              std::string::npos)
        << d.out();
    EXPECT_NE(d.out().find(">>\n>>\n_im\n"), std::string::npos);
}

}  // namespace
}  // namespace velpra::test

namespace velpra::test {
namespace {

// An image whose colour space is given directly and whose data does not
// decode writes nothing at all, on a page and in a form alike: the page
// fails with the decode error and Ghostscript runs the document cleanly.
TEST(ImagePaint, ADirectSpaceImageWhoseDataFailsWritesNothing) {
    // Samples of 16 bits have to be decoded to be cut to their high bytes, so undecodable data is
    // noticed here, unlike the mask in ExplicitMaskOnThePage, which goes through as it is.
    const std::string image = Image("/Width 2 /Height 2 /ColorSpace [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] "
                                    "/BitsPerComponent 16 /Filter /FlateDecode");
    const std::string form = FormDict("/BBox [0 0 10 10] /Resources << /XObject << /I 10 0 R >> >>");
    for (const char* content : {"/X Do", "/F Do"}) {
        Doc d = RunPages({content}, "<< /XObject << /X 10 0 R /F 11 0 R >> >>",
                         {{10, {image, "this is not deflated data"}}, {11, {form, "/I Do"}}});
        EXPECT_EQ(d.conversion.pageResults, std::vector<int32_t>{VELPRA_E_DECODE}) << content;
        // CalRGB is written as a CIEBasedABC space. If it were set before the data is decoded, it
        // would stay in the output without its image.
        EXPECT_EQ(d.out().find("CIEBasedABC"), std::string::npos) << content << d.out();
        EXPECT_EQ(d.out().find("BI\n"), std::string::npos) << content;
        if (!HaveProgram("gs")) continue;
        int pages = 0;
        std::string log;
        EXPECT_EQ(RunGhostscript(d.out(), &pages, &log), 0) << content << log;
        EXPECT_EQ(log.find("Error"), std::string::npos) << content << log;
    }
}

}  // namespace
}  // namespace velpra::test
