// Type 3 fonts: header, Encoding array, glyph procedures and the TZ line.
#include "fonts/Type3Font.h"

#include <algorithm>

#include "api/ErrorInfo.h"
#include "api/PsDocumentWriter.h"
#include "api/Session.h"
#include "page/ContentTranslator.h"
#include "page/PageList.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceScope.h"

namespace velpra {

namespace {

// Longest font or glyph name kept from the PDF.
constexpr size_t kMaxNameText = 126;

// Type 3 fonts being written, outermost first.
uint32_t& Type3Nesting() {
    static uint32_t depth = 0;
    return depth;
}

std::string_view NameTextOf(NameId id) {
    Session* session = CurrentSession();
    return session ? session->nameTable.TextOf(id) : std::string_view{};
}

// A name's text as a token: blanks as '$', other irregular bytes through
// the string form. False for over-long names.
bool AppendNameToken(std::string& out, NameId id) {
    std::string text(NameTextOf(id));
    if (text.size() > kMaxNameText) return false;
    std::replace(text.begin(), text.end(), ' ', '$');
    AppendPsNameText(out, text);
    return true;
}

// The first count elements of an array: integers as "%d ", others as reals
// and a blank, missing ones as the real 0.
void AppendNumbers(std::string& out, PdfObject value, uint32_t count) {
    ResolvedObject array(value);
    for (uint32_t i = 0; i < count; ++i) {
        PdfObject element;
        if (array.Is(kArray) && i < ArrayCount(array.Get())) element = ArrayAt(array.Get(), i);
        ResolvedObject number(element);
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

ResourceScope* PageScope() {
    PageList* pages = CurrentPageList();
    return pages != nullptr ? pages->GetCurrentPageScope() : nullptr;
}

}  // namespace

Type3Font::Type3Font(PdfObject reference, PdfObject fontDict) : FontResource(reference, kType3FontKind, fontDict) {
    PdfObject name = DictGet(fontDict, nm::Name);
    if (IsDirect(name, kName) && NameTextOf(static_cast<NameId>(PayloadOf(name))).size() <= kMaxNameText) {
        fontName_ = NameTextOf(static_cast<NameId>(PayloadOf(name)));
        std::replace(fontName_.begin(), fontName_.end(), ' ', '$');
    }
    if (fontName_.empty()) fontName_ = DrawnFontName(reference);
    encoding_ = std::make_unique<FontEncoding>(DictGet(fontDict, nm::Encoding));
    if (DictHas(fontDict, nm::Resources)) {
        hasResources_ = true;
        ResolvedObject resources(DictGet(fontDict, nm::Resources));
        ownScope_ = std::make_unique<ResourceScope>(resources.Get());
    }
}

Type3Font::~Type3Font() = default;

int32_t Type3Font::Output() {
    // A glyph that reaches this font again, directly or through other fonts,
    // forms or patterns, finds it already being written.
    if (active_ || Type3Nesting() >= kMaxNesting) {
        RecordError(kErrFont, reference_);
        return 0;
    }
    active_ = true;
    ++Type3Nesting();
    int32_t result = WriteDefinition();
    --Type3Nesting();
    active_ = false;
    return result;
}

int32_t Type3Font::WriteDefinition() {
    if (hasResources_) {
        scope_ = ownScope_.get();
        if (int32_t r = scope_->DefineResources(); r != 0) return r;
    } else {
        scope_ = PageScope();
    }
    std::string resourceName;
    ResourceName(resourceName);
    std::string fontToken;
    AppendPsNameText(fontToken, fontName_);

    std::string text = "%%BeginResource: font " + CommentSafe(fontName_) + "\n10 dict begin\nT3Defs\n/FontType 3 def\n";
    text += "/FontName " + resourceName + " def\n/FontMatrix [";
    AppendNumbers(text, DictGet(fontDict_, nm::FontMatrix), 6);
    text += "] def\n/FontBBox [";
    AppendNumbers(text, DictGet(fontDict_, nm::FontBBox), 4);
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
    if (int32_t r = WriteOutput(text); r != 0) return r;
    if (int32_t r = WriteGlyphProcs(); r != 0) return r;
    text = "FontName currentdict end\ndefinefont pop\n%%EndResource\n";
    // The text operators use the resource name; TZ copies it under the
    // font's own name as well.
    text += "[" + fontToken + " " + resourceName + " -1 TZ\n";
    return WriteOutput(text);
}

int32_t Type3Font::WriteGlyphProcs() {
    ResolvedObject procs(DictGet(fontDict_, nm::CharProcs));
    uint32_t count = procs.Is(kDictionary) ? DictCount(procs.Get()) : 0;
    uint32_t entries = 0;
    bool hasNotdef = false;
    for (uint32_t i = 0; i < count; ++i) {
        DictEntry entry = DictEntryAt(procs.Get(), i);
        if (entry.key == 0) continue;
        ++entries;
        if (NameTextOf(entry.key) == ".notdef") hasNotdef = true;
    }
    std::string text = "/GlyphProcs ";
    AppendInt(text, entries + (hasNotdef ? 0 : 1));
    text += " dict begin\n";
    if (!hasNotdef) text += "/.notdef {250 0 d0} bind def\n";
    if (int32_t r = WriteOutput(text); r != 0) return r;
    for (uint32_t i = 0; i < count; ++i) {
        DictEntry entry = DictEntryAt(procs.Get(), i);
        if (entry.key == 0) continue;
        text.clear();
        // A name too long to write cannot be reached from the encoding either.
        if (!AppendNameToken(text, entry.key)) continue;
        text += " { save\n";
        if (int32_t r = WriteOutput(text); r != 0) return r;
        {
            ContentTranslator translator(scope_, RefKey(reference_), entry.value, kContextGlyph);
            if (int32_t r = translator.Translate(); r != 0) return r;
        }
        if (int32_t r = WriteOutput("restore } bind def\n"); r != 0) return r;
    }
    return WriteOutput("currentdict end def\n");
}

}  // namespace velpra
