// Writes the colour-space fixtures of the render comparison: fills and
// images in Indexed, Separation, DeviceN, Lab, CalRGB and CalGray spaces,
// with tint transforms of every function type, and in ICCBased spaces of
// every kind of profile.
//
//   colour_fixtures OUTPUT_DIR
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "support/PdfBuilder.h"
#ifdef VELPRA_HAVE_LCMS2
#include "color/TestProfiles.h"
#endif

namespace {

using velpra::test::PdfBuilder;

// One indirect object for Write. dict is the full text of the object, which may be an array or a
// name; data is written only when stream is true. Numbers 1 to 4 belong to the page structure that
// Write adds.
struct Object {
    Object(uint32_t n, std::string d, std::string bytes = "", bool isStream = false)
        : number(n), dict(std::move(d)), data(std::move(bytes)), stream(isStream) {}
    uint32_t number;
    std::string dict;
    std::string data;
    bool stream;
};

// compressBound gives the largest size the result can have; compress2 then sets size to the real
// length, and the resize cuts the rest.
std::string Flate(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
    out.resize(size);
    return out;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned: with a signed char, values from 0x80 up would give negative
    // indexes into digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// w x h samples of components x bits, rows padded to whole bytes, in
// diagonal bands so that every index or tint shows.
std::string Samples(int w, int h, int components, int bits, int levels = 0) {
    // With levels given, the values stay below it, for palettes shorter than the bit depth allows;
    // otherwise they use the full range, such as 0 to 255 for 8 bits.
    const int max = levels > 0 ? levels - 1 : (1 << bits) - 1;
    std::string out;
    for (int y = 0; y < h; ++y) {
        // Starts afresh for each row, since every row of a PDF image begins on a byte boundary.
        uint32_t acc = 0;
        int filled = 0;
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < components; ++c) {
                // For 16 x 12 at 1 bit the divisor is 22: x + y from 0 to 10 gives 0, 11 to 21
                // gives 1, and from 22 on it wraps to 0. The offset c * 3 shifts the bands of each
                // component, so the components differ at the same pixel.
                const int v = ((x + y + c * 3) * (max + 1) / (w + h / 2)) % (max + 1);
                acc = (acc << bits) | static_cast<uint32_t>(v);
                filled += bits;
                // Samples are packed with the first in the highest bits. Bits already written stay
                // in acc but are masked off here and shifted out in time.
                while (filled >= 8) {
                    out += static_cast<char>((acc >> (filled - 8)) & 0xFF);
                    filled -= 8;
                }
            }
        }
        // Pads the last byte with zeros on the right: three 1-bit samples 1 0 1 become 0xA0.
        if (filled > 0) out += static_cast<char>((acc << (8 - filled)) & 0xFF);
    }
    return out;
}

// space goes in as it stands, so it can be an array or a reference such as "112 0 R". extra must
// begin with a space, because it follows the bit depth directly.
std::string ImageDict(int w, int h, const std::string& space, int bits, const std::string& extra = "") {
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
           " /ColorSpace " + space + " /BitsPerComponent " + std::to_string(bits) + extra + " >>";
}

// An image fills the unit square, so the matrix scales it to w x h with its lower left corner at
// x, y. The q and Q pair keeps the matrices of successive images from multiplying.
std::string Place(const std::string& name, int x, int y, int w, int h) {
    return "q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " " + std::to_string(x) + " " +
           std::to_string(y) + " cm /" + name + " Do Q\n";
}

// Fills with the current colour, so the content must set one first.
std::string Rect(int x, int y, int w, int h) {
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) +
           " re f\n";
}

// Makes a one-page file around the given content. The page structure takes objects 1 to 4, so the
// numbers in objects must start above that, and resources must be a complete dictionary because it
// is placed inside the page object.
void Write(const std::filesystem::path& dir, const std::string& name, const std::string& resources,
           const std::string& content, const std::vector<Object>& objects) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
                    " /Contents 4 0 R >>");
    b.Stream(4, "<< >>", content);
    for (const Object& o : objects) {
        if (o.stream) {
            b.Stream(o.number, o.dict, o.data);
        } else {
            b.Object(o.number, o.dict);
        }
    }
    b.Trailer("/Root 1 0 R");
    // Binary mode keeps line ends from being translated, which would damage stream data and move
    // the offsets of the cross-reference table.
    std::ofstream(dir / (name + ".pdf"), std::ios::binary) << b.Build();
}

