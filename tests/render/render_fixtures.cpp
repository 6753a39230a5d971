// Writes the graphics fixtures of the render comparison: small classic-xref
// PDF files, one feature group each, whose pages draw shapes large enough to
// show at 72 dpi. Every run writes the same files, so the list of pages known
// to match stays valid between machines.
//
//   render_fixtures OUTPUT_DIR [transparency]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/PdfBuilder.h"

namespace {

using velpra::test::PdfBuilder;

struct FixturePage {
    std::string attributes;  // page dictionary entries besides Type, Parent, Contents
    std::string content;
    // Pages sharing a non-empty group go under one intermediate Pages node
    // carrying these entries, so the page inherits them.
    std::string inherited;
};

struct SharedObject {
    uint32_t number;
    std::string dict;
    std::string data;  // a stream when dict is followed by data
    bool stream = false;
};

struct Fixture {
    std::string name;
    std::vector<FixturePage> pages;
    std::vector<SharedObject> objects;  // numbered from 100 by the fixture
    std::string catalog = {};             // catalog entries besides Type and Pages
};

std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// A five-pointed star drawn in one stroke: its centre is covered twice, so
// the nonzero and even-odd rules tell apart. The path is left open.
std::string Star(double cx, double cy, double r) {
    std::string path;
    for (int k = 0; k < 5; ++k) {
        double angle = M_PI / 2 + k * 4 * M_PI / 5;
        path += Num(cx + r * std::cos(angle)) + " " + Num(cy + r * std::sin(angle)) + (k == 0 ? " m " : " l ");
    }
    return path;
}

// A circle as four Bezier arcs, counter-clockwise when ccw is set.
std::string Circle(double cx, double cy, double r, bool ccw) {
    const double k = 0.5523 * r;
    auto p = [](double x, double y) { return Num(x) + " " + Num(y) + " "; };
    if (ccw) {
        return p(cx + r, cy) + "m " + p(cx + r, cy + k) + p(cx + k, cy + r) + p(cx, cy + r) + "c " +
               p(cx - k, cy + r) + p(cx - r, cy + k) + p(cx - r, cy) + "c " + p(cx - r, cy - k) +
               p(cx - k, cy - r) + p(cx, cy - r) + "c " + p(cx + k, cy - r) + p(cx + r, cy - k) +
               p(cx + r, cy) + "c h ";
    }
    return p(cx + r, cy) + "m " + p(cx + r, cy - k) + p(cx + k, cy - r) + p(cx, cy - r) + "c " +
           p(cx - k, cy - r) + p(cx - r, cy - k) + p(cx - r, cy) + "c " + p(cx - r, cy + k) +
           p(cx - k, cy + r) + p(cx, cy + r) + "c " + p(cx + k, cy + r) + p(cx + r, cy + k) +
           p(cx + r, cy) + "c h ";
}

const std::string kSquare = "/MediaBox [0 0 200 200]";

// ---- ICC profiles (version 2, matrix/TRC) ----

void Put32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}
void Put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xFF);
}
void PutFixed(std::string& s, double v) { Put32(s, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0)))); }
void PutXYZ(std::string& s, double x, double y, double z) {
    s += "XYZ ";
    Put32(s, 0);
    PutFixed(s, x);
    PutFixed(s, y);
    PutFixed(s, z);
}

// The sRGB transfer curve as a 256-entry table, or a plain gamma.
std::string Curve(double gamma) {
    std::string s = "curv";
    Put32(s, 0);
    if (gamma > 0) {
        Put32(s, 1);
        Put16(s, static_cast<uint16_t>(std::lround(gamma * 256.0)));
        return s;
    }
    Put32(s, 256);
    for (int i = 0; i < 256; ++i) {
        double v = i / 255.0;
        double lin = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        Put16(s, static_cast<uint16_t>(std::lround(lin * 65535.0)));
    }
    return s;
}

std::string Description(const std::string& text) {
    std::string s = "desc";
    Put32(s, 0);
    Put32(s, static_cast<uint32_t>(text.size() + 1));
    s += text;
    s += '\0';
    Put32(s, 0);                  // Unicode language
    Put32(s, 0);                  // Unicode count
    Put16(s, 0);                  // ScriptCode code
    s += '\0';                    // ScriptCode count
    s += std::string(67, '\0');  // ScriptCode text
    return s;
}

struct Tag {
    const char* signature;
    std::string data;
};

std::string Profile(const char* colourSpace, std::vector<Tag> tags) {
    std::string table;
    std::string data;
    uint32_t offset = 128 + 4 + 12 * static_cast<uint32_t>(tags.size());
    for (const Tag& tag : tags) {
        while (data.size() % 4) data += '\0';
        table += tag.signature;
        Put32(table, offset + static_cast<uint32_t>(data.size()));
        Put32(table, static_cast<uint32_t>(tag.data.size()));
        data += tag.data;
    }
    while (data.size() % 4) data += '\0';
    std::string header;
    Put32(header, 128 + 4 + static_cast<uint32_t>(table.size() + data.size()));
    Put32(header, 0);           // preferred CMM
    Put32(header, 0x02100000);  // version 2.1
    header += "mntr";
    header += colourSpace;
    header += "XYZ ";
    header += std::string(12, '\0');  // date
    header += "acsp";
    header += std::string(24, '\0');  // platform, flags, manufacturer, model, attributes
    Put32(header, 0);                 // perceptual intent
    PutFixed(header, 0.9642);         // D50
    PutFixed(header, 1.0);
    PutFixed(header, 0.8249);
    header += std::string(128 - header.size(), '\0');
    std::string count;
    Put32(count, static_cast<uint32_t>(tags.size()));
    return header + count + table + data;
}

