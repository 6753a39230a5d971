/*
 * Exercises the operand stack and the two builders that turn everything above the topmost mark
 * into an array or a dictionary. A builder replaces the mark and its entries with one object and
 * also hands that object out, so stack and caller then hold the same handle. The stack holds plain
 * values and frees nothing, so the tests follow blocks through the document's pool.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pdf/OperandStack.h"
#include "pdf/Limits.h"
#include "support/TestDocument.h"

namespace velpra {
namespace {

using test::TestDocument;

TEST(OperandStackTest, EmptyStackGivesNull) {
    OperandStack stack;
    EXPECT_EQ(stack.Count(), 0u);
    EXPECT_EQ(TypeOf(stack.Pop()), kNull);
    EXPECT_EQ(TypeOf(stack.Peek()), kNull);
    EXPECT_EQ(TypeOf(stack.Get(0)), kNull);
    // Dropping more than there is stops at empty; the unsigned count does not wrap below 0.
    stack.Drop(5);
    EXPECT_EQ(stack.Count(), 0u);
    uint32_t mark = 0;
    EXPECT_FALSE(stack.FindTopMark(&mark));
}

TEST(OperandStackTest, OrderGrowthAndMarks) {
    OperandStack stack;
    constexpr int32_t kCount = 1000;  // well past the initial room
    for (int32_t i = 0; i < kCount; ++i) {
        // Marks land at 0, 100 and so on up to 900, ten in all; the other entries hold their own
        // index.
        stack.Push(i % 100 == 0 ? MakeMark() : MakeInteger(i));
    }
    EXPECT_EQ(stack.Count(), static_cast<uint32_t>(kCount));
    EXPECT_EQ(stack.MarkCount(), 10u);
    EXPECT_EQ(PayloadOf(stack.Get(1)), 1);
    EXPECT_EQ(TypeOf(stack.Get(kCount)), kNull);
    EXPECT_EQ(PayloadOf(stack.Peek()), kCount - 1);
    uint32_t mark = 0;
    ASSERT_TRUE(stack.FindTopMark(&mark));
    EXPECT_EQ(mark, 900u);
    stack.Drop(kCount - 900);  // the mark at 900 goes too
    EXPECT_EQ(stack.MarkCount(), 9u);
    EXPECT_EQ(PayloadOf(stack.Pop()), 899);
    stack.Clear();
    EXPECT_EQ(stack.Count(), 0u);
    EXPECT_EQ(stack.MarkCount(), 0u);
}

TEST(OperandStackTest, BuildArrayKeepsSourceOrder) {
    TestDocument doc;
    OperandStack stack;
    stack.Push(MakeInteger(7));
    EXPECT_FALSE(BuildArrayOnStack(doc, stack));  // no mark: nothing changes
    EXPECT_EQ(stack.Count(), 1u);
    stack.Push(MakeMark());
    stack.Push(MakeInteger(1));
    stack.Push(MakeInteger(2));
    PdfObject built;
    ASSERT_TRUE(BuildArrayOnStack(doc, stack, &built));
    // The 7 below the mark is untouched, so the stack is now 7 and the array.
    EXPECT_EQ(stack.Count(), 2u);
    EXPECT_EQ(stack.MarkCount(), 0u);
    EXPECT_TRUE(SameObject(stack.Peek(), built));
    ASSERT_EQ(ArrayCount(doc, built), 2u);
    EXPECT_EQ(PayloadOf(ArrayAt(doc, built, 0)), 1);
    EXPECT_EQ(PayloadOf(ArrayAt(doc, built, 1)), 2);
}

TEST(OperandStackTest, BuildDictionaryPairs) {
    TestDocument doc;
    OperandStack stack;
    EXPECT_FALSE(BuildDictionaryOnStack(doc, stack));
    // << /A 1 /B >>: the last key has no value and is not stored.
    stack.Push(MakeMark());
    stack.Push(MakeName(nm::K));
    stack.Push(MakeInteger(1));
    stack.Push(MakeName(nm::B));
    PdfObject dict;
    ASSERT_TRUE(BuildDictionaryOnStack(doc, stack, &dict));
    EXPECT_EQ(stack.Count(), 1u);
    // Slots are counted in whole pairs: three entries above the mark make one.
    EXPECT_EQ(DictCount(doc, dict), 1u);
    EXPECT_EQ(PayloadOf(DictGet(doc, dict, nm::K)), 1);
    EXPECT_FALSE(DictHas(doc, dict, nm::B));

    // A repeated key keeps its first slot with the later value; a key that
    // is not a name is not stored, nor is its value.
    const uint8_t text[] = "s";
    // Clearing forgets the first dictionary without freeing it, which accounts for the block still
    // live at the end.
    stack.Clear();
    stack.Push(MakeMark());
    stack.Push(MakeName(nm::K));
    // Take gives up ownership; otherwise the string would be freed at the end of this statement
    // while its handle is on the stack.
    stack.Push(MakeString(doc, text, 1, 0).Take());
    stack.Push(MakeInteger(3));
    stack.Push(MakeInteger(4));
    stack.Push(MakeName(nm::K));
    stack.Push(MakeInteger(2));
    ASSERT_TRUE(BuildDictionaryOnStack(doc, stack, &dict));
    // The pairs are K with the string, 3 with 4, and K with 2. All three count as slots but only
    // slot 0 is filled, and the builder frees the string that the 2 displaces.
    EXPECT_EQ(DictCount(doc, dict), 3u);
    EXPECT_EQ(DictEntryAt(doc, dict, 0).key, nm::K);
    EXPECT_EQ(PayloadOf(DictGet(doc, dict, nm::K)), 2);
    EXPECT_EQ(DictEntryAt(doc, dict, 1).key, 0u);
    EXPECT_EQ(DictEntryAt(doc, dict, 2).key, 0u);
    Release(doc, dict);  // a stack does not release what it holds
    EXPECT_EQ(doc.Pool().LiveBlocks(), 1u);  // only the first dictionary
}

TEST(OperandStackTest, LargeDictionaryWithRepeatedKeys) {
    TestDocument doc;
    OperandStack stack;
    stack.Push(MakeMark());
    constexpr uint32_t kPairs = 1000;
    for (uint32_t i = 0; i < kPairs; ++i) {
        // Starting at 1 keeps clear of 0, the key of an empty slot.
        stack.Push(MakeName(1 + i % 100));  // every key ten times
        stack.Push(MakeInteger(static_cast<int32_t>(i)));
    }
    PdfObject dict;
    ASSERT_TRUE(BuildDictionaryOnStack(doc, stack, &dict));
    EXPECT_EQ(DictCount(doc, dict), kPairs);
    for (uint32_t k = 0; k < 100; ++k) {
        EXPECT_EQ(DictEntryAt(doc, dict, k).key, 1 + k);
        // The last value for key 1 + k comes from the tenth round, where i is 900 + k, so key 1
        // ends with 900.
        EXPECT_EQ(PayloadOf(DictGet(doc, dict, 1 + k)), static_cast<int32_t>(900 + k));
    }
    EXPECT_EQ(DictEntryAt(doc, dict, 100).key, 0u);
}

TEST(OperandStackTest, OversizedContainersBecomeNullAndReleaseTheirEntries) {
    TestDocument doc;
    OperandStack stack;
    const uint8_t text[] = "x";
    stack.Push(MakeMark());
    for (uint32_t i = 0; i <= kMaxContainerSlots; ++i) {
        stack.Push(MakeString(doc, text, 1, 0).Take());
    }
    // Starts as an integer, so a null afterwards must come from the builder, which still reports
    // success.
    PdfObject built = MakeInteger(1);
    ASSERT_TRUE(BuildArrayOnStack(doc, stack, &built));
    EXPECT_EQ(TypeOf(built), kNull);
    EXPECT_EQ(stack.Count(), 1u);
    EXPECT_EQ(doc.Pool().LiveBlocks(), 0u);

    stack.Clear();
    stack.Push(MakeMark());
    // The limit applies to pairs, not to distinct keys: one key repeated too often is refused as
    // well.
    for (uint32_t i = 0; i <= kMaxContainerSlots; ++i) {
        stack.Push(MakeName(nm::K));
        stack.Push(MakeString(doc, text, 1, 0).Take());
    }
    ASSERT_TRUE(BuildDictionaryOnStack(doc, stack, &built));
    EXPECT_EQ(TypeOf(built), kNull);
    EXPECT_EQ(doc.Pool().LiveBlocks(), 0u);
}

}  // namespace
}  // namespace velpra
