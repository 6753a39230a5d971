// Writes the image and form fixtures of the render comparison: small PDF
// files whose pages paint images of every depth, colour space and filter,
// stencil and colour-key masked images, explicitly masked images, inline
// images, and forms (reused, nested, with a matrix, holding a large image).
//
//   xobject_fixtures OUTPUT_DIR
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/PdfBuilder.h"

#include <jpeglib.h>
#include <zlib.h>

namespace {

using velpra::test::PdfBuilder;

// Builds a set of small PDF files in memory and writes each one into the directory named on the
// command line. Fixtures() makes repeatable sample data, encodes it with the Flate, JPEG and
// hexadecimal helpers and collects page contents and numbered objects. Build() turns one fixture
// into a complete file, adding the catalog, the page tree and the page objects. Names and object
// numbers are plain text kept in step by hand: a name in a content stream has to match a Resources
// entry, and that entry an object number.
struct Page {
    std::string content;
    std::string resources;  // Resources dictionary text, "" for none
    // Inserted as it stands just before the closing >>, so it starts with a space, as in " /Rotate
    // 90".
    std::string extra;      // more page entries
};

struct Object {
    uint32_t number;
    // For a stream the stream dictionary; otherwise the whole object body, such as the colour
    // space array of object 110.
    std::string dict;
    std::string data;
    bool stream = true;
};

struct Fixture {
    std::string name;
    std::vector<Page> pages;
    std::vector<Object> objects;  // numbered from 100
};

std::string Flate(const std::string& data) {
    // size goes in as the worst-case capacity of out and comes back as the number of bytes
    // written, which the resize then cuts the string to.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

// Encodes 8-bit samples stored row by row; pixels has to hold width x height x components bytes.
// One component means grey, and any other count is declared as RGB, so three is the only other
// value that fits.
std::string Jpeg(const std::string& pixels, int width, int height, int components) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With both variables null and zero, libjpeg allocates the output itself and enlarges it as
    // needed. The block belongs to the caller, hence the free after the copy into out.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; quality comes after, since
    // setting the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            const_cast<char*>(pixels.data() + info.next_scanline * static_cast<size_t>(width * components)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

// Samples of a width x height image of the given components and depth: bands
// that make wrong channel order, depth or orientation show.
std::string Samples(int width, int height, int components, int bits) {
    std::string out;
    const int maxValue = (1 << bits) - 1;
    for (int y = 0; y < height; ++y) {
        uint32_t acc = 0;
        int accBits = 0;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                // Each channel slopes at its own rate, and the remainder wraps it into range. In a
                // 32 x 24 RGB image at 8 bits, x = 31, y = 23, c = 2 gives (93 + 23) * 255 / 56 =
                // 528, and 528 % 256 = 16.
                int v = ((x * (c + 1) + y * (components - c)) * maxValue / (width + height)) % (maxValue + 1);
                // The first height / 4 rows have the first channel full and the others 0: red in
                // RGB, white in grey, cyan in CMYK. The red colour keys below hide this band. An
                // image under 4 rows high has none.
                if (y < height / 4) v = c == 0 ? maxValue : 0;  // a solid band at the top
                if (bits == 16) {
                    out += static_cast<char>(v >> 8);
                    out += static_cast<char>(v & 255);
                    continue;
                }
                // Samples are packed from the high bit down: 4-bit values 10 and 5 become the byte
                // a5. Bits already written stay in acc and drop out through the mask with 255.
                acc = (acc << bits) | static_cast<uint32_t>(v);
                accBits += bits;
                while (accBits >= 8) {
                    out += static_cast<char>((acc >> (accBits - 8)) & 255);
                    accBits -= 8;
                }
            }
        }
        // PDF rows start on a byte boundary, so a partly filled last byte is padded with zero bits
        // on the right: 5 bits are shifted left by 3. acc and accBits start afresh on the next
        // row.
        if (accBits > 0) out += static_cast<char>((acc << (8 - accBits)) & 255);
    }
    return out;
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string ImageDict(int w, int h, const std::string& space, int bits, const std::string& more = "") {
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
           (space.empty() ? "" : " /ColorSpace " + space) + " /BitsPerComponent " + std::to_string(bits) + more +
           " >>";
}

// "q w 0 0 h x y cm /Name Do Q"
std::string Place(const std::string& name, int x, int y, int w, int h) {
    // An image fills the unit square, so the matrix gives its size and lower left corner directly;
    // q and Q keep the matrix from adding up over several calls.
    return "q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " " + std::to_string(x) + " " +
           std::to_string(y) + " cm /" + name + " Do Q\n";
}

const char kCcittHex[] =
    "36cdb36cdbffffffffffffffffffffffffffffff3314cc526a2998b3314cc526a2998b3314cc526a2998b3314cc526a2998b"
    "3314cc526a2998b3314cc526a2998b3314cc526a2998b3314cc526a2998b001001";

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Every block below builds one fixture, which becomes its own file, so the numbers from 100 on are
// used again in each. Objects may refer to numbers added later.
std::vector<Fixture> Fixtures() {
    std::vector<Fixture> all;
    {
        // Gray at every depth, unfiltered and Flate.
        Fixture f{"xobject-gray-depths", {}, {}};
        std::string content, xobjects;
        const int depths[] = {1, 2, 4, 8, 16};
        uint32_t n = 100;
        for (int i = 0; i < 5; ++i) {
            std::string data = Samples(24, 16, 1, depths[i]);
            f.objects.push_back({n, ImageDict(24, 16, "/DeviceGray", depths[i]), data});
            f.objects.push_back({n + 1, ImageDict(24, 16, "/DeviceGray", depths[i], " /Filter /FlateDecode"),
                                 Flate(data)});
            xobjects += "/U" + std::to_string(i) + " " + std::to_string(n) + " 0 R /F" + std::to_string(i) + " " +
                        std::to_string(n + 1) + " 0 R ";
            content += Place("U" + std::to_string(i), 40 + 100 * i, 600, 90, 60);
            content += Place("F" + std::to_string(i), 40 + 100 * i, 450, 90, 60);
            n += 2;
        }
        f.pages.push_back({content, "<< /XObject << " + xobjects + ">> >>", ""});
        all.push_back(f);
    }
    {
        // RGB, CMYK, Indexed, ICC-free device spaces at 8 and 16 bits; DCT; CCITT; hex and ASCII85.
        Fixture f{"xobject-colour-filters", {}, {}};
        std::string rgb8 = Samples(32, 24, 3, 8);
        f.objects.push_back({100, ImageDict(32, 24, "/DeviceRGB", 8), rgb8});
        f.objects.push_back({101, ImageDict(32, 24, "/DeviceRGB", 16, " /Filter /FlateDecode"),
                             Flate(Samples(32, 24, 3, 16))});
        f.objects.push_back({102, ImageDict(32, 24, "/DeviceCMYK", 8, " /Filter /FlateDecode"),
                             Flate(Samples(32, 24, 4, 8))});
        f.objects.push_back({103, ImageDict(32, 24, "[/Indexed /DeviceRGB 3 <ff000000ff000000ffffff00>]", 2),
                             Samples(32, 24, 1, 2)});
        f.objects.push_back({104, ImageDict(32, 24, "/DeviceRGB", 8, " /Filter /DCTDecode"), Jpeg(rgb8, 32, 24, 3)});
        f.objects.push_back({105, ImageDict(32, 24, "/DeviceGray", 8, " /Filter /DCTDecode"),
                             Jpeg(Samples(32, 24, 1, 8), 32, 24, 1)});
        f.objects.push_back({106, ImageDict(32, 32, "/DeviceGray", 1,
                                            " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 32 /Rows 32 >>"),
                             FromHex(kCcittHex)});
        f.objects.push_back({107, ImageDict(32, 24, "/DeviceRGB", 8, " /Filter /ASCIIHexDecode"), Hex(rgb8) + ">"});
        // Filters are listed in decoding order, so the data is encoded the other way round:
        // deflate first, then hexadecimal, then the end marker >.
        f.objects.push_back({108, ImageDict(32, 24, "/DeviceRGB", 8, " /Filter [/ASCIIHexDecode /FlateDecode]"),
                             Hex(Flate(rgb8)) + ">"});
        f.objects.push_back({109, ImageDict(32, 24, "110 0 R", 4), Samples(32, 24, 1, 4)});
        // Not a stream but the palette colour space that image 109 refers to. Highest index 15
        // needs 16 x 4 = 64 bytes, which a 16 x 1 CMYK image delivers; with height 1 it has no
        // solid band.
        f.objects.push_back({110, "[/Indexed /DeviceCMYK 15 <" + Hex(Samples(16, 1, 4, 8)) + ">]", "", false});
        std::string content;
        std::string xobjects;
        // Objects 100 to 109 in two rows of five: i = 7 falls in column 2, row 1, at x = 260, y =
        // 450. Object 110 is a colour space and is left out.
        for (int i = 0; i < 10; ++i) {
            xobjects += "/I" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
            content += Place("I" + std::to_string(i), 40 + 110 * (i % 5), 600 - 150 * (i / 5), 96, 72);
        }
        // The same images painted from a form (data-source procedures).
        f.objects.push_back({111, "<< /Type /XObject /Subtype /Form /BBox [0 0 600 400] /Resources << /XObject << " +
                                      xobjects + ">> >> >>",
                             content});
        f.pages.push_back({content, "<< /XObject << " + xobjects + ">> >>", ""});
        f.pages.push_back({"q 1 0 0 1 0 -300 cm /Fm Do Q\n", "<< /XObject << /Fm 111 0 R >> >>", ""});
        all.push_back(f);
    }
    {
        // Stencil masks of both polarities in a colour; an explicit mask; colour-key masks.
        Fixture f{"xobject-masks", {}, {}};
        std::string mask = Samples(32, 32, 1, 1);
        f.objects.push_back({100, "<< /Type /XObject /Subtype /Image /Width 32 /Height 32 /ImageMask true >>", mask});
        // By default a mask paints where the sample is 0, so object 100 leaves its top band of
        // ones open; [1 0] turns that round and paints the band.
        f.objects.push_back(
            {101, "<< /Type /XObject /Subtype /Image /Width 32 /Height 32 /ImageMask true /Decode [1 0] >>", mask});
        // Image and mask both cover the unit square, so 32 x 24 and 32 x 32 go together. Ones in
        // the mask hide the image, its top quarter among others.
        f.objects.push_back({102, ImageDict(32, 24, "/DeviceRGB", 8, " /Mask 103 0 R"), Samples(32, 24, 3, 8)});
        f.objects.push_back({103,
                             "<< /Type /XObject /Subtype /Image /Width 32 /Height 32 /ImageMask true "
                             "/BitsPerComponent 1 /Filter /FlateDecode >>",
                             Flate(mask)});
        f.objects.push_back({104, ImageDict(32, 24, "/DeviceGray", 4, " /Mask [0 3]"), Samples(32, 24, 1, 4)});
        // Hides samples of exactly full red with no green or blue, the colour of the top band.
        f.objects.push_back({105, ImageDict(32, 24, "/DeviceRGB", 8, " /Mask [255 255 0 0 0 0]"), Samples(32, 24, 3, 8)});
        const std::string xobjects = "/M0 100 0 R /M1 101 0 R /X 102 0 R /K0 104 0 R /K1 105 0 R ";
        // The green page shows through wherever a mask hides something. The fill colour set before
        // M0 and M1 is the paint of these two stencils; the other three bring their own colours.
        std::string content = "0 0.5 0 rg 0 0 612 792 re f 1 0 0 rg\n" + Place("M0", 40, 600, 120, 120) +
                              "0 0 1 rg\n" + Place("M1", 200, 600, 120, 120) + Place("X", 360, 600, 120, 120) +
                              Place("K0", 40, 400, 120, 90) + Place("K1", 200, 400, 120, 90);
        f.pages.push_back({content, "<< /XObject << " + xobjects + ">> >>", ""});
        // Stencil masks and colour-key masks inside a form.
        f.objects.push_back({106, "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << " +
                                      xobjects + ">> >> >>",
                             "1 0 0 rg\n" + Place("M0", 40, 600, 120, 120) + Place("K0", 40, 400, 120, 90) +
                                 Place("K1", 200, 400, 120, 90)});
        f.pages.push_back({"0 0.5 0 rg 0 0 612 792 re f /Fm Do\n", "<< /XObject << /Fm 106 0 R >> >>", ""});
        // Colour keys with more pairs than the image has components (only
        // the first pair per component counts) and on 16-bit samples.
        f.objects.push_back({107, ImageDict(32, 24, "/DeviceGray", 4, " /Mask [0 3 0 0 0 0]"), Samples(32, 24, 1, 4)});
        f.objects.push_back({108, ImageDict(32, 24, "[/Indexed /DeviceRGB 3 <ff000000ff000000ffffff00>]", 2,
                                            " /Mask [1 1 1 1 1 1]"),
                             Samples(32, 24, 1, 2)});
        // 65280 is ff00 and 255 is 00ff, so the key compares only high bytes: full red without
        // green or blue, which includes the band at 65535, 0, 0.
        f.objects.push_back({109, ImageDict(32, 24, "/DeviceRGB", 16, " /Mask [65280 65535 0 255 0 255]"),
                             Samples(32, 24, 3, 16)});
        f.pages.push_back({"0 0.5 0 rg 0 0 612 792 re f\n" + Place("K0", 40, 600, 120, 90) + Place("K1", 200, 600, 120, 90) +
                               Place("K2", 360, 600, 120, 90),
                           "<< /XObject << /K0 107 0 R /K1 108 0 R /K2 109 0 R >> >>", ""});
        all.push_back(f);
    }
    {
        // Forms: reused on two pages, with a matrix, nested, holding a large image; a rotated page.
        Fixture f{"xobject-forms", {}, {}};
        f.objects.push_back({100, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] >>",
                             "0 0 1 rg 10 10 80 80 re f 1 0 0 RG 5 w 0 0 m 100 100 l S"});
        // The matrix doubles x and shifts it by 10.5: the form's corner 100, 100 lands on 210.5,
        // 100. The inner form 100 is stretched along with it.
        f.objects.push_back({101,
                             "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [2 0 0 1 10.5 0] "
                             "/Resources << /XObject << /In 100 0 R >> >> >>",
                             "0 1 0 rg 0 0 100 20 re f /In Do"});
        // 100 x 100 x 3 x 8 = 240000 bits, the case that image_xobject_test expects
        // ExceedsLargeBits to call large.
        f.objects.push_back({102, ImageDict(100, 100, "/DeviceRGB", 8, " /Filter /FlateDecode"),
                             Flate(Samples(100, 100, 3, 8))});
        f.objects.push_back({103,
                             "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                             "/Resources << /XObject << /Big 102 0 R >> >> >>",
                             "q 180 0 0 180 10 10 cm /Big Do Q 1 0 0 rg 0 0 50 50 re f"});
        f.objects.push_back({104,
                             "<< /Type /XObject /Subtype /Form /BBox [0 0 300 300] "
                             "/Resources << /XObject << /Large 103 0 R >> >> >>",
                             "q 0.5 0 0 0.5 0 0 cm /Large Do Q"});
        const std::string resources = "<< /XObject << /A 100 0 R /B 101 0 R /L 103 0 R /N 104 0 R >> >>";
        f.pages.push_back({"q 1 0 0 1 50 600 cm /A Do Q q 1 0 0 1 200 600 cm /B Do Q "
                           "q 1 0 0 1 50 300 cm /L Do Q q 1 0 0 1 350 300 cm /N Do Q\n",
                           resources, ""});
        f.pages.push_back({"q 1 0 0 1 300 300 cm /A Do Q q 2 0 0 2 100 100 cm /A Do Q\n", resources, ""});
        f.pages.push_back({"q 1 0 0 1 50 500 cm /L Do Q q 1 0 0 1 300 500 cm /B Do Q\n", resources,
                           " /Rotate 90"});
        all.push_back(f);
    }
    {
        // Inline images on the page and inside a form.
        Fixture f{"xobject-inline", {}, {}};
        std::string gray = Samples(16, 12, 1, 8);
        std::string rgb = Samples(8, 8, 3, 8);
        std::string inlineGray = "q 100 0 0 75 50 600 cm BI /W 16 /H 12 /BPC 8 /CS /G ID\n" + gray + "\nEI Q\n";
        std::string inlineRgbFlate = "q 100 0 0 100 200 600 cm BI /W 8 /H 8 /BPC 8 /CS /RGB /F /Fl ID\n" +
                                     Flate(rgb) + "\nEI Q\n";
        std::string inlineHex =
            "q 100 0 0 100 350 600 cm BI /W 8 /H 8 /BPC 8 /CS /RGB /F /AHx ID\n" + Hex(rgb) + ">\nEI Q\n";
        std::string inlineMask = "q 0 0 1 rg 100 0 0 100 50 450 cm BI /W 32 /H 32 /IM true ID\n" +
                                 Samples(32, 32, 1, 1) + "\nEI Q\n";
        std::string inlineIndexed = "q 100 0 0 100 200 450 cm BI /W 32 /H 24 /BPC 2 /CS [/I /RGB 3 <ff000000ff000000ffffff00>] ID\n" +
                                    Samples(32, 24, 1, 2) + "\nEI Q\n";
        // Data holding "EI" lines and the text after the image.
        std::string tricky = "BI /W 6 /H 1 /BPC 8 /CS /G ID \nEI\nE\nEI\n0 0 1 rg 350 450 100 100 re f\n";
        // tricky has no cm, so its image covers one unit at the origin. What shows is the blue
        // square after it, drawn when reading goes on right behind the six samples. Its rg stands
        // outside q and Q, so text added behind it starts out blue.
        std::string content = inlineGray + inlineRgbFlate + inlineHex + inlineMask + inlineIndexed + tricky;
        f.objects.push_back({100, "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>", content});
        f.pages.push_back({content, "", ""});
        f.pages.push_back({"q 1 0 0 1 0 -300 cm /Fm Do Q\n", "<< /XObject << /Fm 100 0 R >> >>", ""});
        // JPEG data after more white space than the one byte ending ID.
        std::string jpeg = "q 100 0 0 75 50 600 cm BI /W 16 /H 12 /BPC 8 /CS /G /F /DCT ID\n\r\n" +
                           Jpeg(gray, 16, 12, 1) + "\nEI Q\n";
        std::string after = "0 0 1 rg 50 450 100 100 re f\n";
        f.pages.push_back({jpeg + after, "", ""});
        all.push_back(f);
    }
    return all;
}

