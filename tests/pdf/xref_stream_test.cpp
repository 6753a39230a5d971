// Cross-reference streams, object streams and hybrid files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/CrossReferenceStream.h"
#include "pdf/ObjectStreamCache.h"
#include "pdf/MemoryPdf.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// Writes a file whose table is a cross-reference stream (W [1 4 2], no
// filter) with objects in the file and objects inside one object stream.
class XrefStreamFile {
public:
    // The offset is noted before the text is appended, so it points at the object's number.
    // Writing a number twice keeps both bodies in the file but lists only the later one.
    XrefStreamFile& Object(uint32_t number, const std::string& body) {
        offsets_[number] = static_cast<uint32_t>(out_.size());
        out_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        return *this;
    }
    // An object stream holding bodies under their numbers, in order.
    XrefStreamFile& ObjectStream(uint32_t number, const std::vector<std::pair<uint32_t, std::string>>& objects,
                                 const std::string& extraDict = "") {
        // The header holds pairs of object number and offset, counted from the end of the header,
        // which is what First gives. Bodies "42" and "16" under 4 and 6 make the header "4 0 6 3 "
        // and the data "42\n16\n". The newline after each body keeps neighbours from running
        // together as 4216.
        std::string header, data;
        uint32_t index = 0;
        for (const auto& [n, body] : objects) {
            header += std::to_string(n) + " " + std::to_string(data.size()) + " ";
            data += body + "\n";
            compressed_[n] = {number, index++};
        }
        std::string content = header + data;
        // extraDict comes after the computed entries, so a key given there stands in the
        // dictionary a second time; the damage test uses this for N and First.
        return Object(number, "<< /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                                  std::to_string(header.size()) + " /Length " +
                                  std::to_string(content.size()) + " " + extraDict + " >>\nstream\n" +
                                  content + "\nendstream");
    }
    // Lists number as object index of stream number stream.
    XrefStreamFile& Compressed(uint32_t number, uint32_t stream, uint32_t index) {
        // Only the table entry is made, nothing is written. It serves streams whose content was
        // put together by hand and passed to Object.
        compressed_[number] = {stream, index};
        return *this;
    }
    // Ends with the cross-reference stream as object number; entries lists
    // what it defines (all objects written so far when empty).
    std::string Finish(uint32_t number, const std::string& trailerEntries, const std::string& w = "[1 4 2]") {
        // Rows run from 0 to number, so number has to be the highest in use; an object above it
        // would get no row.
        uint32_t size = number + 1;
        std::string rows;
        uint32_t xrefOffset = static_cast<uint32_t>(out_.size());
        // Entered before the rows are built, so that the stream lists itself too.
        offsets_[number] = xrefOffset;
        for (uint32_t n = 0; n < size; ++n) {
            // Appends one row of 7 bytes, high bytes first. The first object lies at 9, behind the
            // header line, and becomes 01 00 00 00 09 00 00. The rows keep this layout whatever w
            // says, so another w makes a table that contradicts its data.
            auto put = [&](uint8_t type, uint32_t a, uint16_t b) {
                rows += static_cast<char>(type);
                for (int s = 24; s >= 0; s -= 8) rows += static_cast<char>((a >> s) & 0xFF);
                rows += static_cast<char>(b >> 8);
                rows += static_cast<char>(b & 0xFF);
            };
            // Type 1 is an object in the file with its offset, type 2 one in an object stream with
            // stream number and index, type 0 a free number. A number entered in both maps is
            // listed as lying in the file.
            if (offsets_.count(n)) {
                put(1, offsets_[n], 0);
            } else if (compressed_.count(n)) {
                put(2, compressed_[n].first, static_cast<uint16_t>(compressed_[n].second));
            } else {
                put(0, 0, 0);
            }
        }
        out_ += std::to_string(number) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) + " /W " + w +
                " /Length " + std::to_string(rows.size()) + " " + trailerEntries + " >>\nstream\n" + rows +
                "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
        // The table has been appended to the builder's own text, so all objects must be added
        // before this call.
        return out_;
    }

private:
    std::string out_ = "%PDF-1.5\n";
    // Object number to the byte offset of its header in out_.
    std::map<uint32_t, uint32_t> offsets_;
    // Object number to the number of the object stream holding it and its index there.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> compressed_;
};

