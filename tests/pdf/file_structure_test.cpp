// Opening files: header, cross-reference sections through Prev, trailers,
// catalog, and object resolution.
#include <gtest/gtest.h>

#include <string>

#include "api/FileJob.h"
#include "api/Session.h"
#include "pdf/CrossReferenceReader.h"
#include "pdf/ObjectResolver.h"
#include "pdf/PdfOpener.h"
#include "support/PdfBuilder.h"

using namespace velpra;
using velpra::test::PdfBuilder;

namespace {

// An open file held in memory for the length of a test.
class OpenFile {
public:
    explicit OpenFile(std::string bytes) : bytes_(std::move(bytes)) {
        session_.nameTable.Build();
        // A missing codec module shows in the cases that decode streams.
        (void)session_.codecLibrary.Load(VELPRA_BUILD_DIR, session_.errorInfo);
        session_.fileJob = std::make_unique<FileJob>(session_, "memory.pdf", nullptr);
        result_ = OpenPdfBuffer(*session_.fileJob, reinterpret_cast<const uint8_t*>(bytes_.data()),
                                static_cast<uint32_t>(bytes_.size()));
    }
    ~OpenFile() {
        if (session_.fileJob) ClosePdfFile(*session_.fileJob);
        session_.fileJob.reset();
    }
    int32_t result() const { return result_; }
    FileJob& file() { return *session_.fileJob; }
    Session& session() { return session_; }

    // The integer an object resolves to, or -1.
    int32_t IntegerAt(uint32_t number, uint16_t generation = 0) {
        OwnedObject object = ResolveObject(file(), ObjectRef{number, generation});
        return object.Is(kInteger) ? PayloadOf(object.Get()) : -1;
    }

private:
    Session session_;
    std::string bytes_;
    int32_t result_ = 0;
};

std::string Catalog() { return "<< /Type /Catalog /Pages 2 0 R >>"; }

}  // namespace

TEST(FileStructure, IncrementalUpdateNewestWinsOlderStillFound) {
    PdfBuilder b;
    b.Object(1, Catalog()).Object(4, "10").Object(5, "20").Trailer("/Root 1 0 R").EndSection();
    b.Object(4, "11").Free(5).Object(6, "30");
    OpenFile f(b.Build());
    ASSERT_EQ(f.result(), 0);
    EXPECT_EQ(f.IntegerAt(4), 11);  // newest definition
    EXPECT_EQ(f.IntegerAt(5), 20);  // freed in the newest section: the older one stands
    EXPECT_EQ(f.IntegerAt(6), 30);
    EXPECT_EQ(f.IntegerAt(7), -1);  // no entry: null
    EXPECT_EQ(f.file().pagesRef, (ObjectRef{2, 0}));
}

TEST(FileStructure, SparseEntriesAndReferenceChains) {
    PdfBuilder b;
    b.Object(1, Catalog()).Object(3, "7 2 R").Object(7, "99", 2).Object(8, "3 0 R");
    b.Object(9, "9 0 R").Trailer("/Root 1 0 R");
    std::string doc = b.Build();
    // Shrink Size so that object 8 is above it: found through the sparse part.
    size_t at = doc.find("/Size 10");
    ASSERT_NE(at, std::string::npos);
    doc.replace(at, 8, "/Size 04");
    OpenFile f(doc);
    ASSERT_EQ(f.result(), 0);
    EXPECT_EQ(f.IntegerAt(7, 2), 99);
    EXPECT_EQ(f.IntegerAt(3), 99);   // a chain of references ends at the object
    EXPECT_EQ(f.IntegerAt(8), 99);
    EXPECT_EQ(f.IntegerAt(9), -1);   // a reference to itself is null
}

TEST(FileStructure, TrailingBytesCommentsAndWhiteSpace) {
    PdfBuilder b;
    b.Object(1, Catalog()).Object(4, "5").Trailer("/Root 1 0 R");
    std::string doc = b.Build();
    // The trailer keyword after a comment line, and bytes after %%EOF.
    size_t at = doc.find("trailer");
    doc.insert(at, "% a comment\n");
    size_t eof = doc.rfind("%%EOF");
    size_t start = doc.rfind("startxref\n", eof);
    std::string offset = doc.substr(start + 10, eof - start - 11);
    doc.replace(start + 10, eof - start - 10, offset + " \r\n\t ");
    doc += "\n\ngarbage after the end\n";
    OpenFile f(doc);
    ASSERT_EQ(f.result(), 0);
    EXPECT_EQ(f.IntegerAt(4), 5);
}

TEST(FileStructure, HeaderRules) {
    struct Case {
        std::string prefix;
        int32_t result;
    } cases[] = {{"%PDF-1.7\n", 0},
                 {"%JTF-1.0\n", 0},
                 {"\n%PDF-1.4\n", 0},  // leading bytes before the header: offsets as written
                 {"%PDF", VELPRA_E_ILLEGAL_PDF},
                 {"%!PS-Adobe-3.0\n", VELPRA_E_ILLEGAL_PDF},
                 {std::string(1020, ' ') + "%PDF-1.4\n", VELPRA_E_ILLEGAL_PDF}};  // header past 1024 bytes
    for (const Case& c : cases) {
        PdfBuilder b;
        b.Header(c.prefix);
        b.Object(1, Catalog()).Object(2, "<< /Type /Pages /Kids [] >>").Trailer("/Root 1 0 R");
        std::string doc = c.prefix.size() < 5 ? c.prefix : b.Build();
        OpenFile f(doc);
        EXPECT_EQ(f.result(), c.result) << c.prefix;
        if (c.result == 0) {
            EXPECT_EQ(f.file().xref.Triggers(), 0u) << c.prefix;
            EXPECT_FALSE(f.file().xref.ShiftedOffsets()) << c.prefix;
        }
    }
}

