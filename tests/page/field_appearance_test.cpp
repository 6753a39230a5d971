// Appearances made for form fields: when they are made, what they draw from
// the field's value and attributes, and that the document's text reaches
// the interpreter only as PostScript strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/FieldAppearance.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// A page whose only annotation is object 20 (its parent, when it names one,
// is object 21), with the form's AcroForm entries.
std::string FormPage(const std::string& widget, const std::string& acroForm, const std::string& parent = "") {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << " + acroForm +
                    " /DR << /Font << /Helv 40 0 R /TiRo 41 0 R >> >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [20 0 R] >>");
    b.Stream(4, "<< >>", "0 0 1 rg\n");
    b.Object(20, "<< /Type /Annot /Subtype /Widget /F 4 /Rect [10 10 110 30] " + widget + " >>");
    if (!parent.empty()) b.Object(21, "<< " + parent + " >>");
    b.Stream(30, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] >>", "7 w\n");
    b.Object(40, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(41, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

// The PostScript painted for the annotation, empty when none.
std::string Made(const std::string& output) {
    const size_t end = output.find("VelpraVars/TermAll get exec", output.find("%%EndPageSetup"));
    const size_t from = output.rfind("AE\nAQ\n", end);
    if (from == std::string::npos || end == std::string::npos) return {};
    return output.substr(from + 3, end - from - 3);
}

}  // namespace

TEST(FieldAppearance, MadeForValuesWithoutAppearanceOrWhenTheFormAsks) {
    struct Case {
        const char* widget;
        const char* acroForm;
        const char* parent;
        const char* expected;  // in the painted text; "" for nothing painted
    };
    const std::vector<Case> cases = {
        {"/FT /Tx /V (Hello) /DA (/Helv 12 Tf 0 g)", "", "", "(Hello)"},
        // Its own appearance is kept unless the form asks for new ones.
        {"/FT /Tx /V (Hello) /DA (/Helv 12 Tf 0 g) /AP << /N 30 0 R >>", "", "", "7 w"},
        {"/FT /Tx /V (Hello) /DA (/Helv 12 Tf 0 g) /AP << /N 30 0 R >>", "/NeedAppearances true", "", "(Hello)"},
        {"/FT /Tx /V (Hello) /AP << /N 30 0 R >>", "/NeedAppearances false", "", "7 w"},
        // Nothing to draw: no value, or a password.
        {"/FT /Tx /DA (/Helv 12 Tf 0 g)", "", "", ""},
        {"/FT /Tx /Ff 8192 /V (secret) /DA (/Helv 12 Tf 0 g)", "/NeedAppearances true", "", ""},
        // Inherited from the parent field: type, value, flags; DA from the form.
        {"/Parent 21 0 R", "/DA (/TiRo 9 Tf 1 0 0 rg)", "/FT /Tx /V (Kid) /Q 2", "/VelpraField.Times-Bold findfont 9"},
        {"/Parent 21 0 R", "/DA (/TiRo 9 Tf 1 0 0 rg)", "/FT /Tx /V (Kid) /Q 2", "1 0 0 setrgbcolor"},
        {"/Parent 21 0 R", "", "/FT /Tx /V (Kid) /Q 2", "exch sub 3 -1 roll moveto show"},
        // Size 0: measured to fit the height and width.
        {"/FT /Tx /V (Auto) /DA (/Helv 0 Tf 0 g)", "", "", "dup 1 scalefont setfont (Auto) stringwidth"},
        // MaxLen cuts the value; a comb puts each character in its cell.
        {"/FT /Tx /V (abcdef) /MaxLen 3 /DA (/Helv 10 Tf 0 g)", "", "", "(abc) "},
        {"/FT /Tx /V (ab) /MaxLen 4 /Ff 16777216 /DA (/Helv 10 Tf 0 g)", "", "", "(b) dup stringwidth pop 75 "},
        // Several lines, each shown by itself.
        {"/FT /Tx /V (one\\rtwo) /Ff 4096 /DA (/Helv 10 Tf 0 g)", "", "", "(two)"},
        // Text strings: UTF-16 and PDFDocEncoding to Windows ANSI codes.
        {"/FT /Tx /V <FEFF00FC20AC4E00> /DA (/Helv 10 Tf 0 g)", "", "", "(\\374\\200?)"},
        {"/FT /Tx /V <8462> /DA (/Helv 10 Tf 0 g)", "", "", "(\\227b)"},
        // Choice fields show the option's text for the export value.
        {"/FT /Ch /Ff 131072 /Opt [[(x) (Shown)]] /V (x) /DA (/Helv 10 Tf 0 g)", "", "", "(Shown)"},
        {"/FT /Ch /Opt [(A) (B)] /V (B) /DA (/Helv 10 Tf 0 g)", "", "", "0.6 0.757 0.855 setrgbcolor"},
        // A turned field is drawn upright in the turned box.
        {"/FT /Tx /V (Up) /DA (/Helv 10 Tf 0 g) /MK << /R 90 >>", "", "", "0 1 -1 0 110 10 cm\n0 0 20 100 rectclip"},
        {"/FT /Tx /V (Down) /DA (/Helv 10 Tf 0 g) /MK << /R -180 >>", "", "", "-1 0 0 -1 110 30 cm\n0 0 100 20 "},
        {"/FT /Tx /V (Odd) /DA (/Helv 10 Tf 0 g) /MK << /R 45 >>", "", "", "1 0 0 1 10 10 cm\n"},
        // Check boxes: the caption when on, the check by default.
        {"/FT /Btn /V /Yes /DA (/ZaDb 0 Tf 0 g)", "", "", "(4)"},
        {"/FT /Btn /V /Yes /MK << /CA (8) >>", "", "", "(8)"},
        {"/FT /Btn /AS /Off /V /Yes /MK << /BG [1 1 0] >>", "", "", "1 1 0 setrgbcolor"},
        {"/FT /Btn /V /Off", "", "", ""},
        {"/FT /Btn /Ff 65536 /V /Yes", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.widget) + " | " + c.acroForm);
        Conversion result = Convert(FormPage(c.widget, c.acroForm, c.parent));
        ASSERT_EQ(result.pageResults, std::vector<int32_t>{0});
        EXPECT_EQ(result.errorCode, 0);
        const std::string made = Made(result.output);
        if (*c.expected == '\0') {
            EXPECT_EQ(made.find("show"), std::string::npos) << made;
            EXPECT_EQ(made.find("secret"), std::string::npos) << made;
        } else {
            EXPECT_NE(made.find(c.expected), std::string::npos) << made;
        }
    }
}

