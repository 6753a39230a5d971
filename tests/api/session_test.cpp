// The session frame as a host sees it: calling order, out-of-order calls,
// error recording and read-back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/ErrorInfo.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"
#include "velpra.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// The tests call the C interface in and out of order and check return codes, page counts, captured
// output and the error the session recorded. Those in the fixture end the session in TearDown, so
// one that stops at a failed assertion does not hand an open session to the next. ReadError turns
// the library's output parameters into an ErrorRead that can be compared field by field. Captured
// output belongs to the harness and is shared, so tests that look at it reset it first.
struct ErrorRead {
    int32_t code = 0;
    std::string message;
    uint32_t offset = 0;
    std::string excerpt;
};

// Copies the message and excerpt into strings, so the result does not depend on how long the
// library's pointers stay valid. A null message becomes "", since a string cannot be built from
// null. The excerpt is copied by length because it is raw file data.
ErrorRead ReadError() {
    ErrorRead e;
    const char* message = nullptr;
    const uint8_t* excerpt = nullptr;
    uint32_t length = 0;
    e.code = VELJOB_GetErrInfo(&message, &e.offset, &excerpt, &length);
    e.message = message ? message : "";
    if (excerpt) e.excerpt.assign(reinterpret_cast<const char*>(excerpt), length);
    return e;
}

class SessionTest : public ::testing::Test {
protected:
    // Harmless after a test that has no session left, as ending without one does nothing.
    void TearDown() override { VELJOB_End(); }
};

}  // namespace

TEST_F(SessionTest, CallsWithoutSessionDoNothing) {
    VELJOB_End();
    EXPECT_EQ(VELPRA_OneFileBegin("x.pdf", CaptureCallback, nullptr), -1);
    EXPECT_EQ(VELPRA_GetTotalPages(), 0u);
    // Only the open reports -1 here; the two output calls give 0, so a host cannot tell from them
    // that nothing was written.
    EXPECT_EQ(VELPRA_OutputGlobalResources(), 0);
    EXPECT_EQ(VELPRA_OutputOnePage(1), 0);
    VELPRA_OneFileEnd();
    VELJOB_End();
    // Recognisable starting values: without a session the read must leave its output parameters as
    // they were. With an error-free session it fills them in instead, as the next test shows.
    const char* message = "untouched";
    uint32_t offset = 77;
    EXPECT_EQ(VELJOB_GetErrInfo(&message, &offset, nullptr, nullptr), 0);
    EXPECT_STREQ(message, "untouched");
    EXPECT_EQ(offset, 77u);
}

TEST_F(SessionTest, SessionWithoutFileWritesNothing) {
    ResetCapture();
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    EXPECT_EQ(VELPRA_GetTotalPages(), 0u);
    EXPECT_EQ(VELPRA_OutputGlobalResources(), 0);
    EXPECT_EQ(VELPRA_OutputOnePage(1), 0);
    VELPRA_OneFileEnd();
    EXPECT_TRUE(Captured().text.empty());
    ErrorRead e = ReadError();
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.message, "");
    EXPECT_EQ(e.offset, 0u);
    EXPECT_EQ(e.excerpt, "");
}

TEST_F(SessionTest, CodecDirectoryIsPrefixedUnchanged) {
    std::string dir = CodecDirectory();
    ASSERT_EQ(dir.back(), '/');
    // No separator is added when the module's file name is appended. With "/a/b/" the file is
    // sought in that directory, with "/a/b" the name runs on from the b and the load fails.
    dir.pop_back();
    EXPECT_EQ(VELJOB_Begin(dir.c_str()), VELPRA_E_LOAD_CODEC_MODULE);
    // The failed begin still leaves its error readable, so a host can ask for the reason.
    ErrorRead e = ReadError();
    EXPECT_EQ(e.code, VELPRA_E_LOAD_CODEC_MODULE);
    EXPECT_EQ(e.message, "Fail load DLL.");
}