// Returns -1 for whatever is not a direct integer, a missing object included; expected values must
// therefore differ from -1.
int32_t IntegerOf(Document& doc, uint32_t number) {
    Resolved r(doc, number);
    return IsDirect(r.get(), kInteger) ? PayloadOf(r.get()) : -1;
}

// The page tree's root is always object 2 here, so each file has to define it there or do without
// pages.
std::string CatalogAndPages() { return "<< /Type /Catalog /Pages 2 0 R >>"; }

}  // namespace

TEST(XrefStream, ObjectsInFileAndInObjectStreams) {
    XrefStreamFile f;
    f.Object(1, CatalogAndPages());
    // The page tree itself is inside the stream, so even opening the document depends on decoding
    // it.
    f.ObjectStream(5, {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"},
                       {4, "42"}});
    MemoryPdf pdf(f.Finish(6, "/Root 1 0 R"));
    ASSERT_TRUE(pdf.codecLoaded());
    ASSERT_EQ(pdf.result(), 0);
    EXPECT_EQ(IntegerOf(pdf.file(), 4), 42);
    Resolved page(pdf.file(), 3);
    ASSERT_TRUE(IsDirect(page.get(), kDictionary));
    EXPECT_EQ(ArrayCount(pdf.file(), DictGet(pdf.file(), page.get(), nm::MediaBox)), 4u);
    // Decoded once and kept.
    size_t kept = pdf.file().objectStreams->DecodedBytes();
    // Checked first, since an unchanged count of zero would prove nothing about the second read.
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(IntegerOf(pdf.file(), 4), 42);
    EXPECT_EQ(pdf.file().objectStreams->DecodedBytes(), kept);
}

