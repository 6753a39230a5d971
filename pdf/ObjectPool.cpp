#include "pdf/ObjectPool.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace velpra {

namespace {

constexpr uint32_t kIndexMask = ObjectPool::kMaxSlots;

BlockHandle HandleOf(uint32_t index, uint32_t generation) {
    return (generation << ObjectPool::kIndexBits) | (index + 1);
}

#if defined(__SANITIZE_ADDRESS__)
// Every block alone, so that the address sanitizer sees each one's bounds.
constexpr bool kCarveSmallBlocks = false;
#else
constexpr bool kCarveSmallBlocks = true;
#endif

// The size class of a small block: 16 << class bytes hold it.
uint8_t SizeClassOf(size_t size) {
    uint8_t sizeClass = 0;
    while ((size_t{16} << sizeClass) < size) ++sizeClass;
    return sizeClass;
}

}  // namespace

ObjectPool::~ObjectPool() { ReleaseBlocks(); }

uint8_t* ObjectPool::TakeBytes(size_t size, uint8_t* sizeClass) {
    if (!kCarveSmallBlocks || size > kLargestSmallBlock) {
        *sizeClass = kAlone;
        return new (std::nothrow) uint8_t[size == 0 ? 1 : size];
    }
    const uint8_t c = SizeClassOf(size);
    *sizeClass = c;
    if (uint8_t* block = freeBlocks_[c]) {
        std::memcpy(&freeBlocks_[c], block, sizeof(uint8_t*));
        return block;
    }
    const size_t blockBytes = size_t{16} << c;
    if (slabUsed_ + blockBytes > kSlabBytes) {
        try {
            slabs_.reserve(slabs_.size() + 1);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        std::unique_ptr<uint8_t[]> slab(new (std::nothrow) uint8_t[kSlabBytes]);
        if (!slab) return nullptr;
        slabs_.push_back(std::move(slab));  // within the reserved capacity
        slabUsed_ = 0;
    }
    uint8_t* block = slabs_.back().get() + slabUsed_;
    slabUsed_ += blockBytes;
    return block;
}

void ObjectPool::GiveBack(uint8_t* bytes, uint8_t sizeClass) {
    if (sizeClass == kAlone) {
        delete[] bytes;
        return;
    }
    std::memcpy(bytes, &freeBlocks_[sizeClass], sizeof(uint8_t*));
    freeBlocks_[sizeClass] = bytes;
}

void ObjectPool::ReleaseBlocks() {
    for (Slot& slot : slots_) {
        if (slot.bytes != nullptr && slot.sizeClass == kAlone) delete[] slot.bytes;
        slot.bytes = nullptr;
    }
    freeBlocks_.fill(nullptr);
    slabs_.clear();
    slabs_.shrink_to_fit();
    slabUsed_ = kSlabBytes;
}

BlockHandle ObjectPool::Alloc(size_t size) {
    if (size > std::numeric_limits<uint32_t>::max()) {
        return 0;
    }
    uint32_t index = 0;
    if (!free_.empty()) {
        index = free_.back();
    } else {
        if (slots_.size() >= kMaxSlots) {
            return 0;
        }
        try {
            // Room in the free list for every slot (Free never allocates),
            // made first so that a failure leaves the slots as they were.
            if (free_.capacity() < slots_.size() + 1) {
                free_.reserve(std::max(slots_.capacity(), slots_.size() + 1));
            }
            slots_.emplace_back();
        } catch (const std::bad_alloc&) {
            return 0;
        }
        index = static_cast<uint32_t>(slots_.size() - 1);
        free_.push_back(index);  // within the reserved capacity
    }
    uint8_t sizeClass = kAlone;
    uint8_t* bytes = TakeBytes(size, &sizeClass);
    if (bytes == nullptr) {
        return 0;
    }
    free_.pop_back();
    Slot& slot = slots_[index];
    slot.bytes = bytes;
    slot.size = static_cast<uint32_t>(size);
    slot.sizeClass = sizeClass;
    ++live_;
    return HandleOf(index, slot.generation);
}

const ObjectPool::Slot* ObjectPool::LiveSlot(BlockHandle handle) const {
    const uint32_t number = handle & kIndexMask;
    if (number == 0 || number > slots_.size()) {
        return nullptr;
    }
    const Slot& slot = slots_[number - 1];
    if (!slot.bytes || slot.generation != handle >> kIndexBits) {
        return nullptr;
    }
    return &slot;
}

uint8_t* ObjectPool::Data(BlockHandle handle) const {
    const Slot* slot = LiveSlot(handle);
    return slot != nullptr ? slot->bytes : nullptr;
}

size_t ObjectPool::SizeOf(BlockHandle handle) const {
    const Slot* slot = LiveSlot(handle);
    return slot != nullptr ? slot->size : 0;
}

void ObjectPool::Free(BlockHandle handle) {
    if (LiveSlot(handle) == nullptr) {
        return;
    }
    const uint32_t index = (handle & kIndexMask) - 1;
    Slot& slot = slots_[index];
    GiveBack(slot.bytes, slot.sizeClass);
    slot.bytes = nullptr;
    slot.size = 0;
    --live_;
    // Once its generations are used up, a slot is kept out of use: a handle
    // that old can then never match a block given out later.
    if (++slot.generation < kGenerations) {
        free_.push_back(index);  // within the reserved capacity
    }
}

void ObjectPool::FreeAll() {
    ReleaseBlocks();
    slots_.clear();
    slots_.shrink_to_fit();
    free_.clear();
    free_.shrink_to_fit();
    live_ = 0;
}

}  // namespace velpra