TEST(FileStructure, LeadingBytesWithOffsetsCountedFromTheHeader) {
    // Bytes put before a finished file (a mail or job header): every offset
    // counts from "%PDF-", the section's and the entries'. Readers open it
    // without a scan of the file.
    PdfBuilder b;
    b.Object(1, Catalog()).Object(2, "<< /Type /Pages /Kids [] >>").Object(4, "10").Trailer("/Root 1 0 R").EndSection();
    b.Object(4, "11").Object(5, "20");
    for (const std::string& junk : {std::string("Content-Type: application/pdf\r\n\r\n"), std::string(1000, 'x')}) {
        OpenFile f(junk + b.Build());
        ASSERT_EQ(f.result(), 0) << junk.size();
        EXPECT_EQ(f.file().xref.Triggers(), 0u) << junk.size();
        EXPECT_TRUE(f.file().xref.ShiftedOffsets());
        EXPECT_EQ(f.IntegerAt(4), 11);
        EXPECT_EQ(f.IntegerAt(5), 20);
        EXPECT_EQ(f.file().pagesRef, (ObjectRef{2, 0}));
    }
}

TEST(FileStructure, PrevLoopAndHugeSizeAreBounded) {
    PdfBuilder b;
    b.Object(1, Catalog()).Object(4, "5").Trailer("/Root 1 0 R");
    std::string doc = b.Build();
    size_t xref = doc.find("xref\n");
    // Prev pointing at the same section, and a Size no file could hold.
    size_t size = doc.find("/Size 5");
    doc.replace(size, 7, "/Size 2000000000 /Prev " + std::to_string(xref));
    OpenFile f(doc);
    ASSERT_EQ(f.result(), 0);
    EXPECT_EQ(f.IntegerAt(4), 5);
    EXPECT_EQ(f.IntegerAt(1999999999), -1);
}

TEST(FileStructure, EntriesPastEndOfFileAndBadOffsets) {
    PdfBuilder b;
    b.Object(1, Catalog()).Trailer("/Root 1 0 R");
    std::string doc = b.Build();
    // Object 4 at an offset beyond the file.
    size_t sub = doc.find("0 2\n");
    ASSERT_NE(sub, std::string::npos);
    doc.replace(sub, 4, "0 2\n");
    size_t trailer = doc.find("trailer");
    doc.insert(trailer, "4 1\n9999999999 00000 n\r\n");
    OpenFile f(doc);
    ASSERT_EQ(f.result(), 0);
    EXPECT_EQ(f.IntegerAt(4), -1);
}

TEST(FileStructure, MissingEofAndTrailerAreRebuiltOrFailAtCatalog) {
    OpenFile found("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n");
    EXPECT_EQ(found.result(), 0);
    OpenFile none("%PDF-1.4\n1 0 obj << /Type /Pages >> endobj\n");
    EXPECT_EQ(none.result(), VELPRA_E_INVALID_TYPE);
}

TEST(FileStructure, FindStartXref) {
    struct Case {
        std::string text;
        uint32_t offset;
    } cases[] = {{"%PDF-\nstartxref\n123\n%%EOF\n", 123},
                 {"%PDF-\nstartxref\n45 \r\n%%EOF", 45},
                 {"%PDF-\nstartxref\n45\n%%EOF\n%%EOF junk", 0},
                 {"%PDF-\nstartxref\n99999999999999\n%%EOF", 0xFFFFFFFFu},
                 {"%%EOF", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(FindStartXref(reinterpret_cast<const uint8_t*>(c.text.data()),
                                static_cast<uint32_t>(c.text.size())),
                  c.offset)
            << c.text;
    }
}

TEST(FileStructure, TrailerFollowedByAnotherSectionAndShortSubsection) {
    // An update whose trailer is followed directly by a further (empty)
    // section, and whose subsection promises more entries than it has.
    PdfBuilder b;
    b.Object(1, Catalog()).Object(4, "1").Object(5, "55").Trailer("/Root 1 0 R").EndSection();
    b.Object(1, Catalog()).Object(4, "2");
    std::string doc = b.Build();
    size_t last = doc.rfind("\nxref\n") + 1;
    size_t sub = doc.find("4 1\n", last);
    ASSERT_NE(sub, std::string::npos);
    doc.replace(sub, 4, "4 3\n");
    size_t eofAt = doc.rfind("startxref");
    doc.insert(eofAt, "xref\n0 0\ntrailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(last) + " >>\n");
    size_t number = doc.rfind("startxref\n") + 10;
    doc.replace(number, doc.find('\n', number) - number, std::to_string(eofAt));
    OpenFile f(doc);
    ASSERT_EQ(f.result(), 0);
    EXPECT_EQ(f.IntegerAt(4), 2);
    EXPECT_EQ(f.IntegerAt(5), 55);  // only in the oldest section
}
