#pragma once
// Allocator of every string, dictionary, array and stream block of the open
// file. A PdfObject holds a 32-bit block handle rather than an address, so the
// 8-byte value keeps its layout on 64-bit systems; the pool maps handles back
// to memory. A freed block's slot is given out again, under a new generation:
// a handle carries its slot's generation in its top bits and is checked
// against it on every access, so a second release of the same block, or any
// use of a stale handle, finds nothing and does nothing. A slot whose
// generations are used up is retired rather than reused. Handle 0 is never
// valid. Small blocks (the strings, arrays and dictionaries of content and
// objects, one or more per token) are carved from shared slabs, so that a
// token costs no heap allocation of its own; larger ones are allocated alone.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velpra {

using BlockHandle = uint32_t;

class ObjectPool {
public:
    // Handles: slot index + 1 in the low bits, the slot's generation above.
    static constexpr uint32_t kIndexBits = 24;
    static constexpr uint32_t kMaxSlots = (1u << kIndexBits) - 1;
    static constexpr uint32_t kGenerations = 1u << (32 - kIndexBits);

    ObjectPool() = default;
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    virtual ~ObjectPool();

    // Returns 0 when the block cannot be allocated. Blocks are not zeroed.
    BlockHandle Alloc(size_t size);
    // Address of a live block, or nullptr.
    uint8_t* Data(BlockHandle handle) const;
    size_t SizeOf(BlockHandle handle) const;
    bool IsRegistered(BlockHandle handle) const { return Data(handle) != nullptr; }
    // Frees a live block; anything else is left alone.
    void Free(BlockHandle handle);
    void FreeAll();
    size_t LiveBlocks() const { return live_; }
    // Slots held, live or not: what the pool costs beside the blocks.
    size_t SlotCount() const { return slots_.size(); }

    // Largest block carved from a slab, and a slab's size.
    static constexpr size_t kLargestSmallBlock = 128;
    static constexpr size_t kSlabBytes = 64 * 1024;

private:
    static constexpr uint8_t kAlone = 0xFF;  // sizeClass of a block allocated alone
    // 16 bytes: a long document holds many of them for as long as it is open.
    struct Slot {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        uint16_t generation = 0;  // kGenerations once retired
        uint8_t sizeClass = kAlone;
    };
    static_assert(kGenerations <= 0xFFFF, "a slot's generation fits its field");
    const Slot* LiveSlot(BlockHandle handle) const;
    // A block of size bytes, and its size class (kAlone when allocated by
    // itself); nullptr when there is no memory.
    uint8_t* TakeBytes(size_t size, uint8_t* sizeClass);
    void GiveBack(uint8_t* bytes, uint8_t sizeClass);
    void ReleaseBlocks();

    // Size classes of 16, 32, 64 and 128 bytes: each has a list of freed
    // blocks, linked through their first bytes.
    static constexpr size_t kSizeClasses = 4;
    std::array<uint8_t*, kSizeClasses> freeBlocks_{};
    std::vector<std::unique_ptr<uint8_t[]>> slabs_;
    size_t slabUsed_ = kSlabBytes;  // bytes given out of the newest slab

    std::vector<Slot> slots_;
    // Slots free to be given out again, the most recently freed last. Its
    // capacity follows the slots', so that Free never allocates.
    std::vector<uint32_t> free_;
    size_t live_ = 0;
};

}  // namespace velpra
