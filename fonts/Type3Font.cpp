// Type 3 fonts: header, Encoding array, glyph procedures and the TZ line.
#include "fonts/Type3Font.h"

#include <algorithm>
#include <utility>

#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"
#include "resources/ContentRunner.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceRegistry.h"
#include "resources/ResourceScope.h"

namespace velpra {

namespace {

// Longest font or glyph name kept from the PDF.
constexpr size_t kMaxNameText = 126;

std::string_view NameTextOf(const Document& doc, NameId id) { return doc.Names().TextOf(id); }

// A name's text as a token: blanks as '$', other irregular bytes through
// the string form. False for over-long names.
bool AppendNameToken(const Document& doc, std::string& out, NameId id) {
    std::string text(NameTextOf(doc, id));
    if (text.size() > kMaxNameText) return false;
    std::replace(text.begin(), text.end(), ' ', '$');
    AppendPsNameText(out, text);
    return true;
}

// The first count elements of an array: integers as "%d ", others as reals
// and a blank, missing ones as the real 0.
void AppendNumbers(Document& doc, std::string& out, PdfObject value, uint32_t count) {
    ResolvedObject array(doc, value);
    for (uint32_t i = 0; i < count; ++i) {
        PdfObject element;
        if (array.Is(kArray) && i < ArrayCount(doc, array.Get())) element = ArrayAt(doc, array.Get(), i);
        ResolvedObject number(doc, element);
        if (IsDirect(number.Get(), kInteger)) {
            AppendInt(out, PayloadOf(number.Get()));
        } else {
            AppendReal(out, IsNumber(number.Get()) ? NumberOf(number.Get()) : 0.0f);
        }
        out += ' ';
    }
}

// A font without a Name entry is named after its object, so that the same
// file always converts to the same text and two such fonts never clash.
std::string DrawnFontName(PdfObject reference) {
    ObjectRef ref = RefKey(reference);
    std::string name = "T3Font" + std::to_string(ref.number);
    if (ref.generation != 0) {
        name += "-" + std::to_string(ref.generation);
    }
    return name;
}

ResourceScope* PageScope(const Document& doc) {
    return doc.registry != nullptr ? doc.registry->CurrentPageScope() : nullptr;
}

}  // namespace

Type3Font::Type3Font(Document& doc, PdfObject reference, OwnedObject fontDict)
    : FontResource(doc, reference, kType3FontKind, std::move(fontDict)) {
    const PdfObject dict = fontDict_.Get();
    PdfObject name = DictGet(doc, dict, nm::Name);
    if (IsDirect(name, kName) && NameTextOf(doc, static_cast<NameId>(PayloadOf(name))).size() <= kMaxNameText) {
        fontName_ = NameTextOf(doc, static_cast<NameId>(PayloadOf(name)));
        std::replace(fontName_.begin(), fontName_.end(), ' ', '$');
    }
    if (fontName_.empty()) fontName_ = DrawnFontName(reference);
    encoding_ = std::make_unique<FontEncoding>(doc, DictGet(doc, dict, nm::Encoding));
    if (DictHas(doc, dict, nm::Resources)) {
        hasResources_ = true;
        ResolvedObject resources(doc, DictGet(doc, dict, nm::Resources));
        ownScope_ = std::make_unique<ResourceScope>(doc, resources.Get());
    }
}

Type3Font::~Type3Font() = default;

Status Type3Font::Output() {
    // A glyph that reaches this font again, directly or through other fonts,
    // forms or patterns, finds it already being written.
    DepthGuard depth(doc_.recursion.glyphDepth, doc_.limits.glyphDepth);
    if (active_ || !depth.Entered()) {
        RecordError(doc_, kErrFont, reference_);
        return 0;
    }
    active_ = true;
    int32_t result = WriteFontDefinition();
    active_ = false;
    return result;
}

Status Type3Font::WriteFontDefinition() {
    if (hasResources_) {
        scope_ = ownScope_.get();
        if (int32_t r = scope_->DefineResources(); r != 0) return r;
    } else {
        scope_ = PageScope(doc_);
    }
    std::string resourceName;
    ResourceName(resourceName);
    std::string fontToken;
    AppendPsNameText(fontToken, fontName_);

    std::string text = "%%BeginResource: font " + CommentSafe(fontName_) + "\n10 dict begin\nT3Defs\n/FontType 3 def\n";
    text += "/FontName " + resourceName + " def\n/FontMatrix [";
    AppendNumbers(doc_, text, DictGet(doc_, fontDict_.Get(), nm::FontMatrix), 6);
    text += "] def\n/FontBBox [";
    AppendNumbers(doc_, text, DictGet(doc_, fontDict_.Get(), nm::FontBBox), 4);
    text += "] def\n/Encoding [";
    if (encoding_->HasDifferencesEntry()) {
        encoding_->AppendType3Encoding(text);
    } else {
        // Without differences the codes take the base encoding's names:
        // an empty array would make every code a range error.
        std::array<std::string, 256> names = encoding_->GlyphNames();
        for (size_t code = 0; code < names.size(); ++code) {
            if (code % 8 == 0) text += '\n';
            const std::string& glyph = names[code];
            AppendPsNameText(text, glyph.empty() || glyph.size() > kMaxNameText ? std::string(".notdef") : glyph);
        }
        text += '\n';
    }
    text += "] def\n";
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    if (int32_t r = WriteGlyphProcs(); r != 0) return r;
    text = "FontName currentdict end\ndefinefont pop\n%%EndResource\n";
    // The text operators use the resource name; TZ copies it under the
    // font's own name as well.
    text += "[" + fontToken + " " + resourceName + " -1 TZ\n";
    return WriteOutput(doc_, text);
}

Status Type3Font::WriteGlyphProcs() {
    ResolvedObject procs(doc_, DictGet(doc_, fontDict_.Get(), nm::CharProcs));
    uint32_t count = procs.Is(kDictionary) ? DictCount(doc_, procs.Get()) : 0;
    uint32_t entries = 0;
    bool hasNotdef = false;
    for (uint32_t i = 0; i < count; ++i) {
        DictEntry entry = DictEntryAt(doc_, procs.Get(), i);
        if (entry.key == 0) continue;
        ++entries;
        if (NameTextOf(doc_, entry.key) == ".notdef") hasNotdef = true;
    }
    std::string text = "/GlyphProcs ";
    AppendInt(text, entries + (hasNotdef ? 0 : 1));
    text += " dict begin\n";
    if (!hasNotdef) text += "/.notdef {250 0 d0} bind def\n";
    if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    for (uint32_t i = 0; i < count; ++i) {
        DictEntry entry = DictEntryAt(doc_, procs.Get(), i);
        if (entry.key == 0) continue;
        text.clear();
        // A name too long to write cannot be reached from the encoding either.
        if (!AppendNameToken(doc_, text, entry.key)) continue;
        text += " { save\n";
        if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
        if (int32_t r = TranslateGlyph(entry.value); r != 0) return r;
        if (int32_t r = WriteOutput(doc_, "restore } bind def\n"); r != 0) return r;
    }
    return WriteOutput(doc_, "currentdict end def\n");
}

Status Type3Font::TranslateGlyph(PdfObject procedure) {
    ContentRunner* runner = doc_.registry != nullptr ? doc_.registry->Contents() : nullptr;
    std::unique_ptr<ContentProgram> program =
        runner != nullptr ? runner->Make(scope_, RefKey(reference_), procedure, kContextGlyph) : nullptr;
    // Without a runner no content can be translated: the procedure stays empty.
    return program ? program->Translate() : Status(0);
}

}  // namespace velpra
