// The CIDFont resource of a TrueType descendant and its generated CMap.
#include "fonts/CidType2Font.h"

#include <algorithm>
#include <utility>

#include "fonts/CMapProgram.h"
#include "fonts/CidUnicodeTable.h"
#include "fonts/FontProgram.h"
#include "fonts/TrueTypeParser.h"
#include "fonts/Type42Writer.h"
#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"
#include "resources/Resource.h"
#include "resources/ResourceRegistry.h"

namespace velpra {

namespace {

// Where sfnts strings may end: table starts and ends, and glyph starts.
std::vector<uint32_t> SfntsBoundaries(const TrueTypeParser& parser, uint32_t length) {
    // Offsets are collected unsorted and may repeat: a table that begins where another ends
    // contributes the same value twice.
    std::vector<uint32_t> boundaries = parser.GlyphStarts();
    for (const auto& entry : parser.Tables()) {
        const TrueTypeParser::Table& table = entry.second;
        // The sum is taken in 64 bits because a 32-bit one could wrap: offset 0xFFFFFFF0 plus
        // length 0x20 would become 0x10 and pass the length test as a false boundary.
        uint64_t end = uint64_t{table.offset} + table.length;
        if (table.offset <= length) boundaries.push_back(table.offset);
        if (end <= length) boundaries.push_back(static_cast<uint32_t>(end));
    }
    return boundaries;
}

}  // namespace

CidType2Font::CidType2Font(Document& doc, PdfObject reference, OwnedObject dict, PdfObject holder)
    : CidFont(doc, 2, reference, std::move(dict), holder, nm::FontFile2) {
    // Object 12 gives CMap-D12, generation 3 of it CMap-D12-3, and a direct descendant with serial
    // 4 CMap-DI4; the "I" keeps serials apart from object numbers.
    cmapName_ = "CMap-D";
    if (IsReference(reference)) {
        ObjectRef ref = RefKey(reference);
        cmapName_ += std::to_string(ref.number);
        if (ref.generation != 0) cmapName_ += "-" + std::to_string(ref.generation);
    } else {
        // A descendant given directly has no number of its own.
        uint32_t serial = doc.registry != nullptr ? doc.registry->NextInlineSerial() : 0;
        cmapName_ += "I" + std::to_string(serial);
    }
}

Status CidType2Font::Output() {
    if (!embedded_) return 0;
    PdfObject owner = IsReference(reference_) ? reference_ : MakeNull();
    ResolvedObject stream;
    std::vector<uint8_t> program;
    int32_t result = DecodeFontProgram(doc_, owner, fontFile_, stream, program);
    if (result != 0 || program.empty()) return result;
    // WriteCidFontResource narrows the size to 32 bits, so a larger program has to be refused
    // here.
    if (program.size() > UINT32_MAX) return -1;
    TrueTypeParser parser;
    if (parser.Parse(program, true) != 0) return -1;

    gdBytes_ = 2;
    // Cleared before the map is read, so a decode error leaves an empty table and not the one of
    // an earlier call.
    gidTable_.clear();
    std::vector<uint8_t> bytes;
    result = ReadCidToGidMap(bytes);
    if (result != 0) return result;
    gidTable_ = GidTableFromMap(bytes);
    // No map, or a map without a single entry: the CIDs are glyph indexes,
    // unless ToUnicode and the program's cmap show that they are not. A map
    // named Identity says they are.
    if (gidTable_.empty() && !cidUnicodes_.empty() && !NamesIdentityMap()) {
        TrueTypeParser cmap;
        // A failed second parse is no error: the table stays empty and the identity table below
        // takes over.
        if (cmap.Parse(program, false) == 0) {
            std::vector<uint16_t> byUnicode = GlyphsByUnicode(cidUnicodes_, cmap);
            if (CidsAreNotGlyphIndexes(byUnicode)) {
                for (size_t cid = 0; cid < byUnicode.size(); ++cid) {
                    // CIDs without a glyph are kept with glyph 0, so that position and CID agree:
                    // {0, 5, 0, 9} becomes four entries and a CIDCount of 4.
                    gidTable_.push_back({static_cast<uint16_t>(cid), byUnicode[cid]});
                }
            }
        }
    }
    if (gidTable_.empty()) gidTable_ = IdentityGidTable(parser.CodeToGlyph());
    bbox_ = parser.BoundingBox();
    // The resource is written from gidTable_ and bbox_, so both must be final by now.
    return WriteCidFontResource(program, parser);
}

// Writes the dictionary up to the opening of sfnts as one text, then the program piece by piece as
// hex strings, then the closing that defines the resource. The first failing write ends the
// method.
Status CidType2Font::WriteCidFontResource(std::span<const uint8_t> program, const TrueTypeParser& parser) {
    std::string nameToken;
    AppendPsNameText(nameToken, fontName_);
    std::string text =
        "%!PS-Adobe-3.0 Resource-CIDFont\n%%DocumentNeededResources: procset CIDInit\n"
        "%%IncludeResource: procset CIDInit\n%%BeginResource: CIDFont ";
    text += CommentSafe(fontName_);
    text += "\n%%Version: 1\n/CIDInit /ProcSet findresource begin\n20 dict begin\n/CIDFontName ";
    text += nameToken;
    text += " def\n/CIDFontType 2 def\n";
    AppendCidSystemInfo(text, registry_, ordering_, 0);
    text += "/FontBBox [";
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0) text += ' ';
        AppendInt(text, bbox_[i]);
    }
    // Encoding and CharStrings are only formal entries: a CIDFont of this type selects glyphs
    // through its CIDMap.
    text += "] def\n/PaintType 0 def\n/FontMatrix [1 0 0 1 0 0] def\n/FontType 42 def\n/Encoding 256 array def\n"
            "/CharStrings 2 dict dup begin\n/.notdef 0 def\nend readonly def\n/GDBytes ";
    // GDBytes tells the interpreter how many bytes each glyph index takes in the CIDMap.
    AppendInt(text, gdBytes_);
    text += " def\n/CIDCount ";
    AppendInt(text, static_cast<int64_t>(gidTable_.size()));
    text += " def\n";
    // Type 42 glyph space is one unit per em.
    text += MetricsProc(0.001f, true);
    AppendCidMap(text, gidTable_);
    text += "/sfnts[";
    int32_t result = WriteOutput(doc_, text);
    if (result != 0) return result;

    uint32_t length = static_cast<uint32_t>(program.size());
    uint32_t position = 0;
    // PostScript strings are limited in length, so the program is split. Breaks must ascend, or
    // end - position would wrap: breaks 40000 and 90000 write bytes 0 to 39999, then 40000 to
    // 89999.
    for (uint32_t end : SfntsBreaks(length, SfntsBoundaries(parser, length))) {
        result = WriteOutput(doc_, "<");
        if (result != 0) return result;
        if (WriteHexData(doc_, program.subspan(position, end - position), true, true) != 0) return -1;
        position = end;
    }
    // The first end closes the 20-element dictionary, which stays on the stack for defineresource;
    // the second closes CIDInit, opened at the top.
    return WriteOutput(
        doc_, "]def\ncurrentdict end dup /CIDFontName get exch /CIDFont defineresource pop\nend\n%%EndResource\n");
}

// Call after Output, which fills gidTable_. Registry and ordering are the strings the CIDFont
// resource carries, so both name the same character collection.
Status CidType2Font::WriteGeneratedCMap(uint32_t wMode) {
    std::string text;
    AppendGeneratedCMap(text, cmapName_, registry_, ordering_, gidTable_, wMode);
    return WriteOutput(doc_, text);
}

}  // namespace velpra
