/*
 * Builds, reads, copies and frees 8-byte PDF values whose larger contents sit in pool blocks.
 * Block constructors fill a block and return a value carrying its handle. Block accessors go
 * through BlockOf, so a value of the wrong type or an index out of range reads as null, zero or
 * empty, and a write to it is ignored. Copying and releasing recurse through nested containers,
 * count depth against a limit and treat references as leaves. The document-level functions at the
 * end supply the document's pool and nesting limit, and wrap newly made blocks in an OwnedObject.
 */
#include "pdf/PdfObject.h"

#include <cstring>

#include "pdf/Document.h"
#include "pdf/Limits.h"

namespace velpra {

// The pool-explicit forms of the accessors; the public ones below choose the pool.
PdfObject MakeStringIn(ObjectPool* pool, const uint8_t* bytes, uint32_t length, uint16_t kind);
// Declared ahead of the helpers because DeepCopyAtIn, BlockBytesAtIn and ReleaseAtIn sit above the
// definitions and copying calls back into the constructors.
PdfObject MakeDictionaryIn(ObjectPool* pool, uint32_t slotCount);
PdfObject MakeArrayIn(ObjectPool* pool, uint32_t elementCount);
PdfObject MakeStreamIn(ObjectPool* pool, uint32_t dataOffset, uint32_t dataLength, PdfObject dictionary);
PdfObject DictGetIn(ObjectPool* pool, PdfObject dictionary, NameId key);
bool DictHasIn(ObjectPool* pool, PdfObject dictionary, NameId key);
void DictSetIn(ObjectPool* pool, PdfObject dictionary, NameId key, PdfObject value);
void DictSetAtIn(ObjectPool* pool, PdfObject dictionary, uint32_t index, NameId key, PdfObject value);
uint32_t DictCountIn(ObjectPool* pool, PdfObject dictionary);
DictEntry DictEntryAtIn(ObjectPool* pool, PdfObject dictionary, uint32_t index);
PdfObject ArrayAtIn(ObjectPool* pool, PdfObject array, uint32_t index);
void ArraySetIn(ObjectPool* pool, PdfObject array, uint32_t index, PdfObject value);
uint32_t ArrayCountIn(ObjectPool* pool, PdfObject array);
std::span<const uint8_t> StringDataIn(ObjectPool* pool, PdfObject string);
uint16_t StringKindIn(ObjectPool* pool, PdfObject string);
PdfObject StreamDictIn(ObjectPool* pool, PdfObject stream);
uint32_t StreamDataOffsetIn(ObjectPool* pool, PdfObject stream);
uint32_t StreamDataLengthIn(ObjectPool* pool, PdfObject stream);
PdfObject DeepCopyIn(ObjectPool* pool, PdfObject object, uint32_t nestingLimit);
void ReleaseIn(ObjectPool* pool, PdfObject object, uint32_t nestingLimit);

namespace {

// A null pool gives handle 0. The constructors do not test the handle; they test the data pointer
// they get for it.
BlockHandle AllocIn(ObjectPool* pool, size_t size) { return pool ? pool->Alloc(size) : 0; }

// Packed block layouts. Fields are read and written with memcpy: blocks
// carry no alignment promise.
constexpr size_t kStringHeader = 4;      // kind 16, length 16
constexpr size_t kCountHeader = 2;       // slot or element count 16
// A 4-byte key followed by an 8-byte value, 12 bytes in all, so slot 2 starts at 2 + 2 * 12 = 26
// and its value at 30.
constexpr size_t kDictSlotSize = 4 + sizeof(PdfObject);
// 16 bytes: the offset at 0, the length at 4 and the dictionary value at 8. The stream's data is
// not in the block.
constexpr size_t kStreamBlockSize = 8 + sizeof(PdfObject);  // offset 32, length 32, dictionary

// A borrowed window on one pool block; it must not be used after that block is freed.
struct BlockView {
    uint8_t* data = nullptr;
    size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

// The block of a direct value of the given type, checked against the pool so
// that a stale or foreign handle never reads outside a live block.
BlockView BlockOf(const ObjectPool* pool, PdfObject object, uint16_t type, size_t minimumSize) {
    // IsDirect comes first because the payload of a reference is an object number, which must not
    // be taken for a block handle.
    if (!IsDirect(object, type) || pool == nullptr) {
        return {};
    }
    BlockView view;
    view.data = pool->Data(object.payload);
    view.size = pool->SizeOf(object.payload);
    // The minimum size lets callers read the fixed header without checking again, and keeps the
    // size subtractions in the count helpers from wrapping below zero.
    if (view.data == nullptr || view.size < minimumSize) {
        return {};
    }
    return view;
}

uint16_t Read16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

uint32_t Read32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

PdfObject ReadObject(const uint8_t* at) {
    PdfObject value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void Write16(uint8_t* at, uint16_t value) { std::memcpy(at, &value, sizeof(value)); }
void Write32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof(value)); }
void WriteObject(uint8_t* at, PdfObject value) { std::memcpy(at, &value, sizeof(value)); }

// refFlag keeps its default 0, which makes the result a direct value that BlockOf accepts.
PdfObject BlockObject(uint16_t type, BlockHandle handle) {
    PdfObject object;
    object.type = type;
    object.payload = handle;
    return object;
}

// Counts as stored, cut to what the block really holds.
uint32_t SlotCountOf(const BlockView& block) {
    // With 12-byte slots a 30-byte block holds (30 - 2) / 12 = 2 slots, so a stored count of 5 is
    // cut to 2. The block must have passed BlockOf with at least kCountHeader bytes.
    const size_t fits = (block.size - kCountHeader) / kDictSlotSize;
    const uint32_t stored = Read16(block.data);
    return stored < fits ? stored : static_cast<uint32_t>(fits);
}

uint32_t ElementCountOf(const BlockView& block) {
    // The same cut with 8-byte elements: a 30-byte block holds (30 - 2) / 8 = 3.
    const size_t fits = (block.size - kCountHeader) / sizeof(PdfObject);
    const uint32_t stored = Read16(block.data);
    return stored < fits ? stored : static_cast<uint32_t>(fits);
}

// Does no bounds check; index must be below a count taken from SlotCountOf. The index is widened
// to size_t before it is multiplied.
uint8_t* SlotAt(const BlockView& block, uint32_t index) {
    return block.data + kCountHeader + size_t{index} * kDictSlotSize;
}

uint8_t* ElementAt(const BlockView& block, uint32_t index) {
    return block.data + kCountHeader + size_t{index} * sizeof(PdfObject);
}

// Copies the direct blocks below object. With limit 2, an array at depth 0 and one inside it at
// depth 1 are copied, while a third at depth 2 becomes null. The limit also ends the recursion
// when containers form a cycle.
PdfObject DeepCopyAtIn(ObjectPool* pool, PdfObject object, uint32_t depth, uint32_t limit) {
    // The copy keeps pointing at the same indirect object; nothing is resolved here. This test
    // must precede the switch, since type holds a generation for a reference.
    if (object.refFlag != 0) {
        return object;
    }
    switch (object.type) {
        case kString: {
            std::span<const uint8_t> bytes = StringDataIn(pool, object);
            return MakeStringIn(pool, bytes.data(), static_cast<uint32_t>(bytes.size()), StringKindIn(pool, object));
        }
        case kDictionary: {
            if (depth >= limit) {
                return MakeNull();
            }
            const uint32_t count = DictCountIn(pool, object);
            PdfObject copy = MakeDictionaryIn(pool, count);
            // The type test stops the loop when the allocation failed and copy is null. A child
            // that could not be copied is stored as null, so the copy can be partial without any
            // signal.
            for (uint32_t i = 0; i < count && IsDirect(copy, kDictionary); ++i) {
                DictEntry entry = DictEntryAtIn(pool, object, i);
                // Empty slots are skipped but keep their position, so the copy has the same slot
                // count and the same index for each key.
                if (entry.key != 0) {
                    DictSetAtIn(pool, copy, i, entry.key, DeepCopyAtIn(pool, entry.value, depth + 1, limit));
                }
            }
            return copy;
        }
        case kArray: {
            if (depth >= limit) {
                return MakeNull();
            }
            const uint32_t count = ArrayCountIn(pool, object);
            PdfObject copy = MakeArrayIn(pool, count);
            for (uint32_t i = 0; i < count && IsDirect(copy, kArray); ++i) {
                ArraySetIn(pool, copy, i, DeepCopyAtIn(pool, ArrayAtIn(pool, object, i), depth + 1, limit));
            }
            return copy;
        }
        case kStream: {
            if (depth >= limit) {
                return MakeNull();
            }
            // The dictionary is copied first because the stream block stores its value. A stream
            // at depth limit - 1 is still copied, but with a null dictionary.
            PdfObject dictionary = DeepCopyAtIn(pool, StreamDictIn(pool, object), depth + 1, limit);
            // Only the offset and length are carried over, so both streams designate the same
            // source bytes.
            PdfObject copy =
                MakeStreamIn(pool, StreamDataOffsetIn(pool, object), StreamDataLengthIn(pool, object), dictionary);
            // Without a stream block nothing would own the copied dictionary, so it is freed here.
            if (!IsDirect(copy, kStream)) {
                ReleaseIn(pool, dictionary, limit);
            }
            return copy;
        }
        default:
            return object;
    }
}

// Follows DeepCopyAtIn: a container at the depth limit is not copied.
size_t BlockBytesAtIn(ObjectPool* pool, PdfObject object, uint32_t depth, uint32_t limit, bool* complete) {
    // A reference counts as 0 bytes because copying it allocates nothing.
    if (object.refFlag != 0 || pool == nullptr) {
        return 0;
    }
    switch (object.type) {
        case kString:
            return pool->SizeOf(object.payload);
        case kDictionary:
        case kArray:
        case kStream: {
            // complete is only ever set to false here, so the caller must set it to true
            // beforehand. The rest of the sum still goes on, giving the size of what a copy would
            // hold.
            if (depth >= limit) {
                *complete = false;
                return 0;
            }
            // The container's own block is counted whole, empty slots included. A block reached by
            // two paths is counted twice, just as a copy would duplicate it.
            size_t bytes = pool->SizeOf(object.payload);
            if (object.type == kStream) {
                return bytes + BlockBytesAtIn(pool, StreamDictIn(pool, object), depth + 1, limit, complete);
            }
            if (object.type == kDictionary) {
                const uint32_t count = DictCountIn(pool, object);
                for (uint32_t i = 0; i < count; ++i) {
                    DictEntry entry = DictEntryAtIn(pool, object, i);
                    if (entry.key != 0) {
                        bytes += BlockBytesAtIn(pool, entry.value, depth + 1, limit, complete);
                    }
                }
                return bytes;
            }
            const uint32_t count = ArrayCountIn(pool, object);
            for (uint32_t i = 0; i < count; ++i) {
                bytes += BlockBytesAtIn(pool, ArrayAtIn(pool, object, i), depth + 1, limit, complete);
            }
            return bytes;
        }
        default:
            return 0;
    }
}

// Each container's stored count (or a stream's dictionary) is cleared before
// its children are visited, so a block met again through a cycle has nothing
// left to visit and every block's children are walked once. Below the depth
// limit blocks are freed without visiting their children, which then stay
// until the pool is emptied.
void ReleaseAtIn(ObjectPool* pool, PdfObject object, uint32_t depth, uint32_t limit) {
    // The object behind a reference is not owned by the container that names it, so it is left
    // alone.
    if (object.refFlag != 0) {
        return;
    }
    if (pool == nullptr) {
        return;
    }
    const BlockHandle handle = object.payload;
    switch (object.type) {
        case kString:
            pool->Free(handle);
            return;
        case kDictionary:
        case kArray: {
            const bool dictionary = object.type == kDictionary;
            BlockView block = BlockOf(pool, object, object.type, kCountHeader);
            if (!block) {
                pool->Free(handle);
                return;
            }
            // The count must be taken before the next line clears it; the loop then runs on this
            // local value, and SlotAt does not consult the stored one.
            const uint32_t count = dictionary ? SlotCountOf(block) : ElementCountOf(block);
            Write16(block.data, 0);
            for (uint32_t i = 0; i < count && depth < limit; ++i) {
                // Looked up afresh on each turn, because releasing the previous child may have
                // freed this very block.
                block = BlockOf(pool, object, object.type, kCountHeader);
                if (!block) {
                    return;  // freed through a cycle
                }
                // The 4 skips the slot's key. Keys are not tested, since an empty slot holds null
                // and releasing null does nothing.
                PdfObject child = dictionary ? ReadObject(SlotAt(block, i) + 4)
                                             : ReadObject(ElementAt(block, i));
                ReleaseAtIn(pool, child, depth + 1, limit);
            }
            pool->Free(handle);
            return;
        }
        case kStream: {
            BlockView block = BlockOf(pool, object, kStream, kStreamBlockSize);
            if (block && depth < limit) {
                PdfObject dictionary = ReadObject(block.data + 8);
                // Cleared before the descent for the same reason as the counts: a path back to
                // this stream then finds null instead of the dictionary.
                WriteObject(block.data + 8, MakeNull());
                ReleaseAtIn(pool, dictionary, depth + 1, limit);
            }
            pool->Free(handle);
            return;
        }
        default:
            return;
    }
}

}  // namespace

// ---- constructors

PdfObject MakeNull() { return PdfObject{}; }

// The bits are kept as they are, so -1 is stored as 0xFFFFFFFF and PayloadOf turns it back into
// -1.
PdfObject MakeInteger(int32_t value) {
    PdfObject object;
    object.type = kInteger;
    object.payload = static_cast<uint32_t>(value);
    return object;
}

// Stores the float's bit pattern, not its rounded value; RealOf reverses it. Reading such a
// payload with PayloadOf gives those bits as an integer.
PdfObject MakeReal(float value) {
    PdfObject object;
    object.type = kReal;
    std::memcpy(&object.payload, &value, sizeof(value));
    return object;
}

// Any nonzero input becomes 1, so all true values have equal payloads and SameObject matches them.
PdfObject MakeBoolean(int value) {
    PdfObject object;
    object.type = kBoolean;
    object.payload = value != 0 ? 1 : 0;
    return object;
}

PdfObject MakeName(NameId id) {
    PdfObject object;
    object.type = kName;
    object.payload = id;
    return object;
}

PdfObject MakeKeyword(int32_t code) {
    PdfObject object;
    object.type = kKeyword;
    object.payload = static_cast<uint32_t>(code);
    return object;
}

PdfObject MakeMark() {
    PdfObject object;
    object.type = kMark;
    return object;
}

// The generation takes the place of the type. A reference of generation 12 therefore has the same
// type field as a dictionary, which is why type tests must go through IsDirect, or check refFlag
// first.
PdfObject MakeReference(uint32_t number, uint32_t generation) {
    PdfObject object;
    object.refFlag = kReferenceFlag;
    object.type = static_cast<uint16_t>(generation);
    object.payload = number;
    return object;
}

// Strings above kMaxStringLength bytes, like containers above
// kMaxContainerSlots, cannot be held by the 16-bit counts: the constructor
// gives the null object rather than a cut copy.
PdfObject MakeStringIn(ObjectPool* pool, const uint8_t* bytes, uint32_t length, uint16_t kind) {
    // A null pointer is accepted for an empty string only; that still allocates a header-only
    // block and gives a real string, not null.
    if (length > kMaxStringLength || (bytes == nullptr && length != 0)) {
        return MakeNull();
    }
    BlockHandle handle = AllocIn(pool, kStringHeader + length);
    uint8_t* data = (pool ? pool->Data(handle) : nullptr);
    if (data == nullptr) {
        return MakeNull();
    }
    Write16(data, kind);
    Write16(data + 2, static_cast<uint16_t>(length));
    // memcpy must not be given a null pointer even for zero bytes, and bytes may be null here.
    if (length != 0) {
        std::memcpy(data + kStringHeader, bytes, length);
    }
    return BlockObject(kString, handle);
}

// The slot count is fixed for the life of the block, so callers must ask for enough slots at the
// start. Three slots take 2 + 3 * 12 = 38 bytes.
PdfObject MakeDictionaryIn(ObjectPool* pool, uint32_t slotCount) {
    if (slotCount > kMaxContainerSlots) {
        return MakeNull();
    }
    BlockHandle handle = AllocIn(pool, kCountHeader + size_t{slotCount} * kDictSlotSize);
    uint8_t* data = (pool ? pool->Data(handle) : nullptr);
    if (data == nullptr) {
        return MakeNull();
    }
    Write16(data, static_cast<uint16_t>(slotCount));
    // Each slot is emptied before the value is handed out. Otherwise lookups could match leftover
    // bytes, and Release could take them for block handles.
    for (uint32_t i = 0; i < slotCount; ++i) {
        uint8_t* slot = data + kCountHeader + size_t{i} * kDictSlotSize;
        Write32(slot, 0);
        WriteObject(slot + 4, MakeNull());
    }
    return BlockObject(kDictionary, handle);
}

PdfObject MakeArrayIn(ObjectPool* pool, uint32_t elementCount) {
    if (elementCount > kMaxContainerSlots) {
        return MakeNull();
    }
    BlockHandle handle = AllocIn(pool, kCountHeader + size_t{elementCount} * sizeof(PdfObject));
    uint8_t* data = (pool ? pool->Data(handle) : nullptr);
    if (data == nullptr) {
        return MakeNull();
    }
    Write16(data, static_cast<uint16_t>(elementCount));
    // Elements start as null, so an array that is only partly filled can be read and released.
    for (uint32_t i = 0; i < elementCount; ++i) {
        WriteObject(data + kCountHeader + size_t{i} * sizeof(PdfObject), MakeNull());
    }
    return BlockObject(kArray, handle);
}

// Stores the dictionary value as given, without copying it or checking its type. On failure the
// result is null and the dictionary's blocks have not been taken over.
PdfObject MakeStreamIn(ObjectPool* pool, uint32_t dataOffset, uint32_t dataLength, PdfObject dictionary) {
    BlockHandle handle = AllocIn(pool, kStreamBlockSize);
    uint8_t* data = (pool ? pool->Data(handle) : nullptr);
    if (data == nullptr) {
        return MakeNull();
    }
    Write32(data, dataOffset);
    Write32(data + 4, dataLength);
    WriteObject(data + 8, dictionary);
    return BlockObject(kStream, handle);
}

// ---- scalars

uint16_t TypeOf(PdfObject object) { return object.type; }

bool IsReference(PdfObject object) { return object.refFlag != 0; }

// Only a reference designates an object; anything else gives the empty key
// (object 0), which no cross-reference entry matches.
ObjectRef RefKey(PdfObject reference) {
    // The check keeps a direct value, such as the integer 7, from being read as object 7.
    if (!IsReference(reference)) {
        return ObjectRef{};
    }
    return ObjectRef{reference.payload, reference.type};
}

int32_t PayloadOf(PdfObject object) { return static_cast<int32_t>(object.payload); }

float RealOf(PdfObject object) {
    float value;
    std::memcpy(&value, &object.payload, sizeof(value));
    return value;
}

// Compares handles, not contents: two strings with equal bytes in different blocks are not the
// same.
bool SameObject(PdfObject a, PdfObject b) { return a.payload == b.payload && a.type == b.type; }

bool IsNumber(PdfObject object) { return IsDirect(object, kInteger) || IsDirect(object, kReal); }

// Integers beyond 2^24 may be rounded: 16777217 becomes 16777216. A reference to a number gives 0,
// so callers must resolve it first.
float NumberOf(PdfObject object) {
    if (IsDirect(object, kInteger)) {
        return static_cast<float>(PayloadOf(object));
    }
    if (IsDirect(object, kReal)) {
        return RealOf(object);
    }
    return 0.0f;
}

// ---- dictionaries

PdfObject DictGetIn(ObjectPool* pool, PdfObject dictionary, NameId key) {
    BlockView block = BlockOf(pool, dictionary, kDictionary, kCountHeader);
    // Key 0 must be refused, or the search would match the first empty slot.
    if (!block || key == 0) {
        return MakeNull();
    }
    const uint32_t count = SlotCountOf(block);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* slot = SlotAt(block, i);
        // The first match wins if a key occurs twice. The value returned is borrowed; its blocks
        // still belong to the dictionary.
        if (Read32(slot) == key) {
            return ReadObject(slot + 4);
        }
    }
    return MakeNull();
}

