#include "pdf/ObjectPool.h"

#include <limits>
#include <new>

#include "api/Session.h"

namespace velpra {

ObjectPool::~ObjectPool() = default;

BlockHandle ObjectPool::Alloc(size_t size) {
    if (blocks_.size() >= std::numeric_limits<BlockHandle>::max() - 1) {
        return 0;
    }
    Block block;
    block.bytes.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (!block.bytes) {
        return 0;
    }
    block.size = size;
    try {
        blocks_.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ++live_;
    return static_cast<BlockHandle>(blocks_.size());
}

uint8_t* ObjectPool::Data(BlockHandle handle) const {
    if (handle == 0 || handle > blocks_.size()) {
        return nullptr;
    }
    return blocks_[handle - 1].bytes.get();
}

size_t ObjectPool::SizeOf(BlockHandle handle) const {
    if (Data(handle) == nullptr) {
        return 0;
    }
    return blocks_[handle - 1].size;
}

void ObjectPool::Free(BlockHandle handle) {
    if (Data(handle) == nullptr) {
        return;
    }
    blocks_[handle - 1].bytes.reset();
    blocks_[handle - 1].size = 0;
    --live_;
}

void ObjectPool::FreeAll() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    live_ = 0;
}

BlockHandle PoolAlloc(size_t size) {
    Session* session = CurrentSession();
    return session ? session->objectPool.Alloc(size) : 0;
}

uint8_t* PoolData(BlockHandle handle) {
    Session* session = CurrentSession();
    return session ? session->objectPool.Data(handle) : nullptr;
}

void PoolFree(BlockHandle handle) {
    if (Session* session = CurrentSession()) {
        session->objectPool.Free(handle);
    }
}

void PoolFreeAll() {
    if (Session* session = CurrentSession()) {
        session->objectPool.FreeAll();
    }
}

}  // namespace velpra