const char* kD50 = "/WhitePoint [0.9642 1 0.8249]";

// Paints rectangles in one space after another, mostly at two tints, so that both the end of a
// tint transform and a value inside it are seen.
void FillsFixture(const std::filesystem::path& dir) {
    // A space and its tint function mostly sit side by side, as 100 and 101. Function data holding
    // zero bytes is given with its length, since a plain literal would end at the first zero.
    std::vector<Object> objects = {
        {100, "[/Separation /Spot#20Red /DeviceCMYK 101 0 R]"},
        {101, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>"},
        {102, "[/Separation /Blue /DeviceRGB 103 0 R]"},
        {103, "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >>", "{1 exch sub dup 1}", true},
        {104, "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 105 0 R]"},
        {105, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>", "{0 0}", true},
        {106, std::string("[/Lab << ") + kD50 + " /Range [-128 127 -128 127] >>]"},
        {107, "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] /Matrix [0.4124 0.2126 0.0193 "
              "0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]"},
        {108, "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]"},
        {109, "[/Separation /Green /DeviceRGB 110 0 R]"},
        {110, "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8 >>",
         std::string("\xff\xff\xff\x00\x80\x00", 6), true},
        {111, "[/Separation /Stitched /DeviceRGB 112 0 R]"},
        {112, "<< /FunctionType 3 /Domain [0 1] /Functions [113 0 R << /FunctionType 2 /Domain [0 1] "
              "/C0 [1 1 0] /C1 [1 0 0] /N 1 >>] /Bounds [0.5] /Encode [0 1 0 1] >>"},
        {113, "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 1 0] /N 1 >>"},
        {114, "[/Indexed /DeviceRGB 2 <ff0000 00ff00 0000ff>]"},
        {115, "[/DeviceN [/Orange] /DeviceRGB 116 0 R]"},
        {116, "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0.5 0] /N 1 >>"},
        // Two inputs, 4-bit samples: white, red, blue, black at the corners.
        {117, "[/DeviceN [/A /B] /DeviceRGB 118 0 R]"},
        {118, "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] /BitsPerSample 4 >>",
         std::string("\xff\xff\x00\x00\xf0\x00", 6), true},
        // 16-bit samples.
        {119, "[/Separation /Deep /DeviceGray 120 0 R]"},
        {120, "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 16 >>",
         std::string("\xff\xff\x80\x00\x00\x00", 6), true},
    };
    // The names used by the content; a space added above has to be listed here before it can be
    // painted.
    std::string resources = "<< /ColorSpace << /Sep 100 0 R /Blue 102 0 R /CM 104 0 R /Lab 106 0 R "
                            "/Cal 107 0 R /Gray 108 0 R /Green 109 0 R /Stitch 111 0 R /Ix 114 0 R "
                            "/One 115 0 R /AB 117 0 R /Deep 119 0 R >> >>";
    std::string c;
    // Tint 1 gives CMYK 0 1 1 0, and 0.4 gives 0 0.4 0.4 0.
    c += "/Sep cs 1 sc " + Rect(40, 640, 100, 80) + "0.4 sc " + Rect(160, 640, 100, 80);
    // Stroking has a colour space of its own, set by the capital operators, so the fill set above
    // does not carry over.
    c += "/Sep CS 1 SCN 8 w 290 650 80 60 re S\n";
    // The function returns 1 - t, 1 - t, 1: tint 1 is pure blue and 0.5 gives 0.5 0.5 1.
    c += "/Blue cs 1 sc " + Rect(400, 640, 80, 80) + "0.5 sc " + Rect(500, 640, 80, 80);
    // The program only adds two zeros on top of its inputs, so 0.5 1 becomes CMYK 0.5 1 0 0.
    c += "/CM cs 1 0 sc " + Rect(40, 520, 100, 80) + "0.5 1 sc " + Rect(160, 520, 100, 80);
    c += "/Lab cs 50 60 40 sc " + Rect(280, 520, 100, 80) + "80 -50 60 sc " + Rect(400, 520, 100, 80);
    c += "/Cal cs 0.8 0.2 0.2 sc " + Rect(40, 400, 100, 80) + "0.1 0.5 0.9 sc " + Rect(160, 400, 100, 80);
    c += "/Gray cs 0.5 sc " + Rect(280, 400, 100, 80);
    // Tint 1 is the second sample, 00 80 00. Tint 0.5 lies between the two and is interpolated to
    // about 0.5 0.75 0.5.
    c += "/Green cs 1 sc " + Rect(400, 400, 80, 80) + "0.5 sc " + Rect(500, 400, 80, 80);
    // 0.25 falls below the bound 0.5 and is encoded to 0.5 for the first function, giving 1 1 0.5.
    // Tint 1 reaches the end of the second, giving 1 0 0.
    c += "/Stitch cs 0.25 sc " + Rect(40, 280, 100, 80) + "1 sc " + Rect(160, 280, 100, 80);
    // The operand here is an index, not a tint: 0, 1 and 2 select red, green and blue.
    c += "/Ix cs 0 sc " + Rect(280, 280, 60, 80) + "1 sc " + Rect(360, 280, 60, 80) + "2 sc " +
         Rect(440, 280, 60, 80);
    c += "/One cs 1 sc " + Rect(40, 160, 100, 80);
    // The first input varies fastest in the samples, so 1 0 is red, 0 1 is blue and 1 1 is black.
    c += "/AB cs 1 0 sc " + Rect(160, 160, 60, 80) + "0 1 sc " + Rect(240, 160, 60, 80) + "1 1 sc " +
         Rect(320, 160, 60, 80);
    // 0.5 hits the middle one of three samples, 0x8000, and 0.75 is halfway from there to black,
    // about 0.25 gray.
    c += "/Deep cs 0.5 sc " + Rect(400, 160, 60, 80) + "0.75 sc " + Rect(480, 160, 60, 80);
    Write(dir, "colour-fills", resources, c, objects);
}

// Two CalRGB spaces alike but for their matrices (red and blue swapped),
// used one after the other: each must paint its own colours.
void CalibratedSpacesFixture(const std::filesystem::path& dir) {
    const std::string common = "/WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] /Matrix ";
    std::vector<Object> objects = {
        {100, "[/CalRGB << " + common + "[0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]"},
        {101, "[/CalRGB << " + common + "[0.1805 0.0722 0.9505 0.3576 0.7152 0.1192 0.4124 0.2126 0.0193] >>]"},
    };
    // The same three numbers in both spaces: mostly red on the left, mostly blue on the right. If
    // the second space were taken for the first, the two halves would look alike.
    std::string c = "/A cs 0.8 0.2 0.2 sc " + Rect(40, 400, 240, 300) + "/B cs 0.8 0.2 0.2 sc " +
                    Rect(320, 400, 240, 300);
    Write(dir, "colour-calibrated", "<< /ColorSpace << /A 100 0 R /B 101 0 R >> >>", c, objects);
}

void IndexedFixture(const std::filesystem::path& dir) {
    // Palettes: 2, 4, 16 and 256 entries over RGB and gray bases.
    std::string pal2 = std::string("\xff\x00\x00\x00\x00\xff", 6);
    // Both lengths are explicit because the palettes hold zero bytes: 2 entries of 3 bytes are 6,
    // and 4 entries are 12.
    std::string pal4 = std::string("\x00\x00\x00\xff\xff\x00\x00\xc0\x00\xff\xff\xff", 12);
    std::string pal16, pal256, gray16;
    // Entry 1 is 17, 238, 53. The mask wraps the last component, so entry 5 has 265 & 255 = 9
    // there.
    for (int i = 0; i < 16; ++i) pal16 += std::string{char(i * 17), char(255 - i * 17), char((i * 53) & 255)};
    for (int i = 0; i < 256; ++i) pal256 += std::string{char(i), char((i * 7) & 255), char(255 - i)};
    for (int i = 0; i < 16; ++i) gray16 += char(255 - i * 17);
    const int w = 16, h = 12;
    // Images 100 to 107 differ in bit depth and in how the palette is given: hex string, escaped
    // literal string, plain or filtered stream, or a whole space by reference. The escaped string
    // in 101 spells the bytes of pal4. Each bit depth matches its highest index, as 4 bits with
    // 15, so no sample points past the palette. Stream 115 holds 60 bytes, of which image 106
    // needs the first 12.
    std::vector<Object> objects = {
        {100, ImageDict(w, h, "[/Indexed /DeviceRGB 1 <" + Hex(pal2) + ">]", 1), Samples(w, h, 1, 1), true},
        {101, ImageDict(w, h, "[/Indexed /DeviceRGB 3 (" + std::string("\\000\\000\\000\\377\\377\\000\\000\\300\\000\\377\\377\\377") + ")]", 2),
         Samples(w, h, 1, 2), true},
        {102, ImageDict(w, h, "[/Indexed /DeviceRGB 15 110 0 R]", 4), Samples(w, h, 1, 4), true},
        {103, ImageDict(w, h, "[/Indexed /DeviceRGB 255 111 0 R]", 8), Samples(w, h, 1, 8), true},
        {104, ImageDict(w, h, "[/Indexed /DeviceGray 15 <" + Hex(gray16) + ">]", 4), Samples(w, h, 1, 4), true},
        {105, ImageDict(w, h, "112 0 R", 4), Samples(w, h, 1, 4), true},
        // A 2-bit image whose palette is given by reference to a stream
        // holding more bytes than hival asks for.
        {106, ImageDict(w, h, "[/Indexed /DeviceRGB 3 115 0 R]", 2), Samples(w, h, 1, 2), true},
        // Base by reference, lookup through ASCIIHexDecode, data compressed.
        {107, ImageDict(w, h, "[/Indexed 113 0 R 15 114 0 R]", 4, " /Filter /FlateDecode"),
         Flate(Samples(w, h, 1, 4)), true},
        {110, "<< /Filter /FlateDecode >>", Flate(pal16), true},
        {111, "<< >>", pal256, true},
        {112, "[/Indexed /DeviceRGB 15 <" + Hex(pal16) + ">]"},
        {113, "/DeviceRGB"},
        {114, "<< /Filter /ASCIIHexDecode >>", Hex(pal16) + ">", true},
        {115, "<< >>", pal4 + pal16, true},
    };
    std::string xobjects, content;
    // Covers objects 100 to 107, so the bound must follow the image list. They sit four to a row:
    // image 5 lands at x = 180, y = 450.
    for (int i = 0; i < 8; ++i) {
        xobjects += "/I" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
        content += Place("I" + std::to_string(i), 40 + 140 * (i % 4), 600 - 150 * (i / 4), 96, 72);
    }
    // The same as inline images.
    content += "q 96 0 0 72 40 300 cm BI /W 16 /H 12 /CS [/I /RGB 1 <" + Hex(pal2) + ">] /BPC 1 ID\n" +
               Samples(w, h, 1, 1) + "\nEI Q\n";
    // An inline image cannot refer to an object, so its space is named and looked up in the page's
    // ColorSpace resources, where /P16 is object 112.
    content += "q 96 0 0 72 180 300 cm BI /W 16 /H 12 /CS /P16 /BPC 4 ID\n" + Samples(w, h, 1, 4) + "\nEI Q\n";
    Write(dir, "colour-indexed", "<< /XObject << " + xobjects + ">> /ColorSpace << /P16 112 0 R >> >>", content,
          objects);
}

// Uses the same kinds of space as the fills, but with 8-bit samples, so a whole range of tints
// goes through each conversion.
void ImagesFixture(const std::filesystem::path& dir) {
    const int w = 16, h = 12;
    // Samples gets the component count of each space: one for Separation and CalGray, two for the
    // DeviceN pair, three for Lab and CalRGB. Program 112 slips zeros in around its second input,
    // turning c y into CMYK c 0 y 0.
    std::vector<Object> objects = {
        {100, ImageDict(w, h, "[/Separation /Spot /DeviceCMYK 110 0 R]", 8), Samples(w, h, 1, 8), true},
        {101, ImageDict(w, h, "[/Separation /Blue /DeviceRGB 111 0 R]", 8), Samples(w, h, 1, 8), true},
        {102, ImageDict(w, h, "[/DeviceN [/Cyan /Yellow] /DeviceCMYK 112 0 R]", 8), Samples(w, h, 2, 8), true},
        {103, ImageDict(w, h, std::string("[/Lab << ") + kD50 + " >>]", 8), Samples(w, h, 3, 8), true},
        {104, ImageDict(w, h, "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", 8), Samples(w, h, 3, 8), true},
        {105, ImageDict(w, h, "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", 8), Samples(w, h, 1, 8), true},
        {110, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.8 1 0] /N 1 >>"},
        {111, "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >>", "{1 exch sub dup 1}", true},
        {112, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>", "{0 exch 0}", true},
    };
    std::string xobjects, content;
    // Objects 100 to 105 in the grid of the indexed fixture: four images above and two below.
    for (int i = 0; i < 6; ++i) {
        xobjects += "/I" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
        content += Place("I" + std::to_string(i), 40 + 140 * (i % 4), 600 - 150 * (i / 4), 96, 72);
    }
    Write(dir, "colour-images", "<< /XObject << " + xobjects + ">> >>", content, objects);
}

#ifdef VELPRA_HAVE_LCMS2
// The profile streams: objects 200-204 (sRGB, wide gamma RGB, gray, RGB
// table, CMYK table) and 205 a damaged profile with a DeviceRGB alternate.
std::vector<Object> ProfileObjects() {
    using namespace velpra::test;
    std::string damaged = SrgbProfile();
    // An ICC header is 128 bytes and the tag count after it takes 4, so both stay whole and the
    // damage begins in the tag table. Every seventh byte from there on is overwritten, which
    // leaves the length unchanged.
    for (size_t i = 132; i < damaged.size(); i += 7) damaged[i] = static_cast<char>(0xA5);
    // The streams vary on purpose: some are compressed and some not, and 201 has no alternate,
    // leaving only N to fall back on. The order matters to ProfileImagesFixture, which pairs image
    // 100 + i with profile 200 + i.
    return {
        {200, "<< /N 3 /Alternate /DeviceRGB /Filter /FlateDecode >>", Flate(SrgbProfile()), true},
        {201, "<< /N 3 /Filter /FlateDecode >>", Flate(WideGammaRgbProfile(1.8)), true},
        {202, "<< /N 1 /Alternate /DeviceGray >>", GrayProfile(1.5), true},
        {203, "<< /N 3 /Alternate /DeviceRGB /Filter /FlateDecode >>", Flate(RotatingRgbTableProfile()), true},
        {204, "<< /N 4 /Alternate /DeviceCMYK /Filter /FlateDecode >>", Flate(CmykTableProfile()), true},
        {205, "<< /N 3 /Alternate /DeviceRGB >>", damaged, true},
    };
}

// Pn stands for profile object 200 + n. Both profile fixtures put this text into their ColorSpace
// resources, so both must also include ProfileObjects.
const char* kProfileSpaces = "/P0 [/ICCBased 200 0 R] /P1 [/ICCBased 201 0 R] /P2 [/ICCBased 202 0 R] "
                             "/P3 [/ICCBased 203 0 R] /P4 [/ICCBased 204 0 R] /P5 [/ICCBased 205 0 R]";

void ProfileFillsFixture(const std::filesystem::path& dir) {
    const char* rgb[3] = {"0.8 0.2 0.1", "0.1 0.6 0.9", "0.95 0.9 0.3"};
    std::string c;
    for (int space : {0, 1, 3, 5}) {
        // Spaces 0, 1 and 3 land at y = 660, 550 and 330. Space 5 moves up one step to 220,
        // because at 110 it would overlap the indexed rectangles painted at 90.
        const int y = 660 - 110 * (space > 3 ? space - 1 : space);
        for (int i = 0; i < 3; ++i) {
            c += "/P" + std::to_string(space) + " cs " + rgb[i] + " sc " + Rect(40 + 120 * i, y, 100, 90);
        }
    }
    // The gray profile takes a single operand, so it is painted apart from the RGB loop.
    c += "/P2 cs 0.3 sc " + Rect(400, 660, 80, 90) + "0.7 sc " + Rect(500, 660, 80, 90);
    const char* cmyk[3] = {"1 0 0 0", "0.2 0.9 0.7 0.1", "0 0 0 1"};
    // The CMYK profile takes four operands; its column stands to the right of the RGB rows, at y =
    // 550, 440 and 330.
    for (int i = 0; i < 3; ++i) c += std::string("/P4 cs ") + cmyk[i] + " sc " + Rect(400, 550 - 110 * i, 120, 90);
    // Strokes and an indexed space over a profile space.
    c += "/P3 CS 0.2 0.7 0.4 SCN 10 w 420 130 m 560 130 l S\n";
    // Index 1 selects 2040c0 and index 0 ff8000.
    c += "/Ix cs 1 sc " + Rect(40, 90, 100, 60) + "0 sc " + Rect(160, 90, 100, 60);
    std::vector<Object> objects = ProfileObjects();
    // The palette bytes are colours of the base space, so they too have to go through the profile
    // of 201, which is reached here by way of a reference to 211.
    objects.push_back({210, "[/Indexed 211 0 R 1 <ff8000 2040c0>]"});
    objects.push_back({211, "[/ICCBased 201 0 R]"});
    Write(dir, "colour-profile-fills", std::string("<< /ColorSpace << ") + kProfileSpaces + " /Ix 210 0 R >> >>", c,
          objects);
}

void ProfileImagesFixture(const std::filesystem::path& dir) {
    const int w = 16, h = 12;
    // Must agree, entry by entry, with /N of objects 200 to 205, since it sets how much data each
    // image gets: 16 x 12 x 4 = 768 bytes for the CMYK one.
    const int components[6] = {3, 3, 1, 3, 4, 3};
    std::vector<Object> objects = ProfileObjects();
    std::string xobjects, content;
    for (int i = 0; i < 6; ++i) {
        // The cast is needed because the braces do not allow an int variable to narrow to
        // uint32_t.
        objects.push_back({static_cast<uint32_t>(100 + i),
                           ImageDict(w, h, "[/ICCBased " + std::to_string(200 + i) + " 0 R]", 8),
                           Samples(w, h, components[i], 8), true});
        xobjects += "/I" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
        content += Place("I" + std::to_string(i), 40 + 140 * (i % 4), 600 - 150 * (i / 4), 96, 72);
    }
    // An inline image in a profile space named by the page's resources.
    content += "q 96 0 0 72 460 150 cm BI /W 16 /H 12 /CS /P4 /BPC 8 ID\n" + Samples(w, h, 4, 8) + "\nEI Q\n";
    // The ColorSpace entry serves the inline image, which names /P4; the other images carry their
    // space in their own dictionaries.
    Write(dir, "colour-profile-images",
          "<< /XObject << " + xobjects + ">> /ColorSpace << " + kProfileSpaces + " >> >>", content, objects);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument is accepted; otherwise nothing is written and the exit status is 2.
    if (argc != 2) {
        std::cerr << "usage: colour_fixtures OUTPUT_DIR\n";
        return 2;
    }
    std::filesystem::path dir = argv[1];
    // Makes missing parent directories as well and accepts a directory that already exists; files
    // of the same names in it are replaced.
    std::filesystem::create_directories(dir);
    FillsFixture(dir);
    CalibratedSpacesFixture(dir);
    IndexedFixture(dir);
    ImagesFixture(dir);
#ifdef VELPRA_HAVE_LCMS2
    // The profiles are made with Little CMS, so a build without it writes only the four files
    // above.
    ProfileFillsFixture(dir);
    ProfileImagesFixture(dir);
#endif
    return 0;
}
