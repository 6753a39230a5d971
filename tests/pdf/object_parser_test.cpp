/*
 * Checks that object text turns into the right object, and that parsing leaves no operand on the
 * stack and no block without an owner. Tests parse a buffer through the fixture's Parse, or bytes
 * installed as the document's file through ParseAt, and read the result with the document's
 * accessors. The parses of one test share doc_, so a count of live blocks includes each result
 * still held; results are reset or kept as temporaries where that would disturb the count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pdf/Limits.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectParser.h"
#include "pdf/OperandStack.h"
#include "support/TestDocument.h"

namespace velpra {
namespace {

using test::TestDocument;

class ObjectParserTest : public ::testing::Test {
protected:
    // Text passed as a temporary is gone after the calling statement, while the tests go on
    // reading strings from the result, so the object must hold copies and not point into the
    // buffer.
    OwnedObject Parse(const std::string& text, uint32_t offset = 0, ParseContext context = {}) {
        return ParseObjectInBuffer(doc_, reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<uint32_t>(text.size()), offset, stack_, context);
    }
    std::string TextOf(PdfObject string) {
        auto bytes = StringData(doc_, string);
        return std::string(bytes.begin(), bytes.end());
    }
    NameId Name(const char* text) { return LookupOrAddName(doc_, text); }
    size_t LiveBlocks() { return doc_.Pool().LiveBlocks(); }
    // Accessors on the test's document.
    uint32_t Count(PdfObject dictionary) { return DictCount(doc_, dictionary); }
    PdfObject Get(PdfObject dictionary, NameId key) { return DictGet(doc_, dictionary, key); }
    PdfObject At(PdfObject array, uint32_t index) { return ArrayAt(doc_, array, index); }
    uint32_t Elements(PdfObject array) { return ArrayCount(doc_, array); }
    uint32_t DataOffset(PdfObject stream) { return StreamDataOffset(doc_, stream); }
    uint32_t DataLength(PdfObject stream) { return StreamDataLength(doc_, stream); }
    // Lets a call wrap Parse directly: the temporary owner lives to the end of the statement, so
    // its blocks are still there while the length is read.
    uint32_t DataLength(const OwnedObject& stream) { return StreamDataLength(doc_, stream.Get()); }

    TestDocument doc_;
    OperandStack stack_;
};

TEST_F(ObjectParserTest, IndirectObjects) {
    OwnedObject page = Parse("12 0 obj << /Type /Page /Parent 3 0 R >> endobj");
    ASSERT_TRUE(page.Is(kDictionary));
    EXPECT_EQ(Count(page.Get()), 2u);
    EXPECT_EQ(PayloadOf(Get(page.Get(), nm::Type)), static_cast<int32_t>(nm::Page));
    PdfObject parent = Get(page.Get(), nm::Parent);
    EXPECT_TRUE(IsReference(parent));
    EXPECT_EQ(RefKey(parent), (ObjectRef{3, 0}));

    OwnedObject number = Parse("7 0 obj 42 endobj");
    EXPECT_TRUE(number.Is(kInteger));
    EXPECT_EQ(PayloadOf(number.Get()), 42);

    OwnedObject string = Parse("7 0 obj (a\\)b) endobj");
    EXPECT_EQ(StringKind(doc_, string.Get()), kLiteralString);
    // The escaped parenthesis does not close the string, and the backslash stays in the stored
    // bytes.
    EXPECT_EQ(TextOf(string.Get()), "a\\)b");

    OwnedObject array = Parse("1 0 obj [1 2 [3]] endobj");
    ASSERT_EQ(Elements(array.Get()), 3u);
    EXPECT_EQ(PayloadOf(At(array.Get(), 1)), 2);
    PdfObject nested = At(array.Get(), 2);
    ASSERT_EQ(Elements(nested), 1u);
    EXPECT_EQ(PayloadOf(At(nested, 0)), 3);

    OwnedObject values = Parse("1 0 obj [true false null /N 5 1 R] endobj");
    // Seven tokens give five elements, because R takes the 5 and the 1 before it and leaves one
    // reference.
    ASSERT_EQ(Elements(values.Get()), 5u);
    EXPECT_TRUE(IsDirect(At(values.Get(), 0), kBoolean));
    EXPECT_EQ(PayloadOf(At(values.Get(), 0)), 1);
    EXPECT_EQ(PayloadOf(At(values.Get(), 1)), 0);
    EXPECT_EQ(TypeOf(At(values.Get(), 2)), kNull);
    EXPECT_EQ(RefKey(At(values.Get(), 4)), (ObjectRef{5, 1}));
    EXPECT_EQ(stack_.Count(), 0u);
}

TEST_F(ObjectParserTest, TrailerAndDictionaryShapes) {
    std::string file = "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n123\n%%EOF";
    // 7 is the length of the word trailer, so parsing starts at the line end before <<. The 123
    // behind startxref does not replace the dictionary as the result.
    OwnedObject trailer = Parse(file, 7);
    ASSERT_TRUE(trailer.Is(kDictionary));
    EXPECT_EQ(PayloadOf(Get(trailer.Get(), nm::Size)), 5);

    // Keys A and B, a value only for A.
    OwnedObject odd = Parse("1 0 obj << /A 1 /B >> endobj");
    EXPECT_EQ(Count(odd.Get()), 1u);
    EXPECT_EQ(PayloadOf(Get(odd.Get(), Name("A"))), 1);

    // A repeated key holds the later value; both slots are counted.
    OwnedObject twice = Parse("<< /A 1 /A 2 >>");
    EXPECT_EQ(Count(twice.Get()), 2u);
    EXPECT_EQ(PayloadOf(Get(twice.Get(), Name("A"))), 2);
}

TEST_F(ObjectParserTest, StreamDataStartsAfterTheKeywordsEndOfLine) {
    struct Case {
        std::string eol;
        uint32_t skipped;
        uint32_t length;
    };
    // A second line end belongs to the data: the Length then stops short of
    // the keyword, and the data runs to it.
    for (const Case& c : {Case{"\r\n", 2, 5}, Case{"\n", 1, 5}, Case{"\r", 1, 5}, Case{"", 0, 5},
                          Case{"\n\n", 1, 6}}) {
        const std::string head = "4 0 obj << /Length 5 >> stream";
        std::string text = head + c.eol + "ABCDE\nendstream endobj";
        OwnedObject stream = Parse(text);
        ASSERT_TRUE(stream.Is(kStream)) << c.skipped;
        EXPECT_EQ(DataOffset(stream.Get()), head.size() + c.skipped);
        // With two line ends only the first is skipped. Length 5 would cover the second one and
        // ABCD and stop before E; running on to the keyword, less the line end in front of it,
        // gives 6.
        EXPECT_EQ(DataLength(stream.Get()), c.length);
        EXPECT_EQ(PayloadOf(Get(StreamDict(doc_, stream.Get()), nm::Length)), 5);
    }
    // Data run together with the keyword, even beyond a keyword's length.
    const std::string head = "<< /Length 300 >> stream";
    OwnedObject joined = Parse(head + "x\x9c" + std::string(300, 'q'));
    // Nothing is skipped, so x is the first data byte. There is no endstream among the 302 bytes
    // that follow, so the 300 stands.
    EXPECT_EQ(DataOffset(joined.Get()), head.size());
    EXPECT_EQ(DataLength(joined.Get()), 300u);
    EXPECT_EQ(doc_.Errors().code, 0);
    // Offsets count from the buffer's file offset and the start offset.
    ParseContext context;
    context.baseOffset = 1000;
    OwnedObject moved = Parse("xx<< >> stream\nA", 2, context);
    // Index 15 is the A: two x, five characters of << >>, a space, six of stream and the line end.
    // It counts from the start of the buffer, so the start offset 2 is not added again.
    EXPECT_EQ(DataOffset(moved.Get()), 1000u + 15u);
    EXPECT_EQ(DataLength(moved.Get()), 0u);  // no Length
}

// None of these buffers has an endstream to run to, so the Length shows through as read: 120
// stands although no data follows the line end.
TEST_F(ObjectParserTest, LengthsThatAreNotIntegersCountAsZero) {
    // 120.0 is read as the integer 120; a fraction makes it a real.
    EXPECT_EQ(DataLength(Parse("<< /Length 120.0 >> stream\n")), 120u);
    EXPECT_EQ(DataLength(Parse("<< /Length 120.5 >> stream\n")), 0u);
    EXPECT_EQ(DataLength(Parse("<< /Length -5 >> stream\n")), 0u);
    EXPECT_EQ(DataLength(Parse("<< /Length (9) >> stream\n")), 0u);
    // An indirect Length without an open file resolves to nothing.
    EXPECT_EQ(DataLength(Parse("<< /Length 9 0 R >> stream\n")), 0u);
}

// A Length is kept when only white space lies between the end it gives and endstream. Otherwise
// the data runs to the keyword, without the line end in front of it: ABC\r\n counts 3, not 5. With
// no keyword the Length stands, or 0 if there is none.
TEST_F(ObjectParserTest, UnusableLengthsRunToEndstream) {
    struct Case {
        const char* text;
        uint32_t length;
    } cases[] = {
        {"<< >> stream\nABCDE\nendstream endobj", 5},                // no Length
        {"<< /Length (x) >> stream\r\nABC\r\nendstream", 3},          // not a number
        {"<< /Length 999 >> stream\nAB\nendstream", 2},                // past the data
        {"<< /Length 4 >> stream\nABCD\nendstream", 4},                // a usable one stands
        {"<< /Length 4 >> stream\r\nABCD \r\n endstream", 4},         // white space before the keyword
        {"<< /Length 2 >> stream\nABCD\nendstream", 4},                // one short of the keyword
        {"<< /Length 2 >> stream\nABCD", 2},                          // no keyword to run to
        {"<< >> stream\nno keyword", 0},                              // nothing to find
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataLength(Parse(c.text)), c.length) << c.text;
    }
}

// A stream where none is allowed makes the whole result null; the dictionary before the keyword is
// neither returned in its place nor left behind as a block.
TEST_F(ObjectParserTest, StreamsOnlyWhereAllowed) {
    ParseContext context;
    context.allowStreams = false;
    EXPECT_EQ(Parse("<< /Length 1 >> stream\nA", 0, context).Type(), kNull);
    EXPECT_EQ(LiveBlocks(), 0u);
}

// The result is the last value read, and unmatched pieces are passed over without an error. R with
// too few operands, or with a non-integer among them, leaves them in place, so /N 0 R ends with 0.
// R with two integers out of range, as in -1 0 R, replaces them with null.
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
        OwnedObject object = Parse(c.text);
        EXPECT_EQ(object.Type(), c.type) << c.text;
        // A reference keeps its generation where other objects keep their type, so the comparison
        // of types alone could be met by a reference.
        EXPECT_FALSE(IsReference(object.Get())) << c.text;
        EXPECT_EQ(PayloadOf(object.Get()), c.payload) << c.text;
        EXPECT_EQ(stack_.Count(), 0u);
    }
    EXPECT_EQ(doc_.Errors().code, 0);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(ObjectParserTest, LeftoversAreReleased) {
    // The string a, the array and the b inside it are three blocks that the parser has to free
    // itself; only c is handed out.
    OwnedObject last = Parse("1 0 obj (a) [(b)] (c) endobj");
    EXPECT_EQ(TextOf(last.Get()), "c");
    EXPECT_EQ(LiveBlocks(), 1u);
    last.Reset();
    OwnedObject open = Parse("<< /K [(x) (y)]");  // the data ends inside the dictionary
    EXPECT_EQ(Elements(open.Get()), 2u);
    // The array is the last complete value and is returned without the open dictionary: one block
    // for it and two for its strings.
    EXPECT_EQ(LiveBlocks(), 3u);
    open.Reset();
    EXPECT_EQ(LiveBlocks(), 0u);
}

// As many levels as the limit allows parse in full; far more give null for the whole object, not a
// tree cut off at the limit.
TEST_F(ObjectParserTest, NestingIsBounded) {
    const uint32_t nesting = doc_.limits.nesting;
    std::string fits = std::string(nesting, '[') + std::string(nesting, ']');
    OwnedObject deep = Parse(fits);
    uint32_t depth = 0;
    // Follows element 0 inward. The innermost array is empty, so the read gives null and ends the
    // loop; depth counts arrays.
    for (PdfObject at = deep.Get(); IsDirect(at, kArray); at = At(at, 0)) {
        ++depth;
    }
    EXPECT_EQ(depth, nesting);
    deep.Reset();

    constexpr uint32_t kLevels = 100000;
    std::string tooDeep = "1 0 obj " + std::string(kLevels, '[') + std::string(kLevels, ']') + " endobj";
    EXPECT_EQ(Parse(tooDeep).Type(), kNull);
    std::string mixed;
    // Each pass opens two containers, a dictionary and an array in it, so half the passes reach
    // kLevels.
    for (uint32_t i = 0; i < kLevels / 2; ++i) {
        mixed += "<</A[";
    }
    EXPECT_EQ(Parse(mixed).Type(), kNull);
    EXPECT_EQ(LiveBlocks(), 0u);
    EXPECT_EQ(stack_.Count(), 0u);
}

// The loop runs once more than kMaxContainerSlots, so the array is a single element over the
// limit. Its strings must be freed along with it.
TEST_F(ObjectParserTest, OversizedArrayIsNull) {
    std::string text = "[";
    for (uint32_t i = 0; i <= kMaxContainerSlots; ++i) {
        text += "(s) ";
    }
    text += "] endobj";
    EXPECT_EQ(Parse(text).Type(), kNull);
    EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(ObjectParserTest, ScanErrorRecordsAndReturnsTheLastValue) {
    OwnedObject object = Parse("1 0 obj << /K [1 2] ) endobj");
    // When the lone ) stops the scan, the array is complete and the dictionary around it still
    // open, so the array is the result.
    EXPECT_EQ(Elements(object.Get()), 2u);
    EXPECT_EQ(doc_.Errors().code, kErrScan);
    EXPECT_EQ(stack_.Count(), 0u);
}

// Through the document's file: its view, operand stack and cross-reference
// table.
class ParseObjectAtTest : public ObjectParserTest {
protected:
    // The bytes are copied into bytes_ before their address is taken, so a temporary argument may
    // go while the document still reads the buffer. size is the highest object number in the text.
    void Open(const std::string& bytes, uint32_t size) {
        bytes_ = bytes;
        doc_.UseBuffer(reinterpret_cast<const uint8_t*>(bytes_.data()), static_cast<uint32_t>(bytes_.size()));
        doc_.xref.Reset(size, size);
    }
    // Needs Open first, which sets bytes_ and resets the table. The first match counts, so the
    // marker includes obj: 2 0 alone would find the reference 2 0 R in an earlier dictionary.
    void Define(uint32_t number, const std::string& marker) {
        doc_.xref.Add(ObjectRef{number, 0}, static_cast<uint32_t>(bytes_.find(marker)));
    }
    OwnedObject ParseAt(uint32_t offset) { return ParseObjectAt(doc_, offset); }

    std::string bytes_;
};

TEST_F(ParseObjectAtTest, IndirectLengthIsResolved) {
    Open("1 0 obj << /Length 2 0 R >> stream\r\n" + std::string(120, 'x') +
             "\nendstream endobj\n2 0 obj 120 endobj\n",
         2);
    Define(1, "1 0 obj");
    Define(2, "2 0 obj");
    OwnedObject stream = ParseAt(0);
    ASSERT_TRUE(stream.Is(kStream));
    // 28 characters through the space after >>, six of stream and two for the line end make 36.
    EXPECT_EQ(DataOffset(stream.Get()), 36u);
    EXPECT_EQ(DataLength(stream.Get()), 120u);
    stream.Reset();
    EXPECT_EQ(ParseAt(static_cast<uint32_t>(bytes_.size())).Type(), kNull);
    EXPECT_EQ(LiveBlocks(), 0u);
}

// All three streams are empty, so 0 is right however the length is found; what matters is that a
// Length leading back to the stream being parsed lets the call return.
TEST_F(ParseObjectAtTest, SelfReferentialLengthEnds) {
    // Each stream's Length is the other stream: resolution stops at the bound.
    Open("1 0 obj << /Length 2 0 R >> stream\nendstream endobj\n"
         "2 0 obj << /Length 1 0 R >> stream\nendstream endobj\n"
         "3 0 obj << /Length 3 0 R >> stream\nendstream endobj\n",
         3);
    Define(1, "1 0 obj");
    Define(2, "2 0 obj");
    Define(3, "3 0 obj");
    EXPECT_EQ(DataLength(ParseAt(0)), 0u);
    EXPECT_EQ(DataLength(ParseAt(static_cast<uint32_t>(bytes_.find("3 0 obj")))), 0u);
}

TEST_F(ParseObjectAtTest, ScanErrorExcerptIsTheTextAtTheFailure) {
    Open("1 0 obj [1 >bad] endobj", 1);
    (void)ParseAt(0);
    const ErrorInfo& info = doc_.Errors();
    EXPECT_EQ(info.code, kErrScan);
    // The offset recorded is the one parsing started from, while the offending > stands at index
    // 11. The excerpt below begins just behind that >.
    EXPECT_EQ(info.fileOffset, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.excerpt), info.excerptLength),
              "bad] endobj");
}

TEST_F(ParseObjectAtTest, ScanErrorExcerptHoldsAtMost32Bytes) {
    Open("1 0 obj ) " + std::string(40, 'z'), 1);
    (void)ParseAt(0);
    // A space and forty z follow the ), 41 bytes in all, so the excerpt is cut at its capacity.
    EXPECT_EQ(doc_.Errors().excerptLength, ErrorInfo::kExcerptCapacity);
    EXPECT_EQ(doc_.Errors().excerpt[0], ' ');
}

}  // namespace
}  // namespace velpra