std::string Copyright() {
    std::string s = "text";
    Put32(s, 0);
    s += "No copyright, test data";
    s += '\0';
    return s;
}

// An RGB profile with sRGB's primaries and curve; swapped exchanges the red
// and blue primaries, so "red" paints blue.
std::string RgbProfile(bool swapped) {
    std::string white, red, green, blue;
    PutXYZ(white, 0.9642, 1.0, 0.8249);
    PutXYZ(red, 0.4361, 0.2225, 0.0139);
    PutXYZ(green, 0.3851, 0.7169, 0.0971);
    PutXYZ(blue, 0.1431, 0.0606, 0.7141);
    if (swapped) std::swap(red, blue);
    return Profile("RGB ", {{"desc", Description(swapped ? "RGB swapped" : "RGB")},
                            {"cprt", Copyright()},
                            {"wtpt", white},
                            {"rXYZ", red},
                            {"gXYZ", green},
                            {"bXYZ", blue},
                            {"rTRC", Curve(0)},
                            {"gTRC", Curve(0)},
                            {"bTRC", Curve(0)}});
}

// A gray profile: gamma 0 means the sRGB curve.
std::string GrayProfile(double gamma) {
    std::string white;
    PutXYZ(white, 0.9642, 1.0, 0.8249);
    return Profile("GRAY", {{"desc", Description("Gray")}, {"cprt", Copyright()}, {"wtpt", white},
                            {"kTRC", Curve(gamma)}});
}

// A CMYK profile needs colour tables; the one Ghostscript installs serves.
std::string CmykProfile() {
    for (const char* path : {"/usr/share/color/icc/ghostscript/ps_cmyk.icc",
                             "/usr/share/color/icc/ghostscript/default_cmyk.icc"}) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    return {};
}

// ---- the fixtures ----

Fixture Paths() {
    Fixture f{"paths", {}, {}};
    f.pages.push_back({kSquare,
                       "0 0 1 RG 4 w 20 20 m 180 20 l 180 60 l S\n"
                       "1 0 0 rg 20 80 m 90 80 l 55 140 l h f\n"
                       "0 0.6 0 rg 110 80 70 60 re f\n"
                       "0 G 2 w 20 160 m 100 190 l 180 160 l h S\n",
                       {}});
    f.pages.push_back({kSquare,
                       "0 0 1 RG 3 w 20 20 m 60 100 140 -20 180 60 c S\n"
                       "1 0 0 rg 20 100 m 60 190 100 100 v h f\n"
                       "0 0.5 0 rg 110 100 m 110 190 190 190 y h f\n"
                       "0.8 0.8 0 rg 0 G 2 w 120 30 m 140 70 160 70 180 30 c 150 40 120 30 v B\n",
                       {}});
    f.pages.push_back({kSquare,
                       "1 0 0 rg " + Star(50, 160, 30) + "f " + Star(150, 160, 30) + "f*\n" +
                           "0 0 1 rg 0 G 2 w " + Star(50, 100, 30) + "B* " + Star(150, 100, 30) + "b\n" +
                           Star(50, 40, 30) + "b* 3 w " + Star(150, 40, 30) + "s\n" +
                           "0 1 0 rg 5 5 20 20 re F 100 100 80 80 re n 0 g 180 5 15 15 re f\n",
                       {}});
    return f;
}

Fixture Lines() {
    Fixture f{"lines", {}, {}};
    std::string widths = "0 G\n";
    double y = 20;
    for (const char* w : {"0", "0.5", "1", "2", "4", "8", "12", "20"}) {
        widths += std::string(w) + " w 20 " + Num(y) + " m 180 " + Num(y) + " l S\n";
        y += 22;
    }
    f.pages.push_back({kSquare, widths, {}});
    std::string caps = "1 0 0 RG 1 w 40 20 m 40 180 l 160 20 m 160 180 l S 0 0 1 RG 16 w\n";
    for (int cap = 0; cap < 3; ++cap) {
        caps += std::to_string(cap) + " J 40 " + std::to_string(50 + 50 * cap) + " m 160 " +
                std::to_string(50 + 50 * cap) + " l S\n";
    }
    f.pages.push_back({kSquare, caps, {}});
    std::string joins = "0 0.5 0 RG 14 w\n";
    for (int join = 0; join < 3; ++join) {
        int base = 20 + 60 * join;
        joins += std::to_string(join) + " j 30 " + std::to_string(base) + " m 70 " + std::to_string(base + 40) +
                 " l 110 " + std::to_string(base) + " l 170 " + std::to_string(base + 30) + " l S\n";
    }
    f.pages.push_back({kSquare, joins, {}});
    // Each corner's miter is about 7.6 times the line width: limits up to 7
    // bevel it, 8 and more keep the point.
    std::string miters = "0 G 6 w 0 j\n";
    int row = 0;
    for (const char* limit : {"1", "2", "7", "8", "20"}) {
        int base = 12 + 37 * row++;
        miters += std::string(limit) + " M 40 " + std::to_string(base) + " m 160 " + std::to_string(base + 16) +
                  " l 40 " + std::to_string(base + 32) + " l S\n";
    }
    f.pages.push_back({kSquare, miters, {}});
    return f;
}

