// Damaged tables are rebuilt from the object headers in the file.
#include <gtest/gtest.h>

#include <string>

#include "pdf/MemoryPdf.h"
#include "support/PdfBuilder.h"

using namespace velpra;
using namespace velpra::test;

namespace {

int32_t IntegerOf(Document& doc, uint32_t number) {
    Resolved r(doc, number);
    return IsDirect(r.get(), kInteger) ? PayloadOf(r.get()) : -1;
}

std::string DocumentText() {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>").Object(2, "<< /Type /Pages /Kids [] >>").Object(3, "33");
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

}  // namespace

TEST(XrefRepair, DamagedTablesAreRebuilt) {
    struct Case {
        const char* name;
        std::string file;
    };
    std::string doc = DocumentText();
    std::string wrongStart = doc;
    size_t eof = wrongStart.rfind("\n%%EOF");
    size_t digits = wrongStart.rfind('\n', eof - 1) + 1;
    wrongStart.replace(digits, eof - digits, "7");
    std::string shifted = "%PDF-1.4\n% a comment that moves every object\n" + doc.substr(9);
    std::string noTable = doc.substr(0, doc.find("xref\n"));  // cut before the table
    std::string noTrailer = noTable + "%%EOF\n";
    for (const Case& c : {Case{"wrong startxref", wrongStart}, Case{"shifted offsets", shifted},
                          Case{"no table", noTable}, Case{"no trailer", noTrailer}}) {
        MemoryPdf pdf(c.file);
        EXPECT_EQ(pdf.result(), 0) << c.name;
        EXPECT_EQ(IntegerOf(pdf.file(), 3), 33) << c.name;
    }
}

TEST(XrefRepair, LaterDefinitionsWinAndNonCatalogsStillFail) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>").Object(3, "1").Trailer("/Root 1 0 R").EndSection();
    b.Object(3, "2");
    std::string doc = b.Build();
    doc.replace(doc.rfind("startxref\n") + 10, 1, "9");  // break the newest offset
    MemoryPdf pdf(doc);
    ASSERT_EQ(pdf.result(), 0);
    EXPECT_EQ(IntegerOf(pdf.file(), 3), 2);

    PdfBuilder c;
    c.Object(1, "42").Trailer("/Root 1 0 R");
    MemoryPdf bad(c.Build());
    EXPECT_EQ(bad.result(), VELPRA_E_INVALID_TYPE);
}