TEST(FieldAppearance, ValuesReachTheInterpreterOnlyAsStrings) {
    // A value that would close the string and run, and one that would start
    // a DSC line.
    Conversion result = Convert(FormPage("/FT /Tx /V (a\\) showpage \\(\\\\\\n%%Page: 9 9) /DA (/Helv 0 Tf 0 g)",
                                         "/NeedAppearances true"));
    ASSERT_EQ(result.pageResults, std::vector<int32_t>{0});
    const std::string made = Made(result.output);
    EXPECT_NE(made.find("(a\\) showpage \\(\\\\ %%Page: 9 9)"), std::string::npos) << made;
    EXPECT_EQ(result.output.find("\n%%Page: 9 9"), std::string::npos);
    // A font name in DA is only looked up, never written.
    Conversion font = Convert(FormPage("/FT /Tx /V (x) /DA (/Evil{showpage} 10 Tf 0 g)", ""));
    EXPECT_EQ(Made(font.output).find("Evil"), std::string::npos) << Made(font.output);
    // Lines of a multiline field are broken by the interpreter: the text
    // stays a string operand there too.
    Conversion lines = Convert(FormPage("/FT /Tx /Ff 4096 /V (a\\) b c \\(d\\)\\rtwo  blanks) /DA (/Helv 8 Tf 0 g)",
                                        "/NeedAppearances true"));
    EXPECT_NE(Made(lines.output).find("(a\\) b c \\(d\\)) wr\n(two  blanks) wr\n"), std::string::npos)
        << Made(lines.output);
    if (!HaveProgram("gs")) return;
    for (const Conversion* c : {&result, &lines}) {
        int pages = 0;
        std::string log;
        EXPECT_EQ(RunGhostscript(c->output, &pages, &log), 0) << log;
        EXPECT_EQ(pages, 1) << log;
    }
}

TEST(FieldAppearance, StandardFontsByFamilyWeightAndSlant) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Helvetica", "Helvetica"},       {"Helv", "Helvetica"},
        {"ArialMT", "Helvetica"},         {"Arial,BoldItalic", "Helvetica-BoldOblique"},
        {"HeBo", "Helvetica-Bold"},       {"TiRo", "Times-Roman"},
        {"TimesNewRomanPS-ItalicMT", "Times-Italic"}, {"Times-Bold", "Times-Bold"},
        {"CourierNew", "Courier"},        {"Cour", "Courier"},
        {"CoBo", "Courier-Bold"},         {"ZaDb", "ZapfDingbats"},
        {"Symbol", "Symbol"},             {"", "Helvetica"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_STREQ(FieldAppearance::StandardFontFor(name), expected) << name;
    }
}