TEST_F(SessionTest, OpenFailuresLeaveNoFile) {
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    EXPECT_EQ(VELPRA_OneFileBegin("/nonexistent/file.pdf", CaptureCallback, nullptr), VELPRA_E_OPEN_FILE);
    EXPECT_EQ(VELPRA_GetTotalPages(), 0u);
    // This file exists and can be read but holds PostScript, so it fails on its content rather
    // than on opening.
    std::string path = WriteTempFile("%!PS-Adobe-3.0\n");
    EXPECT_EQ(VELPRA_OneFileBegin(path.c_str(), CaptureCallback, nullptr), VELPRA_E_ILLEGAL_PDF);
    // The first error of the session wins.
    ErrorRead e = ReadError();
    EXPECT_EQ(e.code, VELPRA_E_OPEN_FILE);
    EXPECT_EQ(e.message, "Open file error.");
    std::remove(path.c_str());
}

TEST_F(SessionTest, FirstErrorWinsAcrossFiles) {
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    std::string bad = WriteTempFile("not a pdf");
    EXPECT_EQ(VELPRA_OneFileBegin(bad.c_str(), CaptureCallback, nullptr), VELPRA_E_ILLEGAL_PDF);
    std::string doc = SimpleDocument({"<< /Type /Page /MediaBox [0 0 612 792] /Parent 2 0 R >>"});
    std::string good = WriteTempFile(doc);
    EXPECT_EQ(VELPRA_OneFileBegin(good.c_str(), CaptureCallback, nullptr), 0);
    EXPECT_EQ(VELPRA_GetTotalPages(), 1u);
    VELPRA_OneFileEnd();
    // Neither the later successful open nor its end clears the record, and reading does not
    // either: the second read still finds the message.
    EXPECT_EQ(ReadError().code, VELPRA_E_ILLEGAL_PDF);
    EXPECT_EQ(ReadError().message, "Illegal PDF file.");
    std::remove(bad.c_str());
    std::remove(good.c_str());
}

TEST_F(SessionTest, CatalogNotDictionaryRecordsRootOffsetAndExcerpt) {
    PdfBuilder b;
    // The trailer names the number 42 as the catalog, so the root is found but has the wrong type.
    b.Object(1, "42");
    b.Trailer("/Root 1 0 R");
    std::string doc = b.Build();
    std::string path = WriteTempFile(doc);
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    EXPECT_EQ(VELPRA_OneFileBegin(path.c_str(), CaptureCallback, nullptr), VELPRA_E_INVALID_TYPE);
    ErrorRead e = ReadError();
    EXPECT_EQ(e.code, VELPRA_E_INVALID_TYPE);
    EXPECT_EQ(e.message, "Invalid data type.");
    // The offset is where object 1 starts in the file, and the excerpt is the 32 bytes from there.
    EXPECT_EQ(e.offset, b.OffsetOf(1));
    EXPECT_EQ(e.excerpt, doc.substr(b.OffsetOf(1), 32));
    EXPECT_EQ(VELPRA_GetTotalPages(), 0u);
    std::remove(path.c_str());
}

TEST_F(SessionTest, SecondBeginAndSecondOpenEndThePreviousCleanly) {
    std::string doc = SimpleDocument({"<< /Type /Page /MediaBox [0 0 612 792] /Parent 2 0 R >>"});
    std::string path = WriteTempFile(doc);
    ResetCapture();
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    ASSERT_EQ(VELPRA_OneFileBegin(path.c_str(), CaptureCallback, nullptr), 0);
    // A second open completes the first document with its trailer.
    ASSERT_EQ(VELPRA_OneFileBegin(path.c_str(), CaptureCallback, nullptr), 0);
    EXPECT_NE(Captured().text.find(" restore\n%%EOF\n%!PS-Adobe-3.0"), std::string::npos);
    // A second session ends the first, its open file included.
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    EXPECT_EQ(VELPRA_GetTotalPages(), 0u);
    std::remove(path.c_str());
}

TEST(MessageNumbers, MapCodesToTable) {
    // The number is not one fixed step from the code: -4095 + 4097 gives 2 and -4094 + 4097 gives
    // 3, but -4093 + 4098 gives 5 and -4068 + 4098 gives 30. The codes just outside, -4096 and
    // -4067, and the unrelated -1 and 5 fall back to message 1.
    struct Case {
        int32_t code;
        uint32_t number;
    } cases[] = {{-4095, 2}, {-4094, 3}, {-4093, 5}, {-4068, 30}, {-1, 1}, {5, 1}, {-4096, 1}, {-4067, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(MessageNumberForCode(c.code), c.number) << c.code;
    }
}