Fixture Dashes() {
    Fixture f{"dashes", {}, {}};
    f.pages.push_back({kSquare,
                       "0 G 4 w\n"
                       "[] 0 d 20 185 m 180 185 l S\n"
                       "[10 5] 0 d 20 165 m 180 165 l S\n"
                       "[10 5] 5 d 20 145 m 180 145 l S\n"
                       "[20 5 5 5] 0 d 20 125 m 180 125 l S\n"
                       "[8] 0 d 20 105 m 180 105 l S\n"
                       "1 J [0 10] 0 d 20 85 m 180 85 l S 0 J\n"
                       "0 0 1 RG [12 6] 2 d 20 20 m 60 80 140 0 180 60 c S\n"
                       "1 0 0 RG [15 5] 0 d 30 30 40 30 re S\n",
                       {}});
    return f;
}

Fixture Clipping() {
    Fixture f{"clipping", {}, {}};
    const std::string fill = "0 0 200 200 re f\n";
    f.pages.push_back({kSquare, "40 40 120 120 re W n 1 0 0 rg " + fill, {}});
    f.pages.push_back({kSquare, Star(100, 100, 90) + "h W n 0 0 1 rg " + fill, {}});
    f.pages.push_back({kSquare, Star(100, 100, 90) + "h W* n 0 0 1 rg " + fill, {}});
    f.pages.push_back({kSquare,
                       "q 20 20 120 120 re W n q 60 60 120 120 re W n 0 0 1 rg " + fill +
                           "Q 0 1 0 rg 0 0 50 50 re f Q 1 0 0 rg 150 150 50 50 re f\n",
                       {}});
    // The clip takes effect after the painting operator that ends its path.
    // Two circles turning the same way clip to the disc with W and to a ring
    // with W*; turning opposite ways, to a ring with W too.
    f.pages.push_back({kSquare,
                       "q 0.8 g 50 110 100 80 re W f 0 0 1 rg 0 100 100 100 re f Q\n"
                       "q " + Circle(40, 45, 30, true) + Circle(40, 45, 15, true) + "W n 1 0 0 rg " + fill + "Q\n" +
                           "q " + Circle(100, 45, 30, true) + Circle(100, 45, 15, true) + "W* n 0 0.6 0 rg " + fill +
                           "Q\n" + "q " + Circle(160, 45, 30, true) + Circle(160, 45, 15, false) + "W n 0 0 1 rg " +
                           fill + "Q\n",
                       {}});
    return f;
}

Fixture State() {
    Fixture f{"state", {}, {}};
    f.pages.push_back({kSquare,
                       "1 0 0 rg q 0 1 0 rg q 0 0 1 rg 10 10 50 50 re f Q 70 10 50 50 re f Q 130 10 50 50 re f\n"
                       "0 G 10 w q 2 w 1 0 0 RG 10 90 m 190 90 l S Q 10 115 m 190 115 l S\n"
                       "q 1 0 0 1 100 160 cm q 0.7071 0.7071 -0.7071 0.7071 0 0 cm 0 g -15 -15 30 30 re f Q\n"
                       "0.5 g 30 -10 20 20 re f Q 0 0 1 rg 10 150 20 20 re f\n"
                       "Q Q 0 g 185 185 10 10 re f\n",
                       {}});
    f.pages.push_back({kSquare,
                       "q 2 0 0.5 1 10 10 cm 0 0 1 rg 0 0 40 40 re f Q\n"
                       "q 0 0 100 100 re W n [6 6] 0 d 3 w Q 0 1 0 rg 120 120 60 60 re f 0 G 3 w 10 190 m 190 190 l S\n"
                       "q 0.5 0 0 0.5 100 0 cm q 1 0 0 1 20 20 cm 1 0 0 rg 0 0 100 100 re f Q 0 0 0 rg 0 0 20 20 re f Q\n",
                       {}});
    return f;
}

