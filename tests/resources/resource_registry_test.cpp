// Which resources are written for the document and which in each page, told
// by the text each definition leaves in the output.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/FileJob.h"
#include "api/ResourceFactories.h"
#include "api/Session.h"
#include "api/SessionOperations.h"
#include "fonts/FontResource.h"
#include "page/PageList.h"
#include "page/TranslatingContentRunner.h"
#include "pdf/PdfOpener.h"
#include "ps/OutputSink.h"
#include "resources/ResourceRegistry.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"
#include "xobjects/XObjectResource.h"

using namespace velpra;
using namespace velpra::test;

namespace {

std::map<uint32_t, int> g_created;  // factory calls per object number

class FakeFont : public FontResource {
public:
    FakeFont(Document& doc, PdfObject ref, bool shareable) : FontResource(doc, ref), shareable_(shareable) {}
    Status Output() override {
        std::string text = "%font ";
        ResourceName(text);
        return WriteOutput(Doc(), text + "\n");
    }
    bool IsShareable() const override { return shareable_; }

private:
    bool shareable_;
};

class FakeForm : public XObjectResource {
public:
    using XObjectResource::XObjectResource;
    Status Define() override {
        std::string text = "%form ";
        ResourceName(text);
        return WriteOutput(doc_, text + "\n");
    }
    Status Paint(uint32_t, bool) override { return 0; }
};

// Fake fonts and forms in place of the registry's own. Fonts numbered 40
// and above stand for Type 3 fonts (never shared); failFonts: no font can
// be made.
void InstallFakeFactories(ResourceRegistry& registry, Document& doc, bool failFonts) {
    registry.SetFactory(ResourceKind::Font, [&doc, failFonts](PdfObject ref, bool) -> std::unique_ptr<Resource> {
        if (failFonts) return nullptr;
        ++g_created[RefKey(ref).number];
        return std::make_unique<FakeFont>(doc, ref, RefKey(ref).number < 40);
    });
    registry.SetFactory(ResourceKind::XObject, [&doc](PdfObject ref, bool) -> std::unique_ptr<Resource> {
        ++g_created[RefKey(ref).number];
        return std::make_unique<FakeForm>(doc, ref);
    });
}

// The document set-up and the given pages, written as the document writer
// writes them (its header and prolog left out), with the fake factories
// given to the registry before the page tree is walked: the walk registers
// every page's resources, and the writer walks the tree as soon as it has
// made its registry.
Conversion ConvertWithFakes(const std::string& bytes, const std::vector<uint32_t>& pagesWritten,
                            bool failFonts = false) {
    g_created.clear();
    Conversion result;
    Session session;
    result.openResult = StartSession(session, CodecDirectory());
    if (result.openResult != 0) return result;
    {
        FileJob file(session, "memory.pdf", nullptr);
        file.output = [&result](const uint8_t* data, uint32_t length) {
            result.output.append(reinterpret_cast<const char*>(data), length);
            return 0;
        };
        result.openResult = OpenPdfBuffer(file, reinterpret_cast<const uint8_t*>(bytes.data()),
                                          static_cast<uint32_t>(bytes.size()));
        if (result.openResult == 0) {
            ResourceRegistry registry(file);
            TranslatingContentRunner runner(file);
            registry.SetContentRunner(&runner);
            InstallResourceFactories(registry, file);
            InstallFakeFactories(registry, file, failFonts);
            file.registry = &registry;
            PageList pages(file, registry);
            (void)pages.BuildPageList(file.pagesRef);
            result.pageCount = pages.GetPageCount();
            result.globalResult = registry.DefineDocumentResources();
            for (uint32_t n : pagesWritten) {
                pages.SetCurrentNumber(n);
                result.pageResults.push_back(pages.OutputPage(n));
                pages.SetCurrentNumber(n);
            }
            pages.Clear();
            registry.ReleaseAll();
            file.registry = nullptr;
        }
        ClosePdfFile(file);
    }
    result.errorCode = session.errorInfo.code;
    result.errorMessage = session.errorInfo.message;
    StopSession(session);
    return result;
}

std::vector<uint32_t> AllPages(size_t count) {
    std::vector<uint32_t> pages;
    for (uint32_t n = 1; n <= count; ++n) pages.push_back(n);
    return pages;
}

// A file whose page i has the Resources text resources[i]; objects 30 and up
// are shared resources: 30, 31 fonts, 45 a Type 3 font, 50 a form,
// 12 an ICCBased space (N 3), 13 an ICC stream, 14 DeviceCMYK by name,
// 60 an ExtGState.
std::string FileWithPages(const std::vector<std::string>& resources) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < resources.size(); ++i) {
        kids += std::to_string(100 + i) + " 0 R ";
    }
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(resources.size()) + " >>");
    for (size_t i = 0; i < resources.size(); ++i) {
        b.Object(static_cast<uint32_t>(100 + i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " +
                                                      resources[i] + " /Contents 99 0 R >>");
    }
    b.Stream(99, "<< >>", "");
    b.Object(30, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(31, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.Object(45, "<< /Type /Font /Subtype /Type3 >>");
    b.Stream(50, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", "");
    b.Object(12, "[/ICCBased 13 0 R]");
    b.Stream(13, "<< /N 3 >>", "");
    b.Object(14, "/DeviceCMYK");
    b.Object(60, "<< /Type /ExtGState /LW 2 >>");
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

struct Sections {
    std::string global;              // everything before the first page
    std::vector<std::string> pages;  // each page written, in writing order
};

Sections Split(const std::string& output) {
    Sections s;
    size_t at = output.find("%%Page:");
    s.global = output.substr(0, at);
    while (at != std::string::npos) {
        size_t next = output.find("%%Page:", at + 1);
        s.pages.push_back(output.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return s;
}

size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

struct RuleCase {
    const char* what;
    std::vector<std::string> resources;
    std::vector<uint32_t> pagesWritten;
    std::string definition;          // text of the one definition looked for
    size_t inGlobal;                 // times it appears in the document set-up
    std::vector<size_t> inPages;     // times in each page written
};

}  // namespace

TEST(RegistryRules, DefinitionsGoToTheDocumentOrToThePagesThatUseThem) {
    const std::string font30 = "<< /Font << /F1 30 0 R >> >>";
    const std::string none = "<< >>";
    const std::string icc = "<< /ColorSpace << /CS0 12 0 R >> >>";
    const std::string gs = "<< /ExtGState << /GS0 60 0 R >> >>";
    const std::string form = "<< /XObject << /Fm0 50 0 R >> >>";
    const std::string type3 = "<< /Font << /T3 45 0 R >> >>";
    const std::vector<RuleCase> cases = {
        {"font on pages 1 and 2 is written once for the document", {font30, font30}, {1, 2}, "%font /N30\n", 1, {0, 0}},
        {"font only on page 2 is written with page 2, each time", {none, font30}, {1, 2, 2}, "%font /N30\n", 0, {0, 1, 1}},
        {"a Type 3 font on every page is written in every page", {type3, type3}, {1, 2}, "%font /N45\n", 0, {1, 1}},
        {"colour space of one page is written in that page", {icc, none}, {1, 2}, "/N12 DefaultRGB  /ColorSpace defineRes pop\n", 0, {1, 0}},
        {"colour space of two pages is written for the document", {icc, icc}, {1, 2}, "/N12 DefaultRGB  /ColorSpace defineRes pop\n", 1, {0, 0}},
        {"page-level colour space is written again when its page is", {icc, none}, {1, 2, 1}, "/N12 DefaultRGB  /ColorSpace defineRes pop\n", 0, {1, 0, 1}},
        {"ExtGState of one page is still written for the document", {gs, none}, {2, 1}, "/N60 <<\n", 1, {0, 0}},
        {"form on pages 1 and 3 is written in both", {form, none, form}, {1, 2, 3}, "%form /N50\n", 0, {1, 0, 1}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        Conversion conv = ConvertWithFakes(FileWithPages(c.resources), c.pagesWritten);
        ASSERT_EQ(conv.openResult, 0);
        EXPECT_EQ(conv.errorCode, 0) << conv.errorMessage;
        Sections s = Split(conv.output);
        ASSERT_EQ(s.pages.size(), c.pagesWritten.size());
        EXPECT_EQ(Count(s.global, c.definition), c.inGlobal);
        for (size_t i = 0; i < s.pages.size(); ++i) {
            EXPECT_EQ(Count(s.pages[i], c.definition), c.inPages[i]) << "page written " << i;
        }
    }
}

TEST(RegistryRules, OneRecordPerReference) {
    // The same font under two names on one page, and the same form on two
    // pages: one object each, a page writes the font once.
    Conversion conv = ConvertWithFakes(FileWithPages({"<< /Font << /F1 31 0 R /F2 31 0 R >> /XObject << /A 50 0 R >> >>",
                                                      "<< /XObject << /B 50 0 R >> >>"}),
                                       AllPages(2));
    ASSERT_EQ(conv.openResult, 0);
    EXPECT_EQ(g_created[31], 1);
    EXPECT_EQ(g_created[50], 1);
    Sections s = Split(conv.output);
    ASSERT_EQ(s.pages.size(), 2u);
    EXPECT_EQ(Count(s.global, "%font /N31"), 0u);
    EXPECT_EQ(Count(s.pages[0], "%font /N31"), 1u);
}

TEST(RegistryRules, FactoryFailureRecordsTheKindsError) {
    Conversion conv = ConvertWithFakes(FileWithPages({"<< /Font << /F1 30 0 R >> >>"}), AllPages(1), true);
    ASSERT_EQ(conv.openResult, 0);
    EXPECT_EQ(conv.errorCode, kErrFont);
    EXPECT_EQ(conv.errorMessage, "Illegal Font.");
}

TEST(RegistryRules, UnsupportedColourSpaceFamilyIsReported) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /ColorSpace << /C 7 0 R >> >> >>");
    b.Object(7, "[/CalCMYK << >>]");
    b.Trailer("/Root 1 0 R");
    Conversion conv = Convert(b.Build());
    EXPECT_EQ(conv.errorCode, kErrColorSpace);
    EXPECT_EQ(conv.errorMessage, "Illegal colorspace.");
}

TEST(RegistryRules, EveryOneOfManyFormsIsWrittenOncePerPageWritten) {
    // Thousands of forms shared by two pages, the pages written out of order
    // and again: each form is found and written once in every page written,
    // never carried over from the page before.
    constexpr uint32_t kForms = 3000;
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    std::string names;
    for (uint32_t i = 0; i < kForms; ++i) {
        names += "/X" + std::to_string(i) + " " + std::to_string(1000 + i) + " 0 R ";
        b.Stream(1000 + i, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", "");
    }
    for (uint32_t page : {3u, 4u}) {
        b.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << " + names +
                           ">> >> /Contents 99 0 R >>");
    }
    b.Stream(99, "<< >>", "");
    b.Trailer("/Root 1 0 R");
    Conversion conv = ConvertWithFakes(b.Build(), {2, 1, 2});
    ASSERT_EQ(conv.openResult, 0);
    EXPECT_EQ(conv.errorCode, 0) << conv.errorMessage;
    EXPECT_EQ(g_created.size(), kForms);
    Sections s = Split(conv.output);
    ASSERT_EQ(s.pages.size(), 3u);
    EXPECT_EQ(Count(s.global, "%form "), 0u);
    for (const std::string& written : s.pages) {
        EXPECT_EQ(Count(written, "%form "), kForms);
        EXPECT_EQ(Count(written, "%form /N1000\n"), 1u);
        EXPECT_EQ(Count(written, "%form /N3999\n"), 1u);
    }
}

TEST(RegistryRules, ResourcesReachedThroughAFormCountForEveryPageThatUsesIt) {
    // A font and a colour space inside a form that three pages paint: both
    // are written once, for the document; a font inside a form of one page
    // only stays with that page.
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>");
    for (uint32_t page : {3u, 4u, 5u}) {
        b.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /X 10 0 R >> >>"
                       " /Contents 9 0 R >>");
    }
    b.Object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Y 20 0 R >> >>"
                " /Contents 19 0 R >>");
    b.Stream(9, "<< >>", "/X Do");
    b.Stream(19, "<< >>", "/Y Do");
    b.Stream(10, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F 11 0 R >>"
                 " /ColorSpace << /C 12 0 R >> >> >>",
             "/C cs 1 sc BT /F 12 Tf (x) Tj ET");
    b.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(12, "[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]");
    b.Stream(20, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F 21 0 R >> >> >>",
             "BT /F 12 Tf (y) Tj ET");
    b.Object(21, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.Trailer("/Root 1 0 R");
    Conversion conv = Convert(b.Build());
    ASSERT_EQ(conv.openResult, 0);
    EXPECT_EQ(conv.errorCode, 0) << conv.errorMessage;
    Sections s = Split(conv.output);
    ASSERT_EQ(s.pages.size(), 4u);
    EXPECT_EQ(Count(s.global, "/N11 /Helvetica -1 TZ"), 1u) << s.global;
    EXPECT_EQ(Count(s.global, "/N12 [/Separation"), 1u);
    EXPECT_EQ(Count(s.global, "/N21 /Courier -1 TZ"), 0u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Count(s.pages[i], "/N11 /Helvetica -1 TZ"), 0u) << s.pages[i];
        EXPECT_EQ(Count(s.pages[i], "/N12 [/Separation"), 0u);
    }
    EXPECT_EQ(Count(s.pages[3], "/N21 /Courier -1 TZ"), 1u) << s.pages[3];
}
