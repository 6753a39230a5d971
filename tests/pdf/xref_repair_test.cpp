// Damaged tables are rebuilt from the object headers in the file.
#include <gtest/gtest.h>

#include <string>

#include "pdf/CrossReferenceRepair.h"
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

namespace {

// A file in the shape of a linearized one: the newest section (the first
// page's) holds the catalog, the older main section everything else, and
// the newest trailer's Prev leads to the main section.
PdfBuilder TwoSectionDocument() {
    PdfBuilder b;
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>").Object(3, "<< /Type /Page /Parent 2 0 R >>");
    b.Object(5, "55").Trailer("/Root 1 0 R").EndSection();
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>").Object(6, "66");
    return b;
}

// Replaces the value after key in the last trailer of doc.
std::string WithLastTrailerValue(std::string doc, const std::string& key, const std::string& value) {
    size_t trailer = doc.rfind("trailer");
    size_t at = doc.find(key + " ", trailer);
    if (at == std::string::npos) {
        doc.insert(doc.find("<<", trailer) + 2, " " + key + " " + value + " ");
        return doc;
    }
    size_t start = at + key.size() + 1;
    doc.replace(start, doc.find(' ', start) - start, value);
    return doc;
}

}  // namespace

TEST(XrefRepair, OlderSectionOffsetsThatLeadNowhereRebuildTheTable) {
    std::string doc = TwoSectionDocument().Build();
    size_t prevAt = doc.rfind("/Prev ") + 6;
    uint32_t prev = static_cast<uint32_t>(std::stoul(doc.substr(prevAt)));
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"Prev three bytes off", WithLastTrailerValue(doc, "/Prev", std::to_string(prev + 3))},
        {"Prev beyond the file", WithLastTrailerValue(doc, "/Prev", "99999999")},
        {"XRefStm at no stream", WithLastTrailerValue(doc, "/XRefStm", std::to_string(prev))},
    };
    for (const Case& c : cases) {
        MemoryPdf pdf(c.file);
        ASSERT_EQ(pdf.result(), 0) << c.name;
        EXPECT_NE(pdf.file().xref.Triggers() & kRepairChainOffset, 0u) << c.name;
        EXPECT_TRUE(pdf.file().xref.Scanned()) << c.name;
        EXPECT_EQ(IntegerOf(pdf.file(), 5), 55) << c.name;  // only in the main section
        EXPECT_EQ(IntegerOf(pdf.file(), 6), 66) << c.name;
        EXPECT_EQ(pdf.file().pagesRef, (ObjectRef{2, 0})) << c.name;
    }
    // The sound chain reads without a scan.
    MemoryPdf sound(doc);
    ASSERT_EQ(sound.result(), 0);
    EXPECT_EQ(sound.file().xref.Triggers(), 0u);
    EXPECT_FALSE(sound.file().xref.Scanned());
}

TEST(XrefRepair, SectionsThatReadWinOverTheScanWhereTheirOffsetsHoldTheObject) {
    // Copies of objects 6 and 1 after the end (as in an attached file) would
    // win a scan; the newest section's entries lead to the real ones and
    // stay. Object 7's entry leads elsewhere: the scan's definition is taken.
    PdfBuilder b = TwoSectionDocument();
    b.Object(7, "77");
    b.Tail("% an attachment\n6 0 obj\n99\nendobj\n1 0 obj\n<< /Type /Catalog /Pages 8 0 R >>\nendobj\n"
           "7 0 obj\n78\nendobj\n");
    std::string doc = b.Build();
    size_t prevAt = doc.rfind("/Prev ") + 6;
    doc = WithLastTrailerValue(doc, "/Prev", std::to_string(std::stoul(doc.substr(prevAt)) + 3));
    size_t six = doc.rfind("\n6 2\n") + 5;  // object 7's entry: point it at object 6
    doc.replace(six + 20, 10, doc.substr(six, 10));
    MemoryPdf pdf(doc);
    ASSERT_EQ(pdf.result(), 0);
    ASSERT_TRUE(pdf.file().xref.Scanned());
    EXPECT_EQ(IntegerOf(pdf.file(), 6), 66);
    EXPECT_EQ(IntegerOf(pdf.file(), 7), 78);
    EXPECT_EQ(pdf.file().pagesRef, (ObjectRef{2, 0}));
}

TEST(XrefRepair, CatalogWhosePagesAreNotInTheTable) {
    // A table cut after the catalog's entry: the page tree's root resolves
    // to nothing until the file is scanned.
    std::string doc = SimpleDocument({"<< /Type /Page /Parent 2 0 R >>"});
    size_t entries = doc.find("xref\n0 ");
    size_t first = doc.find('\n', entries + 5) + 1;
    doc.replace(entries, doc.find("trailer") - entries, "xref\n0 2\n" + doc.substr(first, 40));
    MemoryPdf pdf(doc);
    ASSERT_EQ(pdf.result(), 0);
    EXPECT_EQ(pdf.file().xref.Triggers(), static_cast<uint32_t>(kRepairPagesRoot));
    EXPECT_TRUE(IsPageTreeNode(pdf.file(), pdf.file().pagesRef));
    // One scan per file, whatever asks again.
    EXPECT_FALSE(RebuildCrossReference(pdf.file()).done);
    EXPECT_FALSE(RepairMissingPages(pdf.file()));
}

TEST(XrefRepair, NoScanResultIsKeptWhenTheFileHoldsNoPages) {
    // An empty tree in a sound file: the scan finds no page object and the
    // table stays as the sections gave it.
    MemoryPdf pdf(DocumentText());
    ASSERT_EQ(pdf.result(), 0);
    ASSERT_EQ(pdf.file().xref.Triggers(), 0u);
    EXPECT_FALSE(RepairMissingPages(pdf.file()));
    EXPECT_TRUE(pdf.file().xref.Scanned());
    EXPECT_EQ(pdf.file().xref.Triggers(), static_cast<uint32_t>(kRepairNoPages));
    EXPECT_EQ(IntegerOf(pdf.file(), 3), 33);
    EXPECT_EQ(pdf.file().pagesRef, (ObjectRef{2, 0}));
}

TEST(XrefRepair, WhatCountsAsThePageTreeRoot) {
    struct Case {
        const char* pages;
        bool scanned;
    } cases[] = {{"<< /Type /Pages /Kids [] >>", false},
                 {"<< /Type /Page >>", false},
                 {"<< /Kids [] >>", false},  // no Type: the walk judges it
                 {"<< /Type /Font >>", true},
                 {"[1 2 3]", true}};
    for (const Case& c : cases) {
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>").Object(2, c.pages).Trailer("/Root 1 0 R");
        MemoryPdf pdf(b.Build());
        ASSERT_EQ(pdf.result(), 0) << c.pages;
        EXPECT_EQ(pdf.file().xref.Scanned(), c.scanned) << c.pages;
        EXPECT_EQ(pdf.file().xref.Triggers(), c.scanned ? static_cast<uint32_t>(kRepairPagesRoot) : 0u) << c.pages;
        EXPECT_EQ(pdf.file().pagesRef, (ObjectRef{2, 0})) << c.pages;
    }
}
