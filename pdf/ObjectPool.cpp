#include "pdf/ObjectPool.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace velpra {

namespace {

constexpr uint32_t kIndexMask = ObjectPool::kMaxSlots;

BlockHandle HandleOf(uint32_t index, uint32_t generation) {
    return (generation << ObjectPool::kIndexBits) | (index + 1);
}

}  // namespace

ObjectPool::~ObjectPool() = default;

BlockHandle ObjectPool::Alloc(size_t size) {
    if (size > std::numeric_limits<uint32_t>::max()) {
        return 0;
    }
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (!bytes) {
        return 0;
    }
    if (!free_.empty()) {
        const uint32_t index = free_.back();
        free_.pop_back();
        Slot& slot = slots_[index];
        slot.bytes = std::move(bytes);
        slot.size = static_cast<uint32_t>(size);
        ++live_;
        return HandleOf(index, slot.generation);
    }
    if (slots_.size() >= kMaxSlots) {
        return 0;
    }
    try {
        // Room in the free list for every slot (Free never allocates), made
        // first so that a failure leaves the slots as they were.
        if (free_.capacity() < slots_.size() + 1) {
            free_.reserve(std::max(slots_.capacity(), slots_.size() + 1));
        }
        slots_.emplace_back();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const uint32_t index = static_cast<uint32_t>(slots_.size() - 1);
    Slot& slot = slots_[index];
    slot.bytes = std::move(bytes);
    slot.size = static_cast<uint32_t>(size);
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
    return slot != nullptr ? slot->bytes.get() : nullptr;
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
    slot.bytes.reset();
    slot.size = 0;
    --live_;
    // Once its generations are used up, a slot is kept out of use: a handle
    // that old can then never match a block given out later.
    if (++slot.generation < kGenerations) {
        free_.push_back(index);  // within the reserved capacity
    }
}

void ObjectPool::FreeAll() {
    slots_.clear();
    slots_.shrink_to_fit();
    free_.clear();
    free_.shrink_to_fit();
    live_ = 0;
}

}  // namespace velpra