std::string Build(const Fixture& fixture) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // Objects 1 and 2 are the catalog and the page tree. Page i gets 3 + 2i and its content the
    // next number, so a fixture may have up to 48 pages before it runs into object 100.
    uint32_t number = 3;
    for (size_t i = 0; i < fixture.pages.size(); ++i) {
        kids += std::to_string(number + 2 * i) + " 0 R ";
    }
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(fixture.pages.size()) + " >>");
    for (const Page& page : fixture.pages) {
        b.Object(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                             std::to_string(number + 1) + " 0 R" +
                             (page.resources.empty() ? "" : " /Resources " + page.resources) + page.extra + " >>");
        b.Stream(number + 1, "<< >>", page.content);
        number += 2;
    }
    for (const Object& object : fixture.objects) {
        if (object.stream) {
            b.Stream(object.number, object.dict, object.data);
        } else {
            b.Object(object.number, object.dict);
        }
    }
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: xobject_fixtures OUTPUT_DIR\n";
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    for (const Fixture& fixture : Fixtures()) {
        // Binary mode keeps the line feeds in the streams and the file's byte offsets as built; a
        // file of the same name is replaced.
        std::ofstream out(std::filesystem::path(argv[1]) / (fixture.name + ".pdf"), std::ios::binary);
        out << Build(fixture);
    }
    return 0;
}