Fixture Colours() {
    Fixture f{"colours", {}, {}};
    std::string device;
    const char* grays[] = {"0", "0.25", "0.5", "0.75", "0.9"};
    for (int i = 0; i < 5; ++i) device += std::string(grays[i]) + " g " + std::to_string(10 + 36 * i) + " 160 30 30 re f\n";
    const char* rgbs[] = {"1 0 0", "0 1 0", "0 0 1", "1 1 0", "0.2 0.6 0.9"};
    for (int i = 0; i < 5; ++i) device += std::string(rgbs[i]) + " rg " + std::to_string(10 + 36 * i) + " 120 30 30 re f\n";
    const char* cmyks[] = {"1 0 0 0", "0 1 0 0", "0 0 1 0", "0 0 0 1", "0.2 0.3 0.6 0.1"};
    for (int i = 0; i < 5; ++i) device += std::string(cmyks[i]) + " k " + std::to_string(10 + 36 * i) + " 80 30 30 re f\n";
    device += "6 w 0.4 G 20 60 m 180 60 l S 0 0.7 0.3 RG 20 40 m 180 40 l S 0.7 0 0.1 0 K 20 20 m 180 20 l S\n";
    f.pages.push_back({kSquare, device, {}});
    f.pages.push_back({kSquare,
                       "/DeviceGray cs 0.3 sc 10 140 50 50 re f\n"
                       "/DeviceRGB cs 0.2 0.4 0.8 sc 75 140 50 50 re f\n"
                       "/DeviceCMYK cs 0.1 0.7 0.2 0 scn 140 140 50 50 re f\n"
                       "/DeviceRGB cs 10 80 50 50 re f\n"  // initial colour: black
                       "8 w /DeviceRGB CS 0.9 0.5 0 SC 20 40 m 180 40 l S\n"
                       "/DeviceCMYK CS 0 0 0 0.5 SCN 20 15 m 180 15 l S\n",
                       {}});
    return f;
}

Fixture IccBased() {
    Fixture f{"iccbased", {}, {}};
    std::string cmyk = CmykProfile();
    f.objects.push_back({100, "<< /N 1 /Alternate /DeviceGray >>", GrayProfile(0), true});
    f.objects.push_back({101, "<< /N 3 /Alternate /DeviceRGB >>", RgbProfile(false), true});
    if (!cmyk.empty()) f.objects.push_back({102, "<< /N 4 /Alternate /DeviceCMYK >>", cmyk, true});
    std::string spaces = "/ColorSpace << /G1 [/ICCBased 100 0 R] /C3 [/ICCBased 101 0 R]" +
                         std::string(cmyk.empty() ? " /K4 /DeviceCMYK" : " /K4 [/ICCBased 102 0 R]") + " >>";
    f.pages.push_back({kSquare + " /Resources << " + spaces + " >>",
                       "/G1 cs 0.2 sc 10 150 40 40 re f 0.6 sc 55 150 40 40 re f\n"
                       "/C3 cs 0.9 0.1 0.1 sc 10 100 40 40 re f 0.1 0.8 0.2 scn 55 100 40 40 re f 0.2 0.3 0.9 sc 100 100 40 40 re f\n"
                       "/K4 cs 1 0 0 0 sc 10 50 40 40 re f 0 1 0 0 sc 55 50 40 40 re f 0.1 0.2 0.8 0.1 sc 100 50 40 40 re f\n"
                       "/C3 cs 150 150 40 40 re f\n"  // initial colour: black
                       "6 w /C3 CS 0.9 0.6 0 SC 20 25 m 180 25 l S /G1 CS 0.5 SC 20 10 m 180 10 l S\n",
                       {}});
    return f;
}

Fixture DefaultSpaces() {
    Fixture f{"default-spaces", {}, {}};
    f.objects.push_back({100, "<< /N 3 /Alternate /DeviceRGB >>", RgbProfile(true), true});
    f.objects.push_back({101, "<< /N 1 /Alternate /DeviceGray >>", GrayProfile(3.0), true});
    const std::string content =
        "1 0 0 rg 10 110 80 80 re f /DeviceRGB cs 1 0 0 sc 110 110 80 80 re f\n"
        "0.5 g 10 10 80 80 re f /DeviceGray cs 0.7 sc 110 10 80 80 re f\n";
    f.pages.push_back({kSquare + " /Resources << /ColorSpace << /DefaultRGB [/ICCBased 100 0 R] >> >>", content, {}});
    f.pages.push_back({kSquare + " /Resources << /ColorSpace << /DefaultGray [/ICCBased 101 0 R] >> >>", content, {}});
    // A page without them: the rebinding of the pages before must not carry over.
    f.pages.push_back({kSquare, content, {}});
    return f;
}

Fixture ExtGState() {
    Fixture f{"extgstate", {}, {}};
    f.pages.push_back({kSquare +
                           " /Resources << /ExtGState << /Round << /Type /ExtGState /LW 12 /LC 1 /LJ 1 >>"
                           " /Sharp << /LW 8 /LJ 0 /ML 1.2 >> /Miter << /ML 20 >>"
                           " /Dash << /D [[12 6] 3] /LW 4 >> >> >>",
                       "0 G /Round gs 30 20 m 100 60 l 170 20 l S\n"
                       "q /Sharp gs 0 0 1 RG 30 70 m 170 80 l 30 90 l S /Miter gs 30 100 m 170 110 l 30 120 l S Q\n"
                       "/Dash gs 1 0 0 RG 20 150 m 180 150 l S q 0 J [] 0 d 20 175 m 180 175 l S Q 20 190 m 180 190 l S\n",
                       {}});
    return f;
}