// Tells a key stored with a null value from an absent key, which DictGetIn cannot do.
bool DictHasIn(ObjectPool* pool, PdfObject dictionary, NameId key) {
    BlockView block = BlockOf(pool, dictionary, kDictionary, kCountHeader);
    if (!block || key == 0) {
        return false;
    }
    const uint32_t count = SlotCountOf(block);
    for (uint32_t i = 0; i < count; ++i) {
        if (Read32(SlotAt(block, i)) == key) {
            return true;
        }
    }
    return false;
}

// Key 0 marks an empty slot, so a value stored under it could never be
// found again: such a store is ignored.
void DictSetIn(ObjectPool* pool, PdfObject dictionary, NameId key, PdfObject value) {
    BlockView block = BlockOf(pool, dictionary, kDictionary, kCountHeader);
    if (!block || key == 0) {
        return;
    }
    const uint32_t count = SlotCountOf(block);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* slot = SlotAt(block, i);
        const NameId held = Read32(slot);
        // Takes the first slot that holds the key or is empty. The old value is overwritten
        // without being released, and when no slot fits the value is not stored, since a
        // dictionary cannot grow.
        if (held == key || held == 0) {
            Write32(slot, key);
            WriteObject(slot + 4, value);
            return;
        }
    }
}

// Unlike DictSetIn it does not look for the key elsewhere, so filling a dictionary in order needs
// no search per entry.
void DictSetAtIn(ObjectPool* pool, PdfObject dictionary, uint32_t index, NameId key, PdfObject value) {
    BlockView block = BlockOf(pool, dictionary, kDictionary, kCountHeader);
    if (!block || index >= SlotCountOf(block)) {
        return;
    }
    uint8_t* slot = SlotAt(block, index);
    Write32(slot, key);
    // Keeps the rule that an empty slot holds null, whatever value was passed with key 0.
    WriteObject(slot + 4, key == 0 ? MakeNull() : value);
}

