#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/ErrorInfo.h"
#include "api/FileJob.h"
#include "pdf/OperandStack.h"
#include "pdf/Limits.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectParser.h"
#include "support/TestSession.h"

namespace velpra {
namespace {

using test::TestSession;

class ObjectParserTest : public ::testing::Test {
protected:
    PdfObject Parse(const std::string& text, uint32_t offset = 0, ParseContext context = {}) {
        return ParseObjectInBuffer(reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<uint32_t>(text.size()), offset, stack_, context);
    }
    static std::string TextOf(PdfObject string) {
        auto bytes = StringData(string);
        return std::string(bytes.begin(), bytes.end());
    }
    static NameId Name(const char* text) { return LookupOrAddName(text); }
    size_t LiveBlocks() { return session_->objectPool.LiveBlocks(); }

    TestSession session_;
    OperandStack stack_;
};

TEST_F(ObjectParserTest, IndirectObjects) {
    PdfObject page = Parse("12 0 obj << /Type /Page /Parent 3 0 R >> endobj");
    ASSERT_TRUE(IsDirect(page, kDictionary));
    EXPECT_EQ(DictCount(page), 2u);
    EXPECT_EQ(PayloadOf(DictGet(page, nm::Type)), static_cast<int32_t>(nm::Page));
    PdfObject parent = DictGet(page, nm::Parent);
    EXPECT_TRUE(IsReference(parent));
    EXPECT_EQ(RefKey(parent), (ObjectRef{3, 0}));

    PdfObject number = Parse("7 0 obj 42 endobj");
    EXPECT_TRUE(IsDirect(number, kInteger));
    EXPECT_EQ(PayloadOf(number), 42);

    PdfObject string = Parse("7 0 obj (a\\)b) endobj");
    EXPECT_EQ(StringKind(string), kLiteralString);
    EXPECT_EQ(TextOf(string), "a\\)b");

    PdfObject array = Parse("1 0 obj [1 2 [3]] endobj");
    ASSERT_EQ(ArrayCount(array), 3u);
    EXPECT_EQ(PayloadOf(ArrayAt(array, 1)), 2);
    PdfObject nested = ArrayAt(array, 2);
    ASSERT_EQ(ArrayCount(nested), 1u);
    EXPECT_EQ(PayloadOf(ArrayAt(nested, 0)), 3);

    PdfObject values = Parse("1 0 obj [true false null /N 5 1 R] endobj");
    ASSERT_EQ(ArrayCount(values), 5u);
    EXPECT_TRUE(IsDirect(ArrayAt(values, 0), kBoolean));
    EXPECT_EQ(PayloadOf(ArrayAt(values, 0)), 1);
    EXPECT_EQ(PayloadOf(ArrayAt(values, 1)), 0);
    EXPECT_EQ(TypeOf(ArrayAt(values, 2)), kNull);
    EXPECT_EQ(RefKey(ArrayAt(values, 4)), (ObjectRef{5, 1}));
    EXPECT_EQ(stack_.Count(), 0u);
}

TEST_F(ObjectParserTest, TrailerAndDictionaryShapes) {
    std::string file = "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n123\n%%EOF";
    PdfObject trailer = Parse(file, 7);
    ASSERT_TRUE(IsDirect(trailer, kDictionary));
    EXPECT_EQ(PayloadOf(DictGet(trailer, nm::Size)), 5);

    // Keys A and B, a value only for A.
    PdfObject odd = Parse("1 0 obj << /A 1 /B >> endobj");
    EXPECT_EQ(DictCount(odd), 1u);
    EXPECT_EQ(PayloadOf(DictGet(odd, Name("A"))), 1);

    // A repeated key holds the later value; both slots are counted.
    PdfObject twice = Parse("<< /A 1 /A 2 >>");
    EXPECT_EQ(DictCount(twice), 2u);
    EXPECT_EQ(PayloadOf(DictGet(twice, Name("A"))), 2);
}

TEST_F(ObjectParserTest, StreamDataStartsAfterTheKeywordsEndOfLine) {
    struct Case {
        std::string eol;
        uint32_t skipped;
    };
    for (const Case& c : {Case{"\r\n", 2}, Case{"\n", 1}, Case{"\r", 1}, Case{"", 0},
                          Case{"\n\n", 1}}) {
        const std::string head = "4 0 obj << /Length 5 >> stream";
        std::string text = head + c.eol + "ABCDE\nendstream endobj";
        PdfObject stream = Parse(text);
        ASSERT_TRUE(IsDirect(stream, kStream)) << c.skipped;
        EXPECT_EQ(StreamDataOffset(stream), head.size() + c.skipped);
        EXPECT_EQ(StreamDataLength(stream), 5u);
        EXPECT_EQ(PayloadOf(DictGet(StreamDict(stream), nm::Length)), 5);
    }
    // Data run together with the keyword, even beyond a keyword's length.
    const std::string head = "<< /Length 300 >> stream";
    PdfObject joined = Parse(head + "x\x9c" + std::string(300, 'q'));
    EXPECT_EQ(StreamDataOffset(joined), head.size());
    EXPECT_EQ(StreamDataLength(joined), 300u);
    EXPECT_EQ(session_->errorInfo.code, 0);
    // Offsets count from the buffer's file offset and the start offset.
    ParseContext context;
    context.baseOffset = 1000;
    PdfObject moved = Parse("xx<< >> stream\nA", 2, context);
    EXPECT_EQ(StreamDataOffset(moved), 1000u + 15u);
    EXPECT_EQ(StreamDataLength(moved), 0u);  // no Length
}

TEST_F(ObjectParserTest, LengthsThatAreNotIntegersCountAsZero) {
    // 120.0 is read as the integer 120; a fraction makes it a real.
    EXPECT_EQ(StreamDataLength(Parse("<< /Length 120.0 >> stream\n")), 120u);
    EXPECT_EQ(StreamDataLength(Parse("<< /Length 120.5 >> stream\n")), 0u);
    EXPECT_EQ(StreamDataLength(Parse("<< /Length -5 >> stream\n")), 0u);
    EXPECT_EQ(StreamDataLength(Parse("<< /Length (9) >> stream\n")), 0u);
    // An indirect Length without an open file resolves to nothing.
    EXPECT_EQ(StreamDataLength(Parse("<< /Length 9 0 R >> stream\n")), 0u);
}

TEST_F(ObjectParserTest, UnusableLengthsRunToEndstream) {
    struct Case {
        const char* text;
        uint32_t length;
    } cases[] = {
        {"<< >> stream\nABCDE\nendstream endobj", 5},                // no Length
        {"<< /Length (x) >> stream\r\nABC\r\nendstream", 3},          // not a number
        {"<< /Length 999 >> stream\nAB\nendstream", 2},                // past the data
        {"<< /Length 2 >> stream\nABCD\nendstream", 2},                // a usable one stands
        {"<< >> stream\nno keyword", 0},                              // nothing to find
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StreamDataLength(Parse(c.text)), c.length) << c.text;
    }
}

TEST_F(ObjectParserTest, StreamsOnlyWhereAllowed) {
    ParseContext context;
    context.allowStreams = false;
    EXPECT_EQ(TypeOf(Parse("<< /Length 1 >> stream\nA", 0, context)), kNull);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(ObjectParserTest, MalformedStructures) {
    struct Case {
        std::string text;
        uint16_t type;
        int32_t payload;
    };
    const Case cases[] = {
        {"", kNull, 0},
        {"1 0 obj 5 ] endobj", kInteger, 5},       // ] without a mark is ignored
        {"1 0 obj 5 >> endobj", kInteger, 5},      // so is >>
        {"] >> ]", kKeyword, OperatorCode("]")},   // nothing else read: the last token
        {"1 0 obj R endobj", kNull, 0},            // R without operands
        {"1 0 obj 0 R endobj", kInteger, 0},       // R with one operand
        {"1 0 obj /N 0 R endobj", kInteger, 0},    // R on a non-integer
        {"1 0 obj -1 0 R endobj", kNull, 0},       // no such object number
        {"1 0 obj 1 70000 R endobj", kNull, 0},    // no such generation
        {"1 0 obj endobj", kNull, 0},
        {"1 0 obj 5", kInteger, 5},                // no endobj: the current value
        {"1 0 obj 5 endstream xref trailer 6 endobj", kInteger, 6},
        {"1 0 obj { 5 } endobj", kInteger, 5},
        {"1 0 obj 2 true endobj", kBoolean, 1},
    };
    for (const Case& c : cases) {
        PdfObject object = Parse(c.text);
        EXPECT_EQ(TypeOf(object), c.type) << c.text;
        EXPECT_FALSE(IsReference(object)) << c.text;
        EXPECT_EQ(PayloadOf(object), c.payload) << c.text;
        EXPECT_EQ(stack_.Count(), 0u);
    }
    EXPECT_EQ(session_->errorInfo.code, 0);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(ObjectParserTest, LeftoversAreReleased) {
    PdfObject last = Parse("1 0 obj (a) [(b)] (c) endobj");
    EXPECT_EQ(TextOf(last), "c");
    EXPECT_EQ(LiveBlocks(), 1u);
    Release(last);
    PdfObject open = Parse("<< /K [(x) (y)]");  // the data ends inside the dictionary
    EXPECT_EQ(ArrayCount(open), 2u);
    EXPECT_EQ(LiveBlocks(), 3u);
    Release(open);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(ObjectParserTest, NestingIsBounded) {
    std::string fits = std::string(kMaxNesting, '[') + std::string(kMaxNesting, ']');
    PdfObject deep = Parse(fits);
    uint32_t depth = 0;
    for (PdfObject at = deep; IsDirect(at, kArray); at = ArrayAt(at, 0)) {
        ++depth;
    }
    EXPECT_EQ(depth, kMaxNesting);
    Release(deep);

    constexpr uint32_t kLevels = 100000;
    std::string tooDeep = "1 0 obj " + std::string(kLevels, '[') + std::string(kLevels, ']') + " endobj";
    EXPECT_EQ(TypeOf(Parse(tooDeep)), kNull);
    std::string mixed;
    for (uint32_t i = 0; i < kLevels / 2; ++i) {
        mixed += "<</A[";
    }
    EXPECT_EQ(TypeOf(Parse(mixed)), kNull);
    EXPECT_EQ(LiveBlocks(), 0u);
    EXPECT_EQ(stack_.Count(), 0u);
}

TEST_F(ObjectParserTest, OversizedArrayIsNull) {
    std::string text = "[";
    for (uint32_t i = 0; i <= kMaxContainerSlots; ++i) {
        text += "(s) ";
    }
    text += "] endobj";
    EXPECT_EQ(TypeOf(Parse(text)), kNull);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(ObjectParserTest, ScanErrorRecordsAndReturnsTheLastValue) {
    PdfObject object = Parse("1 0 obj << /K [1 2] ) endobj");
    EXPECT_EQ(ArrayCount(object), 2u);
    EXPECT_EQ(session_->errorInfo.code, kErrScan);
    EXPECT_EQ(stack_.Count(), 0u);
}

// Through the open file: its view, operand stack and cross-reference table.
class ParseObjectAtTest : public ObjectParserTest {
protected:
    void Open(const std::string& bytes, uint32_t size) {
        bytes_ = bytes;
        session_->fileJob = std::make_unique<FileJob>("", nullptr);
        session_->fileJob->UseBuffer(reinterpret_cast<const uint8_t*>(bytes_.data()),
                                     static_cast<uint32_t>(bytes_.size()));
        session_->fileJob->xref.Reset(size, size);
    }
    void Define(uint32_t number, const std::string& marker) {
        session_->fileJob->xref.Add(ObjectRef{number, 0},
                                    static_cast<uint32_t>(bytes_.find(marker)));
    }
    void TearDown() override { session_->fileJob.reset(); }

    std::string bytes_;
};

TEST_F(ParseObjectAtTest, IndirectLengthIsResolved) {
    Open("1 0 obj << /Length 2 0 R >> stream\r\n" + std::string(120, 'x') +
             "\nendstream endobj\n2 0 obj 120 endobj\n",
         2);
    Define(1, "1 0 obj");
    Define(2, "2 0 obj");
    PdfObject stream = ParseObjectAt(0);
    ASSERT_TRUE(IsDirect(stream, kStream));
    EXPECT_EQ(StreamDataOffset(stream), 36u);
    EXPECT_EQ(StreamDataLength(stream), 120u);
    Release(stream);
    EXPECT_EQ(TypeOf(ParseObjectAt(static_cast<uint32_t>(bytes_.size()))), kNull);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(ParseObjectAtTest, SelfReferentialLengthEnds) {
    // Each stream's Length is the other stream: resolution stops at the bound.
    Open("1 0 obj << /Length 2 0 R >> stream\nendstream endobj\n"
         "2 0 obj << /Length 1 0 R >> stream\nendstream endobj\n"
         "3 0 obj << /Length 3 0 R >> stream\nendstream endobj\n",
         3);
    Define(1, "1 0 obj");
    Define(2, "2 0 obj");
    Define(3, "3 0 obj");
    EXPECT_EQ(StreamDataLength(ParseObjectAt(0)), 0u);
    EXPECT_EQ(StreamDataLength(ParseObjectAt(static_cast<uint32_t>(bytes_.find("3 0 obj")))), 0u);
}

TEST_F(ParseObjectAtTest, ScanErrorExcerptIsTheTextAtTheFailure) {
    Open("1 0 obj [1 >bad] endobj", 1);
    ParseObjectAt(0);
    const ErrorInfo& info = session_->errorInfo;
    EXPECT_EQ(info.code, kErrScan);
    EXPECT_EQ(info.fileOffset, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.excerpt), info.excerptLength),
              "bad] endobj");
}

TEST_F(ParseObjectAtTest, ScanErrorExcerptHoldsAtMost32Bytes) {
    Open("1 0 obj ) " + std::string(40, 'z'), 1);
    ParseObjectAt(0);
    EXPECT_EQ(session_->errorInfo.excerptLength, ErrorInfo::kExcerptCapacity);
    EXPECT_EQ(session_->errorInfo.excerpt[0], ' ');
}

}  // namespace
}  // namespace velpra
