/*
 * Pins down how objects are made, read, copied and freed on top of a pool of blocks. Scalars carry
 * their value in the object itself, while strings, arrays, dictionaries and streams carry a handle
 * into the document's pool. Once its block is freed a handle is stale, and the accessors answer
 * with null, zero or nothing, as they do for an object of the wrong kind. OwnedObject frees its
 * tree when it goes; Take hands that duty to the container the value is put in, or to an explicit
 * Release.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pdf/Limits.h"
#include "pdf/PdfObject.h"
#include "support/TestDocument.h"

namespace velpra {
namespace {

using test::TestDocument;

OwnedObject Str(Document& doc, const char* text, uint16_t kind = kLiteralString) {
    return MakeString(doc, reinterpret_cast<const uint8_t*>(text),
                      static_cast<uint32_t>(std::strlen(text)), kind);
}

std::string TextOf(const Document& doc, PdfObject string) {
    auto bytes = StringData(doc, string);
    return std::string(bytes.begin(), bytes.end());
}

TEST(PdfObjectTest, ScalarsCarryTheirPayload) {
    EXPECT_EQ(TypeOf(MakeNull()), kNull);
    EXPECT_EQ(MakeNull().payload, 0u);
    EXPECT_EQ(PayloadOf(MakeInteger(-7)), -7);
    EXPECT_EQ(TypeOf(MakeReal(2.5f)), kReal);
    EXPECT_FLOAT_EQ(RealOf(MakeReal(2.5f)), 2.5f);
    // A boolean is reduced to 0 or 1, so 5 is stored as 1.
    EXPECT_EQ(PayloadOf(MakeBoolean(5)), 1);
    EXPECT_EQ(PayloadOf(MakeBoolean(0)), 0);
    EXPECT_EQ(PayloadOf(MakeName(nm::Type)), 25);
    // Only the first four characters fit: e, n, d and o are 65, 6E, 64 and 6F in hexadecimal, and
    // the final bj is lost.
    EXPECT_EQ(PayloadOf(MakeKeyword(OperatorCode("endobj"))), 0x656E646F);
    EXPECT_EQ(TypeOf(MakeMark()), kMark);

    // RealOf does not convert: it reads the bits.
    float bits;
    int32_t one = 1;
    std::memcpy(&bits, &one, sizeof(bits));
    EXPECT_EQ(std::memcmp(&bits, &one, 4), 0);
    // The bits of the integer 1 make a float very close to zero, not 1.0, so the bytes are
    // compared.
    float read = RealOf(MakeInteger(1));
    EXPECT_EQ(std::memcmp(&read, &one, 4), 0);

    EXPECT_TRUE(IsNumber(MakeInteger(3)));
    EXPECT_FLOAT_EQ(NumberOf(MakeInteger(3)), 3.0f);
    EXPECT_FLOAT_EQ(NumberOf(MakeReal(-0.5f)), -0.5f);
    // The generation 2 sits in the type field, so the reference flag has to be looked at as well
    // as the type.
    EXPECT_FALSE(IsNumber(MakeReference(3, 2)));
    EXPECT_FLOAT_EQ(NumberOf(MakeName(1)), 0.0f);
}

// The first character lands in the highest place: cm is 0x63 * 256 + 0x6D = 0x636D. Longer
// operators collide when their first four characters agree, as false and fals do.
TEST(PdfObjectTest, OperatorCodesPackSignedCharacters) {
    EXPECT_EQ(OperatorCode("q"), 113);
    EXPECT_EQ(OperatorCode("cm"), 0x636D);
    EXPECT_EQ(OperatorCode("BDC"), 0x424443);
    EXPECT_EQ(OperatorCode("true"), 0x74727565);
    EXPECT_EQ(OperatorCode("false"), OperatorCode("fals"));
    EXPECT_EQ(OperatorCode("R"), 82);
    EXPECT_EQ(OperatorCode("obj"), 0x6F626A);
    // The character counts as signed: 0xE9 is 233, and 233 - 256 gives -23.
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
    // SameObject therefore cannot tell a reference from a direct object; a caller that cares has
    // to check IsReference too.
    EXPECT_TRUE(SameObject(ref, direct));
    EXPECT_FALSE(SameObject(ref, MakeReference(12, 4)));
}

TEST(PdfObjectTest, ContainerAccessorsRejectOtherObjects) {
    TestDocument doc;
    OwnedObject array = MakeArray(doc, 2);
    PdfObject ref = MakeReference(array.Get().payload, kArray);  // looks like the array but is a reference
    OwnedObject string = Str(doc, "x");
    const std::vector<PdfObject> wrong = {MakeNull(), MakeInteger(5), ref, string.Get(), MakeMark()};
    for (PdfObject object : wrong) {
        EXPECT_EQ(TypeOf(DictGet(doc, object, nm::Type)), kNull);
        EXPECT_FALSE(DictHas(doc, object, nm::Type));
        EXPECT_EQ(DictCount(doc, object), 0u);
        EXPECT_EQ(DictEntryAt(doc, object, 0).key, 0u);
        EXPECT_EQ(ArrayCount(doc, object), 0u);
        EXPECT_EQ(TypeOf(ArrayAt(doc, object, 0)), kNull);
        EXPECT_EQ(TypeOf(StreamDict(doc, object)), kNull);
        EXPECT_EQ(StreamDataOffset(doc, object), 0u);
        EXPECT_EQ(StreamDataLength(doc, object), 0u);
        DictSet(doc, object, nm::Type, MakeInteger(1));
        ArraySet(doc, object, 0, MakeInteger(1));
    }
    EXPECT_TRUE(StringData(doc, MakeInteger(1)).empty());
    EXPECT_EQ(ArrayCount(doc, array.Get()), 2u);
    // Element 0 is still null, so the ArraySet made through the reference did not reach the real
    // array.
    EXPECT_EQ(TypeOf(ArrayAt(doc, array.Get(), 0)), kNull);
}

TEST(PdfObjectTest, DictionarySlots) {
    TestDocument doc;
    OwnedObject owned = MakeDictionary(doc, 3);
    const PdfObject dict = owned.Get();
    // The count is the number of slots made, filled or not.
    EXPECT_EQ(DictCount(doc, dict), 3u);
    EXPECT_EQ(TypeOf(DictGet(doc, dict, nm::Type)), kNull);
    DictSet(doc, dict, nm::Type, MakeName(nm::Page));
    DictSet(doc, dict, nm::Count, MakeInteger(1));
    DictSet(doc, dict, nm::Type, MakeName(nm::Pages));  // replaces in its slot
    EXPECT_EQ(PayloadOf(DictGet(doc, dict, nm::Type)), static_cast<int32_t>(nm::Pages));
    EXPECT_TRUE(DictHas(doc, dict, nm::Count));
    EXPECT_EQ(DictEntryAt(doc, dict, 0).key, nm::Type);
    EXPECT_EQ(DictEntryAt(doc, dict, 1).key, nm::Count);
    EXPECT_EQ(DictEntryAt(doc, dict, 2).key, 0u);
    EXPECT_EQ(DictEntryAt(doc, dict, 3).key, 0u);
    // A full dictionary stores nothing more; key 0 is never stored.
    DictSet(doc, dict, nm::Kids, MakeInteger(2));
    // Kids took the third and last slot, so Parent finds none.
    DictSet(doc, dict, nm::Parent, MakeInteger(3));
    EXPECT_FALSE(DictHas(doc, dict, nm::Parent));
    // A free slot is at hand here, so it is key 0 that is refused and not a full dictionary. 0
    // marks an empty slot, and storing it would make a used slot look free.
    OwnedObject single = MakeDictionary(doc, 1);
    DictSet(doc, single.Get(), 0, MakeInteger(4));
    EXPECT_FALSE(DictHas(doc, single.Get(), 0));
    EXPECT_EQ(DictEntryAt(doc, single.Get(), 0).key, 0u);
}

TEST(PdfObjectTest, ArrayIndexAtCountIsNull) {
    TestDocument doc;
    OwnedObject array = MakeArray(doc, 2);
    ArraySet(doc, array.Get(), 1, MakeInteger(9));
    // Index 2 is one past the end; the write is dropped and the array does not grow.
    ArraySet(doc, array.Get(), 2, MakeInteger(10));
    EXPECT_EQ(PayloadOf(ArrayAt(doc, array.Get(), 1)), 9);
    EXPECT_EQ(TypeOf(ArrayAt(doc, array.Get(), 2)), kNull);
    EXPECT_EQ(ArrayCount(doc, MakeArray(doc, 0).Get()), 0u);
}

TEST(PdfObjectTest, StringsAndStreams) {
    TestDocument doc;
    OwnedObject hex = Str(doc, "4142", kHexString);
    // The digits are kept as written; 4142 is not turned into AB.
    EXPECT_EQ(TextOf(doc, hex.Get()), "4142");
    EXPECT_EQ(StringKind(doc, hex.Get()), kHexString);
    EXPECT_EQ(StringKind(doc, Str(doc, "").Get()), kLiteralString);
    EXPECT_TRUE(StringData(doc, Str(doc, "").Get()).empty());

    OwnedObject dict = MakeDictionary(doc, 1);
    // Noted before Take hands the dictionary over, for the comparison at the end.
    const PdfObject dictValue = dict.Get();
    OwnedObject stream = MakeStream(doc, 100, 20, dict.Take());  // the stream owns the dictionary
    EXPECT_EQ(StreamDataOffset(doc, stream.Get()), 100u);
    EXPECT_EQ(StreamDataLength(doc, stream.Get()), 20u);
    EXPECT_TRUE(SameObject(StreamDict(doc, stream.Get()), dictValue));
}

TEST(PdfObjectTest, SizeLimitsGiveNull) {
    TestDocument doc;
    std::vector<uint8_t> bytes(kMaxStringLength + 1, 'a');
    EXPECT_EQ(StringData(doc, MakeString(doc, bytes.data(), kMaxStringLength, 0).Get()).size(), kMaxStringLength);
    EXPECT_EQ(MakeString(doc, bytes.data(), kMaxStringLength + 1, 0).Type(), kNull);
    // Each temporary is freed at the end of its statement, so even the largest array is gone by
    // the final count.
    EXPECT_EQ(ArrayCount(doc, MakeArray(doc, kMaxContainerSlots).Get()), kMaxContainerSlots);
    EXPECT_EQ(MakeArray(doc, kMaxContainerSlots + 1).Type(), kNull);
    EXPECT_EQ(MakeDictionary(doc, kMaxContainerSlots + 1).Type(), kNull);
    EXPECT_EQ(MakeString(doc, nullptr, 3, 0).Type(), kNull);
    EXPECT_EQ(doc.Pool().LiveBlocks(), 0u);
}

TEST(PdfObjectTest, ForgedHandlesReadAsNothing) {
    // A handle no block was made for.
    TestDocument doc;
    PdfObject forged;
    forged.type = kArray;
    forged.payload = 1;
    EXPECT_EQ(ArrayCount(doc, forged), 0u);
    EXPECT_EQ(TypeOf(ArrayAt(doc, forged, 0)), kNull);
    Release(doc, forged);
    EXPECT_EQ(doc.Pool().LiveBlocks(), 0u);
}

TEST(PdfObjectTest, StaleAndForeignHandlesStayInsideTheirBlocks) {
    TestDocument doc;
    const PdfObject dict = MakeDictionary(doc, 2).Take();
    DictSet(doc, dict, nm::Type, MakeInteger(1));
    Release(doc, dict);
    EXPECT_EQ(DictCount(doc, dict), 0u);
    EXPECT_EQ(TypeOf(DictGet(doc, dict, nm::Type)), kNull);
    Release(doc, dict);  // a second release is harmless

    // A string block read as other containers: the counts are cut to what
    // the block holds (kind 1 would claim one slot of 12 bytes).
    OwnedObject string = Str(doc, "ab", kHexString);
    // These copies differ from the string only in their type; all three still carry its handle.
    // The string stays the one owner, so none of them is released.
    PdfObject asDict = string.Get();
    asDict.type = kDictionary;
    PdfObject asArray = string.Get();
    asArray.type = kArray;
    PdfObject asStream = string.Get();
    asStream.type = kStream;
    EXPECT_EQ(DictCount(doc, asDict), 0u);
    EXPECT_EQ(ArrayCount(doc, asArray), 0u);
    EXPECT_EQ(TypeOf(StreamDict(doc, asStream)), kNull);
    // An array block read as a string: the length is cut to the block.
    OwnedObject array = MakeArray(doc, 1);
    PdfObject asString = array.Get();
    asString.type = kString;
    EXPECT_LE(StringData(doc, asString).size(), 6u);
}

// Freeing and allocating reuses the slot but hands out a different handle, since the slot moves on
// to a new generation. The old handle then matches nothing.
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
    // Eight blocks are live at a time, hence the first 8. The 8000 allocations wear out a slot
    // about every kGenerations uses, and each worn-out slot is replaced by a new one; the last 8
    // leaves room for rounding.
    EXPECT_LE(pool.SlotCount(), 8u + 8u * 1000u / (ObjectPool::kGenerations - 1) + 8u);
}

TEST(ObjectPoolTest, BlocksOfEverySizeKeepTheirBytesWhileOthersComeAndGo) {
    ObjectPool pool;
    // Sizes on both sides of every size class and of the largest small
    // block, enough of them to fill several slabs; every other one is freed
    // and allocated again, so freed blocks are handed out again.
    std::vector<size_t> sizes = {0, 1, 15, 16, 17, 31, 32, 33, 64, 65, 127, 128, 129, 1000};
    struct Held {
        BlockHandle handle;
        size_t size;
        uint8_t fill;
    };
    std::vector<Held> held;
    // A failed ASSERT leaves only this lambda, not the test. The block is recorded after the
    // checks, so held lists only blocks that were really allocated.
    auto allocate = [&](size_t size, uint8_t fill) {
        const BlockHandle h = pool.Alloc(size);
        ASSERT_NE(h, 0u);
        ASSERT_NE(pool.Data(h), nullptr);
        std::memset(pool.Data(h), fill, size);
        held.push_back({h, size, fill});
    };
    // The 14 sizes add up to 1658 bytes, about 118 each, so the blocks together ask for about
    // seven times kSlabBytes.
    const size_t rounds = 2 * ObjectPool::kSlabBytes / 32;
    for (size_t i = 0; i < rounds; ++i) allocate(sizes[i % sizes.size()], static_cast<uint8_t>(i));
    // The number of sizes is even, so the even places hold the same seven throughout: 0, 15, 17,
    // 32, 64, 127 and 129. Those are freed and allocated again while blocks of the other sizes
    // stay live in between.
    for (size_t i = 0; i < held.size(); i += 2) pool.Free(held[i].handle);
    for (size_t i = 0; i < held.size(); i += 2) {
        const BlockHandle h = pool.Alloc(held[i].size);
        ASSERT_NE(h, 0u);
        // A new block that overlapped a live neighbour would overwrite that one's fill here and
        // fail the comparison below.
        std::memset(pool.Data(h), 0xA5, held[i].size);
        held[i] = {h, held[i].size, 0xA5};
    }
    for (const Held& block : held) {
        ASSERT_EQ(pool.SizeOf(block.handle), block.size);
        const uint8_t* data = pool.Data(block.handle);
        for (size_t b = 0; b < block.size; ++b) ASSERT_EQ(data[b], block.fill) << block.size;
    }
    EXPECT_EQ(pool.LiveBlocks(), held.size());
    pool.FreeAll();
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_EQ(pool.Data(held.back().handle), nullptr);
    EXPECT_NE(pool.Alloc(40), 0u);
}

// Each pass frees its block at once, so one slot serves kGenerations times with a new handle each
// time. One more use would repeat a generation, and an old handle could match a live block;
// retiring the slot rules this out.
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
    TestDocument doc;
    ObjectPool& pool = doc.Pool();
    const PdfObject old = MakeDictionary(doc, 1).Take();
    DictSet(doc, old, nm::Type, MakeInteger(1));
    Release(doc, old);
    OwnedObject fresh = MakeDictionary(doc, 1);
    DictSet(doc, fresh.Get(), nm::Type, MakeInteger(2));
    // Both dictionaries must share the slot, or the steps below would not set a stale handle
    // against a live block.
    ASSERT_EQ(pool.SlotCount(), 1u);  // the freed slot holds the new block
    EXPECT_EQ(DictCount(doc, old), 0u);
    EXPECT_EQ(TypeOf(DictGet(doc, old, nm::Type)), kNull);
    DictSet(doc, old, nm::Type, MakeInteger(3));
    Release(doc, old);
    EXPECT_EQ(pool.LiveBlocks(), 1u);
    EXPECT_EQ(PayloadOf(DictGet(doc, fresh.Get(), nm::Type)), 2);
    fresh.Reset();
    EXPECT_EQ(pool.LiveBlocks(), 0u);
}

TEST(PdfObjectTest, ReleaseFreesEveryBlockOnce) {
    TestDocument doc;
    ObjectPool& pool = doc.Pool();
    const PdfObject inner = MakeArray(doc, 2).Take();
    ArraySet(doc, inner, 0, Str(doc, "x").Take());
    const PdfObject dict = MakeDictionary(doc, 2).Take();
    // Containers take over what is put in them: the dictionary has the array and the stream has
    // the dictionary. One Release of the stream therefore frees five blocks: stream, dictionary,
    // array and the strings x and t.
    DictSet(doc, dict, nm::Kids, inner);
    DictSet(doc, dict, nm::Title, Str(doc, "t").Take());
    const PdfObject stream = MakeStream(doc, 0, 0, dict).Take();
    EXPECT_EQ(pool.LiveBlocks(), 5u);
    Release(doc, stream);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    Release(doc, stream);

    // A reference is never followed, whatever its generation.
    for (uint32_t generation : {11u, 12u, 13u, 14u}) {
        OwnedObject live = MakeArray(doc, 0);
        // The payload is the handle of a live block and the generation sits in the type field, so
        // without a look at the flag this could pass for a direct object and free the array.
        Release(doc, MakeReference(live.Get().payload, generation));
        EXPECT_TRUE(pool.IsRegistered(live.Get().payload));
    }
    EXPECT_EQ(pool.LiveBlocks(), 0u);
}

TEST(PdfObjectTest, OwnersFreeTheirBlocksOnce) {
    TestDocument doc;
    ObjectPool& pool = doc.Pool();
    {
        OwnedObject array = MakeArray(doc, 1);
        ArraySet(doc, array.Get(), 0, Str(doc, "x").Take());
        OwnedObject moved = std::move(array);
        EXPECT_TRUE(array.IsNull());
        EXPECT_EQ(pool.LiveBlocks(), 2u);
        OwnedObject copy = DeepCopy(doc, moved.Get());
        EXPECT_EQ(pool.LiveBlocks(), 4u);
        moved = std::move(copy);  // the first array goes now
        EXPECT_EQ(pool.LiveBlocks(), 2u);
    }
    EXPECT_EQ(pool.LiveBlocks(), 0u);
}

TEST(PdfObjectTest, ReleaseEndsOnCycles) {
    TestDocument doc;
    ObjectPool& pool = doc.Pool();
    const PdfObject array = MakeArray(doc, 3).Take();
    for (uint32_t i = 0; i < 3; ++i) {
        ArraySet(doc, array, i, array);
    }
    const PdfObject dict = MakeDictionary(doc, 2).Take();
    DictSet(doc, dict, nm::K, dict);
    DictSet(doc, dict, nm::B, array);
    const PdfObject stream = MakeStream(doc, 0, 0, dict).Take();
    // The stream owns the dictionary, and the dictionary now holds the stream. With the array that
    // holds itself three times, the release meets blocks again on its way and must still free each
    // once.
    DictSet(doc, dict, nm::K, stream);
    Release(doc, stream);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
}

TEST(PdfObjectTest, DeepCopyIsIndependent) {
    TestDocument doc;
    OwnedObject array = MakeArray(doc, 3);
    ArraySet(doc, array.Get(), 0, Str(doc, "abc", kHexString).Take());
    ArraySet(doc, array.Get(), 1, MakeReference(4, 0));
    const PdfObject dict = MakeDictionary(doc, 2).Take();
    DictSet(doc, dict, nm::Length, MakeInteger(7));
    ArraySet(doc, array.Get(), 2, MakeStream(doc, 10, 7, dict).Take());

    OwnedObject copy = DeepCopy(doc, array.Get());
    // The original is gone before the first check, so a copy that shared a block with it would
    // read as nothing there.
    array.Reset();
    ASSERT_EQ(ArrayCount(doc, copy.Get()), 3u);
    EXPECT_EQ(TextOf(doc, ArrayAt(doc, copy.Get(), 0)), "abc");
    EXPECT_EQ(StringKind(doc, ArrayAt(doc, copy.Get(), 0)), kHexString);
    // A reference is copied as it stands; object 4 need not exist.
    EXPECT_EQ(RefKey(ArrayAt(doc, copy.Get(), 1)), (ObjectRef{4, 0}));
    PdfObject stream = ArrayAt(doc, copy.Get(), 2);
    EXPECT_EQ(StreamDataOffset(doc, stream), 10u);
    EXPECT_EQ(StreamDataLength(doc, stream), 7u);
    EXPECT_EQ(PayloadOf(DictGet(doc, StreamDict(doc, stream), nm::Length)), 7);
    // The dictionary was made with two slots and given one entry; the copy keeps the empty slot
    // too.
    EXPECT_EQ(DictCount(doc, StreamDict(doc, stream)), 2u);
    EXPECT_EQ(PayloadOf(DeepCopy(doc, MakeInteger(3)).Get()), 3);
    copy.Reset();
    EXPECT_EQ(doc.Pool().LiveBlocks(), 0u);
}

TEST(PdfObjectTest, DeepCopyAndReleaseAreBoundedInDepth) {
    TestDocument doc;
    constexpr uint32_t kLevels = 5000;
    PdfObject outer = MakeArray(doc, 0).Take();
    // Builds from the inside out: each pass wraps the tree in another array, 5001 arrays in the
    // end. kLevels has to stay above the nesting limit, or the copy would not be cut.
    for (uint32_t i = 0; i < kLevels; ++i) {
        PdfObject next = MakeArray(doc, 1).Take();
        ArraySet(doc, next, 0, outer);
        outer = next;
    }
    OwnedObject copy = DeepCopy(doc, outer);
    uint32_t depth = 0;
    for (PdfObject at = copy.Get(); IsDirect(at, kArray); at = ArrayAt(doc, at, 0)) {
        ++depth;
    }
    EXPECT_EQ(depth, doc.limits.nesting);
    copy.Reset();
    Release(doc, outer);
    EXPECT_FALSE(doc.Pool().IsRegistered(outer.payload));
}

}  // namespace
}  // namespace velpra