// Counts slots, not used entries: a dictionary made with 5 slots and filled with 2 keys gives 5.
// Loops over it must skip entries whose key is 0.
uint32_t DictCountIn(ObjectPool* pool, PdfObject dictionary) {
    BlockView block = BlockOf(pool, dictionary, kDictionary, kCountHeader);
    return block ? SlotCountOf(block) : 0;
}

DictEntry DictEntryAtIn(ObjectPool* pool, PdfObject dictionary, uint32_t index) {
    BlockView block = BlockOf(pool, dictionary, kDictionary, kCountHeader);
    // An index past the end and an empty slot give the same result: key 0 with a null value.
    if (!block || index >= SlotCountOf(block)) {
        return DictEntry{};
    }
    const uint8_t* slot = SlotAt(block, index);
    DictEntry entry;
    entry.key = Read32(slot);
    if (entry.key != 0) {
        entry.value = ReadObject(slot + 4);
    }
    return entry;
}

// ---- arrays

PdfObject ArrayAtIn(ObjectPool* pool, PdfObject array, uint32_t index) {
    BlockView block = BlockOf(pool, array, kArray, kCountHeader);
    // An index past the end cannot be told from a stored null; callers that care compare with
    // ArrayCountIn.
    if (!block || index >= ElementCountOf(block)) {
        return MakeNull();
    }
    return ReadObject(ElementAt(block, index));
}