// Transparency: each page paints opaque marks and, over them, marks that need
// transparency; the converter flattens what it cannot paint exactly.
Fixture Transparency() {
    Fixture f{"transparency", {}, {}};
    const std::string font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >>";
    const std::string text = "BT /F1 40 Tf 0 0 0 rg 20 120 Td (Text) Tj ET\n";
    const std::string ground = "0 0 1 rg 20 20 80 60 re f 0 0.6 0 rg 110 40 70 120 re f\n";
    // Constant fill alpha over text.
    f.pages.push_back({kSquare + " /Resources << /ExtGState << /A << /ca 0.5 >> >> " + font + " >>",
                       ground + text + "/A gs 1 0 0 rg 40 30 120 130 re f\n", {}});
    // Stroke alpha: crossing strokes show their overlap.
    f.pages.push_back({kSquare + " /Resources << /ExtGState << /A << /CA 0.4 >> >> >>",
                       ground + "/A gs 20 w 1 0 0 RG 20 100 m 180 100 l S 0 0 1 RG 100 20 m 100 180 l S\n", {}});
    // Images with soft masks: all or nothing, then smooth.
    std::string samples, binary, smooth;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            samples += static_cast<char>(x * 32);
            samples += static_cast<char>(y * 32);
            samples += static_cast<char>(200);
            binary += static_cast<char>((x + y) % 2 == 0 || x < 2 ? 255 : 0);
            smooth += static_cast<char>(x * 36);
        }
    }
    const std::string image = "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /SMask ";
    const std::string mask = "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8 >>";
    f.objects.push_back({100, image + "101 0 R >>", samples, true});
    f.objects.push_back({101, mask, binary, true});
    f.objects.push_back({102, image + "103 0 R >>", samples, true});
    f.objects.push_back({103, mask, smooth, true});
    f.pages.push_back({kSquare + " /Resources << /XObject << /Im 100 0 R >> >>",
                       ground + "q 160 0 0 160 20 20 cm /Im Do Q\n", {}});
    f.pages.push_back({kSquare + " /Resources << /XObject << /Im 102 0 R >> >>",
                       ground + "q 160 0 0 160 20 20 cm /Im Do Q\n", {}});
    // A luminosity soft mask from a form: bands of grey let the fill through.
    f.objects.push_back({104, "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                              "/Group << /S /Transparency /CS /DeviceGray >> >>",
                         "1 g 0 0 200 50 re f 0.6 g 0 50 200 50 re f 0.3 g 0 100 200 50 re f 0 g 0 150 200 50 re f",
                         true});
    f.pages.push_back({kSquare + " /Resources << /ExtGState << /M << /SMask << /S /Luminosity /G 104 0 R >> >> >> >>",
                       ground + "/M gs 1 0 0 rg 30 10 140 180 re f\n", {}});
    // A Multiply highlight over text.
    f.pages.push_back({kSquare + " /Resources << /ExtGState << /H << /BM /Multiply >> >> " + font + " >>",
                       text + "/H gs 1 1 0 rg 15 110 170 50 re f 0 1 1 rg 60 20 80 120 re f\n", {}});
    // A knockout group: the inner marks replace one another, then the group
    // is painted at half alpha over the ground.
    f.objects.push_back({105, "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                              "/Group << /S /Transparency /K true >> /Resources << /ExtGState << /B << /ca 0.6 >> >> >> >>",
                         "/B gs 1 0 0 rg 30 30 100 100 re f 0 0 1 rg 70 70 100 100 re f", true});
    f.pages.push_back({kSquare + " /Resources << /XObject << /K 105 0 R >> /ExtGState << /A << /ca 0.7 >> >> >>",
                       ground + "/A gs /K Do\n", {}});
    // Opaque text painted after a transparent area stays vector over it.
    f.objects.push_back({106, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>", {}, false});
    f.pages.push_back({kSquare + " /Resources << /ExtGState << /A << /ca 0.5 >> >> /Font << /F1 106 0 R >> >>",
                       ground + "q /A gs 1 0 0 rg 40 30 120 130 re f Q\n" + text, {}});
    // An annotation appearance at half alpha over the content.
    f.objects.push_back({107, "<< /Type /Annot /Subtype /Square /F 4 /Rect [40 30 160 160] /AP << /N 108 0 R >> >>",
                         {}, false});
    f.objects.push_back({108, "<< /Type /XObject /Subtype /Form /BBox [0 0 120 130] "
                              "/Resources << /ExtGState << /A << /ca 0.5 >> >> >> >>",
                         "/A gs 1 0 0 rg 0 0 120 130 re f", true});
    f.pages.push_back({kSquare + " /Annots [107 0 R]", ground, {}});
    // A small image with a smooth soft mask: only the flattened image paints it.
    f.pages.push_back({kSquare + " /Resources << /XObject << /Im 102 0 R >> >>",
                       ground + "q 60 0 0 60 30 50 cm /Im Do Q\n", {}});
    // A rotated page with a small transparent area.
    f.pages.push_back({"/MediaBox [0 0 200 150] /Rotate 90 /Resources << /ExtGState << /A << /ca 0.5 >> >> >>",
                       "0 0 1 rg 10 10 60 40 re f 0 0.6 0 rg 120 80 60 50 re f /A gs 1 0 0 rg 30 20 60 40 re f\n",
                       {}});
    return f;
}

// Draws, in the media box's coordinates, a pale ground, a marker in each
// corner that tells them apart, and a diagonal: crop and rotation show.
std::string Marker(double x0, double y0, double x1, double y1) {
    return "0.7 0.8 1 rg " + Num(x0) + " " + Num(y0) + " " + Num(x1 - x0) + " " + Num(y1 - y0) + " re f\n" +
           "1 0 0 rg " + Num(x0 + 10) + " " + Num(y0 + 10) + " 40 25 re f\n" +
           "0 0 1 rg " + Num(x1 - 10) + " " + Num(y1 - 10) + " m " + Num(x1 - 50) + " " + Num(y1 - 10) + " l " +
           Num(x1 - 10) + " " + Num(y1 - 40) + " l f\n" + "0 0.6 0 rg " + Num(x0 + 10) + " " + Num(y1 - 20) +
           " 15 10 re f\n" + "0 G 3 w " + Num(x0) + " " + Num(y0) + " m " + Num(x1) + " " + Num(y1) + " l S\n";
}

Fixture Geometry() {
    Fixture f{"geometry", {}, {}};
    const std::string wide = "/MediaBox [0 0 200 150]";
    const std::string marker = Marker(0, 0, 200, 150);
    for (const char* rotate : {"0", "90", "180", "270", "-90"}) {
        f.pages.push_back({wide + " /Rotate " + rotate, marker, {}});
    }
    const std::string big = Marker(0, 0, 240, 200);
    f.pages.push_back({"/MediaBox [0 0 240 200] /CropBox [30 20 200 180]", big, {}});
    f.pages.push_back({"/MediaBox [0 0 240 200] /CropBox [30 20 200 180] /Rotate 90", big, {}});
    f.pages.push_back({"/MediaBox [0 0 240 200] /CropBox [30 20 200 180] /Rotate 450", big, {}});
    f.pages.push_back({"/MediaBox [0 0 240 200] /CropBox [30 20 200 180] /Rotate 270", big, {}});
    f.pages.push_back({"/MediaBox [-100 -50 100 100]", Marker(-100, -50, 100, 100), {}});
    f.pages.push_back({"/MediaBox [-100 -50 100 100] /Rotate 180", Marker(-100, -50, 100, 100), {}});
    // Media box and rotation inherited from an intermediate Pages node.
    f.pages.push_back({"", Marker(0, 0, 180, 120), "/MediaBox [0 0 180 120] /Rotate 90"});
    f.pages.push_back({"/CropBox [20 20 160 100]", Marker(0, 0, 180, 120), "/MediaBox [0 0 180 120] /Rotate 90"});
    return f;
}

// An appearance form: a pale ground over its box, a dark frame and a
// marker in the box's lower left quarter that shows turns and offsets.
SharedObject AppearanceForm(uint32_t number, const std::string& box, const std::string& extra,
                            const std::string& fill) {
    std::istringstream in(box);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    in >> x0 >> y0 >> x1 >> y1;
    const double w = x1 - x0, h = y1 - y0;
    std::string content = fill + " rg " + Num(x0) + " " + Num(y0) + " " + Num(w) + " " + Num(h) + " re f\n" +
                          "0 G 2 w " + Num(x0 + 1) + " " + Num(y0 + 1) + " " + Num(w - 2) + " " + Num(h - 2) +
                          " re S\n" + "1 0 0 rg " + Num(x0 + 2) + " " + Num(y0 + 2) + " " + Num(w / 3) + " " +
                          Num(h / 3) + " re f\n";
    return {number, "<< /Type /XObject /Subtype /Form /BBox [" + box + "] " + extra + " >>", content, true};
}

Fixture Annotations() {
    Fixture f{"annotations", {}, {}};
    // Content that leaves a q and a cm open: the appearances must not move.
    const std::string content = "0.9 g 0 0 200 200 re f q 1 0 0 1 40 -30 cm 0.8 0.8 0.8 rg 0 0 30 30 re f\n";
    auto annot = [](const std::string& entries) { return "<< /Type /Annot " + entries + " >>"; };
    f.objects.push_back({100, annot("/Subtype /Widget /FT /Tx /F 4 /Rect [20 20 120 40] /AP << /N 110 0 R >>"), "", false});
    f.objects.push_back({101, annot("/Subtype /Widget /F 4 /Rect [20 60 120 80] /AP << /N 111 0 R >>"), "", false});
    f.objects.push_back({102, annot("/Subtype /Widget /F 4 /Rect [130 20 150 120] /AP << /N 112 0 R >>"), "", false});
    f.objects.push_back({103, annot("/Subtype /Widget /F 4 /Rect [20 100 70 120] /AP << /N 113 0 R >>"), "", false});
    f.objects.push_back({104, annot("/Subtype /Stamp /F 4 /Rect [20 140 120 180] /AP << /N 114 0 R >>"), "", false});
    f.objects.push_back({105, annot("/Subtype /Widget /F 6 /Rect [130 140 180 180] /AP << /N 115 0 R >>"), "", false});
    f.objects.push_back({106, annot("/Subtype /Link /F 4 /Rect [160 20 190 60] /AP << /N 116 0 R >>"), "", false});
    f.objects.push_back(AppearanceForm(110, "0 0 100 20", "", "0.6 0.8 1"));
    f.objects.push_back(AppearanceForm(111, "0 0 50 10", "", "1 1 0.6"));
    f.objects.push_back(AppearanceForm(112, "0 0 100 20", "/Matrix [0 1 -1 0 0 0]", "0.7 1 0.7"));
    f.objects.push_back(AppearanceForm(113, "-5 -5 45 15", "", "1 0.8 0.6"));
    f.objects.push_back(AppearanceForm(114, "0 0 50 20", "/Matrix [1 0 0 1 7 3]", "1 0.6 0.6"));
    f.objects.push_back(AppearanceForm(115, "0 0 50 40", "", "0 0 0"));
    f.objects.push_back(AppearanceForm(116, "0 0 30 40", "", "0.8 0.6 1"));
    f.pages.push_back({kSquare + " /Annots [100 0 R 101 0 R 102 0 R 103 0 R 104 0 R 105 0 R 106 0 R]", content, {}});
    // Check boxes: the state AS names, and without AS the Off state.
    f.objects.push_back({120, annot("/Subtype /Widget /FT /Btn /F 4 /Rect [20 20 60 60] /AS /On "
                                    "/AP << /N << /On 130 0 R /Off 131 0 R >> >>"), "", false});
    f.objects.push_back({121, annot("/Subtype /Widget /FT /Btn /F 4 /Rect [80 20 120 60] /AS /Off "
                                    "/AP << /N << /On 130 0 R /Off 131 0 R >> >>"), "", false});
    f.objects.push_back({122, annot("/Subtype /Widget /FT /Btn /F 4 /Rect [140 20 180 60] "
                                    "/AP << /N << /On 130 0 R /Off 131 0 R >> >>"), "", false});
    f.objects.push_back(AppearanceForm(130, "0 0 20 20", "", "0.2 0.2 0.8"));
    f.objects.push_back(AppearanceForm(131, "0 0 20 20", "", "1 1 1"));
    f.pages.push_back({kSquare + " /Annots [120 0 R 121 0 R 122 0 R]", "0.9 g 0 0 200 200 re f\n", {}});
    return f;
}

// Form fields without appearances of their own, and a form that asks for
// new ones: the converter draws them from their values as viewers do.
Fixture FormFields() {
    Fixture f{"form-fields", {}, {}};
    f.catalog = "/AcroForm << /NeedAppearances true /DA (/Helv 0 Tf 0 g) "
                "/DR << /Font << /Helv 100 0 R /ZaDb 101 0 R /TiRo 102 0 R >> >> >> ";
    f.objects.push_back({100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", "",
                         false});
    f.objects.push_back({101, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>", "", false});
    f.objects.push_back({102, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>", "", false});
    auto field = [](const std::string& entries) {
        return "<< /Type /Annot /Subtype /Widget /F 4 /BS << /W 1 >> /MK << /BC [0 0 0.6] /BG [0.9 0.9 1] >> " + entries + " >>";
    };
    const std::vector<std::string> fields = {
        // Text fields: a fixed size, an automatic one centred, right aligned
        // in another font, a stale appearance replaced, a comb, several lines.
        "/FT /Tx /Rect [10 170 190 190] /DA (/Helv 12 Tf 0 0 0.5 rg) /V (Hello \\(form\\))",
        "/FT /Tx /Rect [10 140 190 165] /Q 1 /V (Centred)",
        "/FT /Tx /Rect [10 115 190 135] /Q 2 /DA (/TiRo 14 Tf 0.6 0 0 rg) /V <FEFF0046006F0072>",
        "/FT /Tx /Rect [10 90 100 110] /DA (/Helv 10 Tf 0 g) /V (New) /AP << /N 140 0 R >>",
        "/FT /Tx /Rect [105 90 190 110] /Ff 16777216 /MaxLen 5 /DA (/Helv 12 Tf 0 g) /V (12345)",
        "/FT /Tx /Rect [10 45 100 85] /Ff 4096 /DA (/Helv 10 Tf 0 g) /V (First line\\rThe second one wraps)",
        // A check box on and a radio button on, without appearances.
        "/FT /Btn /Rect [110 60 130 80] /DA (/ZaDb 0 Tf 0 0.5 0 rg) /AS /Yes /V /Yes",
        "/FT /Btn /Ff 32768 /Rect [140 60 160 80] /DA (/ZaDb 0 Tf 0 g) /AS /A /V /A",
        // A combo box showing its option's text.
        "/FT /Ch /Ff 131072 /Rect [10 20 100 40] /DA (/Helv 11 Tf 0 g) /Opt [[(b) (Blue)] [(r) (Red)]] /V (r)",
    };
    std::string annots;
    for (size_t i = 0; i < fields.size(); ++i) {
        const uint32_t number = static_cast<uint32_t>(110 + i);
        f.objects.push_back({number, field(fields[i]), "", false});
        annots += std::to_string(number) + " 0 R ";
    }
    f.objects.push_back({140, "<< /Type /XObject /Subtype /Form /BBox [0 0 90 20] >>", "1 0 0 rg 0 0 90 20 re f\n",
                         true});
    f.pages.push_back({kSquare + " /Annots [" + annots + "]", "1 g 0 0 200 200 re f\n", {}});
    // Fields turned by a quarter, a half and three quarters.
    auto turned = [](const std::string& entries) {
        return "<< /Type /Annot /Subtype /Widget /F 4 /BS << /W 1 >> " + entries + " >>";
    };
    f.objects.push_back({130, turned("/FT /Tx /Rect [10 10 40 190] /MK << /R 90 /BC [0 0 0.6] /BG [1 0.9 0.8] >> /DA (/Helv 14 Tf 0 g) /V (Turned up)"), "", false});
    f.objects.push_back({131, turned("/FT /Tx /Rect [60 80 190 110] /MK << /R 180 /BC [0 0 0.6] /BG [1 0.9 0.8] >> /DA (/Helv 14 Tf 0 g) /V (Upside down)"), "", false});
    f.objects.push_back({132, turned("/FT /Tx /Rect [160 120 190 190] /MK << /R 270 /BC [0 0 0.6] /BG [1 0.9 0.8] >> /DA (/Helv 12 Tf 0 g) /V (Down)"), "", false});
    f.pages.push_back({kSquare + " /Annots [130 0 R 131 0 R 132 0 R]", "1 g 0 0 200 200 re f\n", {}});
    return f;
}

// Sampled functions of two inputs as tint transforms, which the prolog
// evaluates: the colour between the samples is interpolated along both
// inputs, so a grid of tints shows a smooth ramp and not four colours.
Fixture SampledFunctions() {
    Fixture f{"sampled-functions", {}, {}};
    // 2 x 2 RGB corners, and a 3 x 2 grey table with a non-default Encode.
    f.objects.push_back({100, "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] "
                              "/BitsPerSample 8 >>",
                         std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12), true});
    f.objects.push_back({101, "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [3 2] /BitsPerSample 8 "
                              "/Encode [0 2 1 0] >>",
                         std::string("\x00\x80\xff\xff\x40\x00", 6), true});
    std::string content;
    for (const char* space : {"/A", "/B"}) {
        content += std::string(space) + " cs\n";
        const double y0 = std::string(space) == "/A" ? 105 : 10;
        for (int i = 0; i <= 5; ++i) {
            for (int j = 0; j <= 2; ++j) {
                content += Num(i / 5.0) + " " + Num(j / 2.0) + " scn " + Num(10 + 30 * i) + " " +
                           Num(y0 + 28 * j) + " 30 28 re f\n";
            }
        }
    }
    f.pages.push_back({kSquare + " /Resources << /ColorSpace << "
                                 "/A [/DeviceN [/SpotA /SpotB] /DeviceRGB 100 0 R] "
                                 "/B [/DeviceN [/SpotC /SpotD] /DeviceGray 101 0 R] >> >>",
                       content, {}});
    return f;
}

std::string BuildDocument(const Fixture& fixture) {
    PdfBuilder b;
    b.Header("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + fixture.catalog + ">>");
    // Page i is object 3 + 2i, its content 4 + 2i; intermediate Pages nodes
    // take numbers from 60.
    std::string kids;
    uint32_t nodeNumber = 60;
    size_t i = 0;
    size_t leafCount = 0;
    while (i < fixture.pages.size()) {
        const std::string& group = fixture.pages[i].inherited;
        size_t end = i + 1;
        while (!group.empty() && end < fixture.pages.size() && fixture.pages[end].inherited == group) ++end;
        std::string parent = "2 0 R";
        std::string nodeKids;
        if (!group.empty()) {
            parent = std::to_string(nodeNumber) + " 0 R";
            kids += parent + " ";
        }
        for (size_t p = i; p < end; ++p) {
            uint32_t pageNumber = static_cast<uint32_t>(3 + 2 * p);
            const FixturePage& page = fixture.pages[p];
            b.Object(pageNumber, "<< /Type /Page /Parent " + parent + " " + page.attributes + " /Contents " +
                                     std::to_string(pageNumber + 1) + " 0 R >>");
            b.Stream(pageNumber + 1, "<< >>", page.content);
            (group.empty() ? kids : nodeKids) += std::to_string(pageNumber) + " 0 R ";
            ++leafCount;
        }
        if (!group.empty()) {
            b.Object(nodeNumber++, "<< /Type /Pages /Parent 2 0 R " + group + " /Kids [" + nodeKids + "] /Count " +
                                       std::to_string(end - i) + " >>");
        }
        i = end;
    }
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(leafCount) + " >>");
    for (const SharedObject& object : fixture.objects) {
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
    // "transparency" after the folder writes that fixture instead: it is
    // compared only where the flattening module is built.
    const bool transparencyOnly = argc == 3 && std::string(argv[2]) == "transparency";
    if (argc != 2 && !transparencyOnly) {
        std::cerr << "usage: render_fixtures OUTPUT_DIR [transparency]\n";
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // Files of an earlier run that this one no longer writes would be compared too.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.path().extension() == ".pdf") std::filesystem::remove(entry.path(), error);
    }
    const std::vector<Fixture> fixtures =
        transparencyOnly ? std::vector<Fixture>{Transparency()}
                         : std::vector<Fixture>{Paths(),     Lines(),    Dashes(),      Clipping(),
                                                State(),     Colours(),  IccBased(),    DefaultSpaces(),
                                                ExtGState(), Geometry(), Annotations(), FormFields(),
                                                SampledFunctions()};
    for (const Fixture& fixture : fixtures) {
        std::filesystem::path path = dir / (fixture.name + ".pdf");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << BuildDocument(fixture);
        if (!out) {
            std::cerr << "render_fixtures: cannot write " << path.string() << "\n";
            return 1;
        }
    }
    return 0;
}
