#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pdf/Limits.h"
#include "pdf/PdfObject.h"
#include "support/TestSession.h"

namespace velpra {
namespace {

using test::TestSession;

PdfObject Str(const char* text, uint16_t kind = kLiteralString) {
    return MakeString(reinterpret_cast<const uint8_t*>(text),
                      static_cast<uint32_t>(std::strlen(text)), kind);
}

std::string TextOf(PdfObject string) {
    auto bytes = StringData(string);
    return std::string(bytes.begin(), bytes.end());
}

TEST(PdfObjectTest, ScalarsCarryTheirPayload) {
    EXPECT_EQ(TypeOf(MakeNull()), kNull);
    EXPECT_EQ(MakeNull().payload, 0u);
    EXPECT_EQ(PayloadOf(MakeInteger(-7)), -7);
    EXPECT_EQ(TypeOf(MakeReal(2.5f)), kReal);
    EXPECT_FLOAT_EQ(RealOf(MakeReal(2.5f)), 2.5f);
    EXPECT_EQ(PayloadOf(MakeBoolean(5)), 1);
    EXPECT_EQ(PayloadOf(MakeBoolean(0)), 0);
    EXPECT_EQ(PayloadOf(MakeName(nm::Type)), 25);
    EXPECT_EQ(PayloadOf(MakeKeyword(OperatorCode("endobj"))), 0x656E646F);
    EXPECT_EQ(TypeOf(MakeMark()), kMark);

    // RealOf does not convert: it reads the bits.
    float bits;
    int32_t one = 1;
    std::memcpy(&bits, &one, sizeof(bits));
    EXPECT_EQ(std::memcmp(&bits, &one, 4), 0);
    float read = RealOf(MakeInteger(1));
    EXPECT_EQ(std::memcmp(&read, &one, 4), 0);

    EXPECT_TRUE(IsNumber(MakeInteger(3)));
    EXPECT_FLOAT_EQ(NumberOf(MakeInteger(3)), 3.0f);
    EXPECT_FLOAT_EQ(NumberOf(MakeReal(-0.5f)), -0.5f);
    EXPECT_FALSE(IsNumber(MakeReference(3, 2)));
    EXPECT_FLOAT_EQ(NumberOf(MakeName(1)), 0.0f);
}

TEST(PdfObjectTest, OperatorCodesPackSignedCharacters) {
    EXPECT_EQ(OperatorCode("q"), 113);
    EXPECT_EQ(OperatorCode("cm"), 0x636D);
    EXPECT_EQ(OperatorCode("BDC"), 0x424443);
    EXPECT_EQ(OperatorCode("true"), 0x74727565);
    EXPECT_EQ(OperatorCode("false"), OperatorCode("fals"));
    EXPECT_EQ(OperatorCode("R"), 82);
    EXPECT_EQ(OperatorCode("obj"), 0x6F626A);
    EXPECT_EQ(OperatorCode("\xE9"), -23);
}

TEST(PdfObjectTest, ReferencesAndKeys) {
    PdfObject ref = MakeReference(12, 3);
    EXPECT_TRUE(IsReference(ref));
    EXPECT_EQ(TypeOf(ref), 3);  // the generation
    EXPECT_EQ(RefKey(ref), (ObjectRef{12, 3}));
    EXPECT_EQ(PayloadOf(ref), 12);
    // Only references designate objects.
    EXPECT_EQ(RefKey(MakeInteger(12)), ObjectRef{});
    // refFlag is not compared.
    PdfObject direct;
    direct.type = 3;
    direct.payload = 12;
    EXPECT_TRUE(SameObject(ref, direct));
    EXPECT_FALSE(SameObject(ref, MakeReference(12, 4)));
}

TEST(PdfObjectTest, ContainerAccessorsRejectOtherObjects) {
    TestSession session;
    PdfObject array = MakeArray(2);
    PdfObject ref = MakeReference(array.payload, kArray);  // looks like the array but is a reference
    const std::vector<PdfObject> wrong = {MakeNull(), MakeInteger(5), ref, Str("x"), MakeMark()};
    for (PdfObject object : wrong) {
        EXPECT_EQ(TypeOf(DictGet(object, nm::Type)), kNull);
        EXPECT_FALSE(DictHas(object, nm::Type));
        EXPECT_EQ(DictCount(object), 0u);
        EXPECT_EQ(DictEntryAt(object, 0).key, 0u);
        EXPECT_EQ(ArrayCount(object), 0u);
        EXPECT_EQ(TypeOf(ArrayAt(object, 0)), kNull);
        EXPECT_EQ(TypeOf(StreamDict(object)), kNull);
        EXPECT_EQ(StreamDataOffset(object), 0u);
        EXPECT_EQ(StreamDataLength(object), 0u);
        DictSet(object, nm::Type, MakeInteger(1));
        ArraySet(object, 0, MakeInteger(1));
    }
    EXPECT_TRUE(StringData(MakeInteger(1)).empty());
    EXPECT_EQ(ArrayCount(array), 2u);
    EXPECT_EQ(TypeOf(ArrayAt(array, 0)), kNull);
}

TEST(PdfObjectTest, DictionarySlots) {
    TestSession session;
    PdfObject dict = MakeDictionary(3);
    EXPECT_EQ(DictCount(dict), 3u);
    EXPECT_EQ(TypeOf(DictGet(dict, nm::Type)), kNull);
    DictSet(dict, nm::Type, MakeName(nm::Page));
    DictSet(dict, nm::Count, MakeInteger(1));
    DictSet(dict, nm::Type, MakeName(nm::Pages));  // replaces in its slot
    EXPECT_EQ(PayloadOf(DictGet(dict, nm::Type)), static_cast<int32_t>(nm::Pages));
    EXPECT_TRUE(DictHas(dict, nm::Count));
    EXPECT_EQ(DictEntryAt(dict, 0).key, nm::Type);
    EXPECT_EQ(DictEntryAt(dict, 1).key, nm::Count);
    EXPECT_EQ(DictEntryAt(dict, 2).key, 0u);
    EXPECT_EQ(DictEntryAt(dict, 3).key, 0u);
    // A full dictionary stores nothing more; key 0 is never stored.
    DictSet(dict, nm::Kids, MakeInteger(2));
    DictSet(dict, nm::Parent, MakeInteger(3));
    EXPECT_FALSE(DictHas(dict, nm::Parent));
    DictSet(MakeDictionary(1), 0, MakeInteger(4));
    EXPECT_FALSE(DictHas(dict, 0));
}

TEST(PdfObjectTest, ArrayIndexAtCountIsNull) {
    TestSession session;
    PdfObject array = MakeArray(2);
    ArraySet(array, 1, MakeInteger(9));
    ArraySet(array, 2, MakeInteger(10));
    EXPECT_EQ(PayloadOf(ArrayAt(array, 1)), 9);
    EXPECT_EQ(TypeOf(ArrayAt(array, 2)), kNull);
    EXPECT_EQ(ArrayCount(MakeArray(0)), 0u);
}

TEST(PdfObjectTest, StringsAndStreams) {
    TestSession session;
    PdfObject hex = Str("4142", kHexString);
    EXPECT_EQ(TextOf(hex), "4142");
    EXPECT_EQ(StringKind(hex), kHexString);
    EXPECT_EQ(StringKind(Str("")), kLiteralString);
    EXPECT_TRUE(StringData(Str("")).empty());

    PdfObject dict = MakeDictionary(1);
    PdfObject stream = MakeStream(100, 20, dict);
    EXPECT_EQ(StreamDataOffset(stream), 100u);
    EXPECT_EQ(StreamDataLength(stream), 20u);
    EXPECT_TRUE(SameObject(StreamDict(stream), dict));
}

TEST(PdfObjectTest, SizeLimitsGiveNull) {
    TestSession session;
    std::vector<uint8_t> bytes(kMaxStringLength + 1, 'a');
    EXPECT_EQ(StringData(MakeString(bytes.data(), kMaxStringLength, 0)).size(), kMaxStringLength);
    EXPECT_EQ(TypeOf(MakeString(bytes.data(), kMaxStringLength + 1, 0)), kNull);
    EXPECT_EQ(ArrayCount(MakeArray(kMaxContainerSlots)), kMaxContainerSlots);
    EXPECT_EQ(TypeOf(MakeArray(kMaxContainerSlots + 1)), kNull);
    EXPECT_EQ(TypeOf(MakeDictionary(kMaxContainerSlots + 1)), kNull);
    EXPECT_EQ(TypeOf(MakeString(nullptr, 3, 0)), kNull);
}

TEST(PdfObjectTest, NoSessionGivesNullBlocks) {
    EXPECT_EQ(TypeOf(MakeArray(1)), kNull);
    EXPECT_EQ(TypeOf(Str("a")), kNull);
    PdfObject forged;
    forged.type = kArray;
    forged.payload = 1;
    EXPECT_EQ(ArrayCount(forged), 0u);
    Release(forged);
}

TEST(PdfObjectTest, StaleAndForeignHandlesStayInsideTheirBlocks) {
    TestSession session;
    PdfObject dict = MakeDictionary(2);
    DictSet(dict, nm::Type, MakeInteger(1));
    Release(dict);
    EXPECT_EQ(DictCount(dict), 0u);
    EXPECT_EQ(TypeOf(DictGet(dict, nm::Type)), kNull);
    Release(dict);  // a second release is harmless

    // A string block read as other containers: the counts are cut to what
    // the block holds (kind 1 would claim one slot of 12 bytes).
    PdfObject string = Str("ab", kHexString);
    PdfObject asDict = string;
    asDict.type = kDictionary;
    PdfObject asArray = string;
    asArray.type = kArray;
    PdfObject asStream = string;
    asStream.type = kStream;
    EXPECT_EQ(DictCount(asDict), 0u);
    EXPECT_EQ(ArrayCount(asArray), 0u);
    EXPECT_EQ(TypeOf(StreamDict(asStream)), kNull);
    // An array block read as a string: the length is cut to the block.
    PdfObject array = MakeArray(1);
    PdfObject asString = array;
    asString.type = kString;
    EXPECT_LE(StringData(asString).size(), 6u);
}

TEST(ObjectPoolTest, FreedSlotsAreReusedUnderANewGeneration) {
    ObjectPool pool;
    const BlockHandle first = pool.Alloc(8);
    ASSERT_NE(first, 0u);
    pool.Free(first);
    const BlockHandle second = pool.Alloc(16);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(pool.SlotCount(), 1u);
    EXPECT_EQ(pool.Data(first), nullptr);
    EXPECT_EQ(pool.SizeOf(first), 0u);
    pool.Free(first);  // stale: the block now in its slot stays
    EXPECT_EQ(pool.SizeOf(second), 16u);
    EXPECT_EQ(pool.LiveBlocks(), 1u);
    EXPECT_EQ(pool.Data(0), nullptr);
    pool.Free(second);

    // Blocks that come and go keep the pool at the slots live at one time.
    std::vector<BlockHandle> held;
    for (uint32_t round = 0; round < 1000; ++round) {
        for (uint32_t i = 0; i < 8; ++i) held.push_back(pool.Alloc(24));
        for (BlockHandle h : held) pool.Free(h);
        held.clear();
    }
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_LE(pool.SlotCount(), 8u + 8u * 1000u / (ObjectPool::kGenerations - 1) + 8u);
}

TEST(ObjectPoolTest, NoHandleOfASlotMatchesAgainOnceItsGenerationsAreUsedUp) {
    ObjectPool pool;
    std::vector<BlockHandle> handles;
    for (uint32_t i = 0; i < ObjectPool::kGenerations; ++i) {
        const BlockHandle h = pool.Alloc(4);
        ASSERT_NE(h, 0u);
        handles.push_back(h);
        pool.Free(h);
    }
    EXPECT_EQ(pool.SlotCount(), 1u);
    const BlockHandle next = pool.Alloc(4);
    EXPECT_EQ(pool.SlotCount(), 2u);  // the worn-out slot is not given out again
    for (BlockHandle h : handles) {
        EXPECT_NE(h, next);
        EXPECT_FALSE(pool.IsRegistered(h));
        pool.Free(h);
    }
    EXPECT_TRUE(pool.IsRegistered(next));
    EXPECT_EQ(pool.LiveBlocks(), 1u);
}

TEST(PdfObjectTest, StaleHandleAfterReuseReadsAndChangesNothing) {
    TestSession session;
    ObjectPool& pool = session->objectPool;
    PdfObject old = MakeDictionary(1);
    DictSet(old, nm::Type, MakeInteger(1));
    Release(old);
    PdfObject fresh = MakeDictionary(1);
    DictSet(fresh, nm::Type, MakeInteger(2));
    ASSERT_EQ(pool.SlotCount(), 1u);  // the freed slot holds the new block
    EXPECT_EQ(DictCount(old), 0u);
    EXPECT_EQ(TypeOf(DictGet(old, nm::Type)), kNull);
    DictSet(old, nm::Type, MakeInteger(3));
    Release(old);
    EXPECT_EQ(pool.LiveBlocks(), 1u);
    EXPECT_EQ(PayloadOf(DictGet(fresh, nm::Type)), 2);
    Release(fresh);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
}

TEST(PdfObjectTest, ReleaseFreesEveryBlockOnce) {
    TestSession session;
    ObjectPool& pool = session->objectPool;
    PdfObject inner = MakeArray(2);
    ArraySet(inner, 0, Str("x"));
    PdfObject dict = MakeDictionary(2);
    DictSet(dict, nm::Kids, inner);
    DictSet(dict, nm::Title, Str("t"));
    PdfObject stream = MakeStream(0, 0, dict);
    EXPECT_EQ(pool.LiveBlocks(), 5u);
    Release(stream);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    Release(stream);

    // A reference is never followed, whatever its generation.
    for (uint32_t generation : {11u, 12u, 13u, 14u}) {
        PdfObject live = MakeArray(0);
        Release(MakeReference(live.payload, generation));
        EXPECT_TRUE(pool.IsRegistered(live.payload));
    }
}

TEST(PdfObjectTest, ReleaseEndsOnCycles) {
    TestSession session;
    ObjectPool& pool = session->objectPool;
    PdfObject array = MakeArray(3);
    for (uint32_t i = 0; i < 3; ++i) {
        ArraySet(array, i, array);
    }
    PdfObject dict = MakeDictionary(2);
    DictSet(dict, nm::K, dict);
    DictSet(dict, nm::B, array);
    PdfObject stream = MakeStream(0, 0, dict);
    DictSet(dict, nm::K, stream);
    Release(stream);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
}

TEST(PdfObjectTest, DeepCopyIsIndependent) {
    TestSession session;
    PdfObject array = MakeArray(3);
    ArraySet(array, 0, Str("abc", kHexString));
    ArraySet(array, 1, MakeReference(4, 0));
    PdfObject dict = MakeDictionary(2);
    DictSet(dict, nm::Length, MakeInteger(7));
    ArraySet(array, 2, MakeStream(10, 7, dict));

    PdfObject copy = DeepCopy(array);
    Release(array);
    ASSERT_EQ(ArrayCount(copy), 3u);
    EXPECT_EQ(TextOf(ArrayAt(copy, 0)), "abc");
    EXPECT_EQ(StringKind(ArrayAt(copy, 0)), kHexString);
    EXPECT_EQ(RefKey(ArrayAt(copy, 1)), (ObjectRef{4, 0}));
    PdfObject stream = ArrayAt(copy, 2);
    EXPECT_EQ(StreamDataOffset(stream), 10u);
    EXPECT_EQ(StreamDataLength(stream), 7u);
    EXPECT_EQ(PayloadOf(DictGet(StreamDict(stream), nm::Length)), 7);
    EXPECT_EQ(DictCount(StreamDict(stream)), 2u);
    EXPECT_EQ(PayloadOf(DeepCopy(MakeInteger(3))), 3);
    Release(copy);
    EXPECT_EQ(session->objectPool.LiveBlocks(), 0u);
}

TEST(PdfObjectTest, DeepCopyAndReleaseAreBoundedInDepth) {
    TestSession session;
    constexpr uint32_t kLevels = 5000;
    PdfObject outer = MakeArray(0);
    for (uint32_t i = 0; i < kLevels; ++i) {
        PdfObject next = MakeArray(1);
        ArraySet(next, 0, outer);
        outer = next;
    }
    PdfObject copy = DeepCopy(outer);
    uint32_t depth = 0;
    for (PdfObject at = copy; IsDirect(at, kArray); at = ArrayAt(at, 0)) {
        ++depth;
    }
    EXPECT_EQ(depth, kMaxNesting);
    Release(copy);
    Release(outer);
    EXPECT_FALSE(session->objectPool.IsRegistered(outer.payload));
}

}  // namespace
}  // namespace velpra