// The array does not grow, and the element replaced is not released.
void ArraySetIn(ObjectPool* pool, PdfObject array, uint32_t index, PdfObject value) {
    BlockView block = BlockOf(pool, array, kArray, kCountHeader);
    if (!block || index >= ElementCountOf(block)) {
        return;
    }
    WriteObject(ElementAt(block, index), value);
}

uint32_t ArrayCountIn(ObjectPool* pool, PdfObject array) {
    BlockView block = BlockOf(pool, array, kArray, kCountHeader);
    return block ? ElementCountOf(block) : 0;
}

// ---- strings

std::span<const uint8_t> StringDataIn(ObjectPool* pool, PdfObject string) {
    BlockView block = BlockOf(pool, string, kString, kStringHeader);
    if (!block) {
        return {};
    }
    size_t length = Read16(block.data + 2);
    // Cuts the stored length to the block: a 10-byte block with a stored length of 20 gives 10 - 4
    // = 6 bytes.
    if (length > block.size - kStringHeader) {
        length = block.size - kStringHeader;
    }
    // The span points into the pool block and is valid only while that block lives.
    return {block.data + kStringHeader, length};
}

uint16_t StringKindIn(ObjectPool* pool, PdfObject string) {
    BlockView block = BlockOf(pool, string, kString, kStringHeader);
    // Anything that is not a readable string counts as a literal one.
    return block ? Read16(block.data) : uint16_t{kLiteralString};
}

