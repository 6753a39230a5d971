// Hashes of PDF values by what they say.
#include "pdf/ContentHash.h"

#include "pdf/Document.h"

namespace velpra {

namespace {

// Containers nested deeper than this count by their type alone.
constexpr uint32_t kMaxHashDepth = 32;

// Takes the low byte first by shifting, so the result does not depend on the machine's byte order.
// The outcome depends on the order of calls, which makes the order of array elements and string
// bytes count.
uint64_t Mix(uint64_t hash, uint64_t value) {
    // FNV-1a over the value's eight bytes.
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// The starting value mixes in the type and whether the value is a reference, so equal payloads of
// different types start apart. References are not followed, so objects that refer to each other
// cannot cause endless recursion.
uint64_t HashAt(const Document& doc, PdfObject value, uint32_t depth) {
    uint64_t hash = Mix(0xCBF29CE484222325ull, (uint64_t{IsReference(value)} << 32) | TypeOf(value));
    if (IsReference(value)) {
        const ObjectRef ref = RefKey(value);
        return Mix(hash, (uint64_t{ref.number} << 16) | ref.generation);
    }
    // Scalars and strings at this depth also count by type alone; references were handled above.
    if (depth >= kMaxHashDepth) return hash;
    switch (TypeOf(value)) {
        case kString:
            for (uint8_t byte : StringData(doc, value)) hash = Mix(hash, byte);
            return hash;
        case kArray: {
            const uint32_t count = ArrayCount(doc, value);
            for (uint32_t i = 0; i < count; ++i) hash = Mix(hash, HashAt(doc, ArrayAt(doc, value, i), depth + 1));
            return Mix(hash, count);
        }
        case kDictionary: {
            // Order of entries does not matter: their hashes are summed.
            uint64_t entries = 0;
            const uint32_t count = DictCount(doc, value);
            for (uint32_t i = 0; i < count; ++i) {
                const DictEntry entry = DictEntryAt(doc, value, i);
                // Mixing the key into its value's hash ties the pair together, so swapping the
                // values of two keys changes the sum. Entries with key 0 are left out.
                if (entry.key != 0) entries += Mix(HashAt(doc, entry.value, depth + 1), entry.key);
            }
            return Mix(hash, entries);
        }
        case kStream:
            hash = Mix(hash, (uint64_t{StreamDataOffset(doc, value)} << 32) | StreamDataLength(doc, value));
            return Mix(hash, HashAt(doc, StreamDict(doc, value), depth + 1));
        default:
            return Mix(hash, static_cast<uint32_t>(PayloadOf(value)));
    }
}

}  // namespace

uint64_t ContentHash(const Document& doc, PdfObject value) { return HashAt(doc, value, 0); }

}  // namespace velpra
