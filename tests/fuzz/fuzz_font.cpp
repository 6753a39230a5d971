// Fuzz target for one kind of embedded font program (FUZZ_FONT: 1 Type 1,
// 2 TrueType, 3 CFF, 4 OpenType). The input is the font file; it is read by
// the font readers directly and then embedded in a small PDF, as a simple
// font or (by the parity of the input's length) a composite one, and the
// document converted, so that the writers of the font run too; their
// output is checked like every converted document's.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "fonts/CffCidConverter.h"
#include "fonts/CffFontSet.h"
#include "fonts/SimpleFont.h"
#include "fonts/Type1Program.h"
#include "fonts/TrueTypeParser.h"
#include "fonts/Type42Writer.h"

#ifndef FUZZ_FONT
#error "FUZZ_FONT must name the font kind"
#endif

namespace {

using namespace velpra;

// Runs the readers for this font kind on the raw bytes. Their results are mostly thrown away, so a
// refused font is no failure; the only result tested is that of the CFF conversion.
void ReadDirectly(std::span<const uint8_t> font) {
#if FUZZ_FONT == 1
    for (int64_t length1 : {int64_t{-1}, static_cast<int64_t>(font.size() / 2)}) {
        (void)ReadType1Program(font, length1, -1, -1);
    }
#elif FUZZ_FONT == 2 || FUZZ_FONT == 4
    for (bool identity : {false, true}) {
        TrueTypeParser parser;
        // A failed parse gives up this mode only; the other value of identity still gets its turn.
        if (parser.Parse(font, identity) != 0) continue;
        std::vector<uint32_t> starts = parser.GlyphStarts();
        (void)BuildGlyphForCode(parser, identity, nullptr);
        (void)SfntsBreaks(static_cast<uint32_t>(font.size()), starts);
    }
#if FUZZ_FONT == 4
    TrueTypeParser container;
    uint32_t offset = 0, length = 0;
    // Narrows font to the CFF table for the readers below. Without such a table they have nothing
    // to read, and the TrueType readers above have already run.
    if (container.ParseDirectory(font) == 0 && container.FindTable(SfntTag("CFF "), &offset, &length)) {
        font = font.subspan(offset, length);
    } else {
        return;
    }
#endif
#endif
#if FUZZ_FONT == 3 || FUZZ_FONT == 4
    std::string name;
    (void)ReadCffFontName(font, name);
    CffFontSummary summary;
    (void)ReadCffFontSummary(font, summary);
    std::vector<uint8_t> converted;
    // The conversion may decline an input, but once it reports success the result must be readable
    // and count as CID-keyed.
    if (ConvertCffToCidKeyed(font, converted)) {
        CffFontSummary again;
        if (!ReadCffFontSummary(converted, again) || !again.cidKeyed) {
            fuzz::Fail("a converted CFF font does not read back as CID-keyed");
        }
    }
#endif
}

std::string FontFileEntries(std::string_view font, bool composite) {
#if FUZZ_FONT == 1
    (void)composite;
    const size_t eexec = font.find("eexec");
    if (eexec == std::string_view::npos) return "";
    // Length1 covers the clear text through eexec and the line ends after it, Length2 the rest, so
    // the two add up to the file size. With eexec at offset 100, one line feed and 1000 bytes in
    // all, they are 106 and 894.
    size_t clear = eexec + 5;
    while (clear < font.size() && (font[clear] == '\r' || font[clear] == '\n')) ++clear;
    return "/Length1 " + std::to_string(clear) + " /Length2 " + std::to_string(font.size() - clear) +
           " /Length3 0";
#elif FUZZ_FONT == 2
    (void)composite;
    return "/Length1 " + std::to_string(font.size());
#elif FUZZ_FONT == 3
    (void)font;
    return composite ? "/Subtype /CIDFontType0C" : "/Subtype /Type1C";
#else
    (void)font;
    (void)composite;
    return "/Subtype /OpenType";
#endif
}

// Object numbers follow from the order of the push_back calls, and the references in the strings
// rely on it: 4 is the font, 5 the page content, 6 the descriptor, 7 the font file. Object 8, the
// descendant font, exists only for a composite font and so has to come last.
std::string FontPdf(std::string_view font, bool composite) {
    constexpr const char* kFileKey = FUZZ_FONT == 1 ? "/FontFile" : FUZZ_FONT == 2 ? "/FontFile2" : "/FontFile3";
    constexpr const char* kSimple = FUZZ_FONT == 2 || FUZZ_FONT == 4 ? "/TrueType" : "/Type1";
    constexpr const char* kCid = FUZZ_FONT == 2 || FUZZ_FONT == 4 ? "/CIDFontType2" : "/CIDFontType0";
    // A Type 1 input stays a simple font whatever its length.
    composite = composite && FUZZ_FONT != 1;
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> >> "
                      "/Contents 5 0 R >>");
    if (composite) {
        objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /Fuzz /Encoding /Identity-H "
                          "/DescendantFonts [8 0 R] >>");
        // Identity-H reads two bytes per code, so these strings show CIDs 1 to 5. The W array
        // below gives 1 and 2 the widths 500 and 600, and 4 and 5 the width 700; CID 3 falls back
        // to the default width.
        objects.push_back(fuzz::StreamObject("", "BT /F1 12 Tf 10 10 Td <000100020003> Tj [<0004> -20 <0005>] TJ ET"));
    } else {
        // Differences counts up from 65, so the C in the text below selects the glyph name g3.
        objects.push_back(std::string("<< /Type /Font /Subtype ") + kSimple +
                          " /BaseFont /Fuzz /FirstChar 32 /LastChar 126 /Widths [500 600 700] "
                          "/Encoding << /Differences [65 /A /B /g3 /uni0041] >> /FontDescriptor 6 0 R >>");
        objects.push_back(fuzz::StreamObject("", "BT /F1 12 Tf 10 10 Td (ABC abc) Tj [(AB) -20 (C)] TJ ET"));
    }
    objects.push_back(std::string("<< /Type /FontDescriptor /FontName /Fuzz /Flags 32 /FontBBox [0 -200 1000 900] "
                                  "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 ") +
                      kFileKey + " 7 0 R >>");
    objects.push_back(fuzz::StreamObject(FontFileEntries(font, composite), font));
    if (composite) {
        objects.push_back(std::string("<< /Type /Font /Subtype ") + kCid +
                          " /BaseFont /Fuzz /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                          "/FontDescriptor 6 0 R /W [1 [500 600] 4 5 700] /CIDToGIDMap /Identity >>");
    }
    return fuzz::PdfOfObjects(objects);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ReadDirectly({data, size});
    // An odd length gives a composite font. The choice rests on the input alone, so the same bytes
    // take the same path again.
    const std::string pdf = FontPdf({reinterpret_cast<const char*>(data), size}, (size & 1) != 0);
    // A Type 1 program's clear text is the font's own PostScript, written
    // as it stands; what the other writers produce is ours and is checked.
    (void)fuzz::ConvertChecked({reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()}, {}, FUZZ_FONT != 1);
    return 0;
}