// ---- streams

PdfObject StreamDictIn(ObjectPool* pool, PdfObject stream) {
    BlockView block = BlockOf(pool, stream, kStream, kStreamBlockSize);
    // The dictionary is borrowed from the stream and must not be released separately while the
    // stream still holds it.
    return block ? ReadObject(block.data + 8) : MakeNull();
}

uint32_t StreamDataOffsetIn(ObjectPool* pool, PdfObject stream) {
    BlockView block = BlockOf(pool, stream, kStream, kStreamBlockSize);
    // An offset of 0 is also the answer for a value that is no stream, so it proves nothing by
    // itself.
    return block ? Read32(block.data) : 0;
}

uint32_t StreamDataLengthIn(ObjectPool* pool, PdfObject stream) {
    BlockView block = BlockOf(pool, stream, kStream, kStreamBlockSize);
    return block ? Read32(block.data + 4) : 0;
}

// ---- ownership

PdfObject DeepCopyIn(ObjectPool* pool, PdfObject object, uint32_t nestingLimit) {
    return DeepCopyAtIn(pool, object, 0, nestingLimit);
}

void ReleaseIn(ObjectPool* pool, PdfObject object, uint32_t nestingLimit) {
    ReleaseAtIn(pool, object, 0, nestingLimit);
}