TEST(XrefStream, ConvertsLikeTheClassicFile) {
    XrefStreamFile f;
    f.Object(1, CatalogAndPages());
    f.ObjectStream(4, {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90 >>"}});
    // Both files describe the same rotated page and differ only in how objects are stored and
    // numbered, which must leave no trace in the output.
    Conversion streams = Convert(f.Finish(5, "/Root 1 0 R"));
    Conversion classic = Convert(SimpleDocument({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90 >>"}));
    // Without this, two failed conversions with equal output would pass as alike.
    ASSERT_EQ(streams.openResult, 0);
    EXPECT_EQ(streams.output, classic.output);
}

TEST(XrefStream, DamagedStructuresResolveToNull) {
    struct Case {
        const char* name;
        std::string file;
        int32_t result;
        // The default is IntegerOf's value for no integer; a case sets it only when object 4 must
        // still be readable.
        int32_t four = -1;  // what object 4 resolves to
    };
    std::vector<Case> cases;
    {
        XrefStreamFile f;  // widths no 32-bit value fits in
        f.Object(1, CatalogAndPages());
        // No entry can be read: the table is rebuilt from the file instead.
        cases.push_back({"wide fields", f.Finish(2, "/Root 1 0 R", "[1 9 2]"), 0});
    }
    {
        XrefStreamFile f;  // N larger than the header holds, First past the data
        f.Object(1, CatalogAndPages());
        // The stream dictionary now has N and First twice, the second time far beyond its data.
        // The document must open all the same, with object 4 yielding no integer.
        f.ObjectStream(3, {{4, "42"}}, "/N 1000000 /First 99999999");
        cases.push_back({"bad N and First", f.Finish(5, "/Root 1 0 R"), 0});
    }
    {
        XrefStreamFile f;  // the object stream's Length lives inside itself
        f.Object(1, CatalogAndPages());
        std::string header = "4 0 6 3 ";
        // Length points to object 6, which is the second object in this very stream: finding the
        // length would need the stream decoded, and decoding it the length.
        f.Object(3, "<< /Type /ObjStm /N 2 /First 8 /Length 6 0 R >>\nstream\n" + header + "42\n16\n\nendstream");
        // Object lists only the stream itself, so its two members are entered here by hand.
        f.Compressed(4, 3, 0).Compressed(6, 3, 1);
        // The length cannot be had (it lies inside the stream itself): the data
        // runs to endstream, and nothing recurses.
        cases.push_back({"self length", f.Finish(5, "/Root 1 0 R"), 0, 42});
    }
    for (const Case& c : cases) {
        MemoryPdf pdf(c.file);
        EXPECT_EQ(pdf.result(), c.result) << c.name;
        EXPECT_EQ(IntegerOf(pdf.file(), 4), c.four) << c.name;
    }
}

TEST(XrefStream, EntriesBeyondTheDataAreNotRead) {
    XrefStreamLayout layout;
    // Widths 1, 2 and 1 make rows of 4 bytes.
    layout.widths[0] = 1;
    layout.widths[1] = 2;
    layout.widths[2] = 1;
    // The second subsection claims a million entries, far more than the data holds; the count of
    // rows has to come from the data.
    layout.subsections = {{10, 3}, {100, 1000000}};
    // Numbers are given out in subsection order. 1,0,9,0 is object 10 at offset 9; 2,0,7,3 is
    // object 11 at index 3 of stream 7; the zero row leaves 12 free. The last three bytes would be
    // object 100 but are one short of a row and give no entry.
    std::vector<uint8_t> data = {1, 0, 9, 0, 2, 0, 7, 3, 0, 0, 0, 0, 1, 0, 20};  // 3 rows and a partial one
    std::vector<std::pair<ObjectRef, uint32_t>> inFile;
    std::vector<CompressedEntry> compressed;
    ParseCrossReferenceData(data, layout, inFile, compressed);
    ASSERT_EQ(inFile.size(), 1u);
    EXPECT_EQ(inFile[0].first, (ObjectRef{10, 0}));
    EXPECT_EQ(inFile[0].second, 9u);
    ASSERT_EQ(compressed.size(), 1u);
    EXPECT_EQ(compressed[0].number, 11u);
    EXPECT_EQ(compressed[0].stream, 7u);
    EXPECT_EQ(compressed[0].index, 3u);
}

TEST(XrefStream, HybridFileReadsTheStreamBeforePrev) {
    // A classic section whose trailer names a stream (XRefStm) that defines
    // object 4 inside an object stream.
    XrefStreamFile streamPart;
    streamPart.Object(1, CatalogAndPages());
    streamPart.ObjectStream(3, {{4, "77"}});
    std::string withStream = streamPart.Finish(5, "/Root 1 0 R");
    // XRefStm needs the offset of the stream object's header; the last match is taken because the
    // stream comes after all other objects.
    size_t xrefObj = withStream.rfind("5 0 obj");
    // Rebuild as hybrid: keep the objects, add a classic section for 1 and 3.
    std::string body = withStream.substr(0, withStream.rfind("startxref"));
    size_t one = body.find("1 0 obj"), three = body.find("3 0 obj");
    // The classic section starts right where the kept text ends, and startxref leads there and no
    // longer to the stream.
    uint32_t xref = static_cast<uint32_t>(body.size());
    char line[64];
    // Each entry takes exactly 20 bytes, line end included, because tables are read by position.
    // "0 2" covers numbers 0 and 1, "3 1" covers number 3 alone.
    std::string table = "xref\n0 2\n0000000000 65535 f\r\n";
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", one);
    table += line;
    table += "3 1\n";
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", three);
    table += line;
    table += "trailer\n<< /Size 6 /Root 1 0 R /XRefStm " + std::to_string(xrefObj) + " >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
    MemoryPdf pdf(body + table);
    ASSERT_EQ(pdf.result(), 0);
    // The classic section has no entry for object 4, so 77 can only be reached through the stream
    // named by XRefStm.
    EXPECT_EQ(IntegerOf(pdf.file(), 4), 77);
}

TEST(XrefStream, QpdfObjectStreamsConvertAlike) {
    if (!HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
    std::string classic = SimpleDocument({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
                                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Rotate 270 >>"});
    // The second file is created empty just to have a path that qpdf can write to.
    std::string in = WriteTempFile(classic), out = WriteTempFile("");
    std::string command = "qpdf --object-streams=generate '" + in + "' '" + out + "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    // qpdf exits with 3 when it had warnings but still wrote its output.
    ASSERT_TRUE(status == 0 || WEXITSTATUS(status) == 3);
    std::ifstream file(out, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // Makes sure that object streams were really generated; otherwise the comparison would only
    // set one classic file against another.
    ASSERT_NE(bytes.str().find("/ObjStm"), std::string::npos);
    Conversion a = Convert(classic), b = Convert(bytes.str());
    ASSERT_EQ(b.openResult, 0);
    EXPECT_EQ(b.pageCount, 2u);
    EXPECT_EQ(a.output, b.output);
    std::remove(in.c_str());
    std::remove(out.c_str());
}
