// Values hash by what they say: equal values alike, different ones apart.
#include <gtest/gtest.h>

#include <string>

#include "pdf/ContentHash.h"
#include "pdf/ObjectParser.h"
#include "pdf/OperandStack.h"
#include "support/TestDocument.h"

namespace velpra {
namespace {

// Wraps the value as the body of object 1, parses it from memory and hashes the parsed object, so
// cases can be written in PDF syntax. Only the number outlives the call.
uint64_t HashOf(test::TestDocument& doc, const std::string& value) {
    const std::string text = "1 0 obj " + value + " endobj";
    OperandStack stack;
    OwnedObject object = ParseObjectInBuffer(doc, reinterpret_cast<const uint8_t*>(text.data()),
                                             static_cast<uint32_t>(text.size()), 0, stack, {});
    return ContentHash(doc, object.Get());
}

TEST(ContentHash, EqualValuesAlikeOthersApart) {
    test::TestDocument doc;
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // The unequal pairs share most of their content: /A 1 /B 2 against /A 2 /B 1 has the same keys
    // and integers, so the pairing must count, and [1 [2]] against [[1] 2] differs only in
    // nesting. References differ by number or by generation alone.
    const Case cases[] = {
        {"<< /Type /Font /BaseFont /Helvetica >>", "<< /BaseFont /Helvetica /Type /Font >>", true},
        {"<< /BaseFont /Helvetica >>", "<< /BaseFont /Times-Roman >>", false},
        {"<< /A 1 /B 2 >>", "<< /A 2 /B 1 >>", false},
        {"[1 2 3]", "[1 2 3]", true},
        {"[1 2 3]", "[3 2 1]", false},
        {"[1 [2]]", "[[1] 2]", false},
        {"(abc)", "(abc)", true},
        {"(abc)", "(abd)", false},
        {"<< /W 5 0 R >>", "<< /W 5 0 R >>", true},
        {"<< /W 5 0 R >>", "<< /W 6 0 R >>", false},
        {"<< /W 5 0 R >>", "<< /W 5 1 R >>", false},
        {"[]", "<< >>", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashOf(doc, c.a) == HashOf(doc, c.b), c.same) << c.a << " / " << c.b;
    }
    // Nesting beyond what is hashed ends without trouble.
    std::string deep(200, '[');
    deep += std::string(200, ']');
    // Hashing the same text twice shows that the call returns and repeats its result, not that
    // deep values are told apart.
    EXPECT_EQ(HashOf(doc, deep), HashOf(doc, deep));
}

}  // namespace
}  // namespace velpra