// ---- on a document

OwnedObject MakeString(Document& doc, const uint8_t* bytes, uint32_t length, uint16_t kind) { return OwnedObject(doc, MakeStringIn(&doc.Pool(), bytes, length, kind)); }
// A failed allocation gives an owner that holds null; its destructor then releases null, which
// does nothing.
OwnedObject MakeDictionary(Document& doc, uint32_t slotCount) { return OwnedObject(doc, MakeDictionaryIn(&doc.Pool(), slotCount)); }
OwnedObject MakeArray(Document& doc, uint32_t elementCount) { return OwnedObject(doc, MakeArrayIn(&doc.Pool(), elementCount)); }
// When the result is null the dictionary still belongs to the caller, who has to release it.
OwnedObject MakeStream(Document& doc, uint32_t dataOffset, uint32_t dataLength, PdfObject dictionary) { return OwnedObject(doc, MakeStreamIn(&doc.Pool(), dataOffset, dataLength, dictionary)); }
PdfObject DictGet(const Document& doc, PdfObject dictionary, NameId key) { return DictGetIn(&doc.Pool(), dictionary, key); }
bool DictHas(const Document& doc, PdfObject dictionary, NameId key) { return DictHasIn(&doc.Pool(), dictionary, key); }
// The stored value's blocks now hang on the dictionary, so a value held by an OwnedObject should
// be passed with Take, not Get; otherwise both would free them.
void DictSet(Document& doc, PdfObject dictionary, NameId key, PdfObject value) { return DictSetIn(&doc.Pool(), dictionary, key, value); }
void DictSetAt(Document& doc, PdfObject dictionary, uint32_t index, NameId key, PdfObject value) { return DictSetAtIn(&doc.Pool(), dictionary, index, key, value); }
uint32_t DictCount(const Document& doc, PdfObject dictionary) { return DictCountIn(&doc.Pool(), dictionary); }
DictEntry DictEntryAt(const Document& doc, PdfObject dictionary, uint32_t index) { return DictEntryAtIn(&doc.Pool(), dictionary, index); }
PdfObject ArrayAt(const Document& doc, PdfObject array, uint32_t index) { return ArrayAtIn(&doc.Pool(), array, index); }
void ArraySet(Document& doc, PdfObject array, uint32_t index, PdfObject value) { return ArraySetIn(&doc.Pool(), array, index, value); }
uint32_t ArrayCount(const Document& doc, PdfObject array) { return ArrayCountIn(&doc.Pool(), array); }
std::span<const uint8_t> StringData(const Document& doc, PdfObject string) { return StringDataIn(&doc.Pool(), string); }
uint16_t StringKind(const Document& doc, PdfObject string) { return StringKindIn(&doc.Pool(), string); }
PdfObject StreamDict(const Document& doc, PdfObject stream) { return StreamDictIn(&doc.Pool(), stream); }
uint32_t StreamDataOffset(const Document& doc, PdfObject stream) { return StreamDataOffsetIn(&doc.Pool(), stream); }
uint32_t StreamDataLength(const Document& doc, PdfObject stream) { return StreamDataLengthIn(&doc.Pool(), stream); }
// Uses the same limit as Release. The deepest container copied lies at limit - 1, and Release
// still visits its children, so under an unchanged limit the whole copy can be freed.
OwnedObject DeepCopy(Document& doc, PdfObject object) {
    return OwnedObject(doc, DeepCopyIn(&doc.Pool(), object, doc.limits.nesting));
}
size_t BlockBytes(const Document& doc, PdfObject object, bool* complete) {
    return BlockBytesAtIn(&doc.Pool(), object, 0, doc.limits.nesting, complete);
}
// The value and any copies of it carry dead handles afterwards and must not be used.
void Release(Document& doc, PdfObject object) { ReleaseIn(&doc.Pool(), object, doc.limits.nesting); }

}  // namespace velpra
