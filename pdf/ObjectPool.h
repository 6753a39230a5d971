#pragma once
// Allocator of every string, dictionary, array and stream block of the open
// file. A PdfObject holds a 32-bit block handle rather than an address, so the
// 8-byte value keeps its layout on 64-bit systems; the pool maps handles back
// to memory. Handles are never reused until FreeAll, which makes a second
// release of the same block, or a release of a stale handle, harmless.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velpra {

using BlockHandle = uint32_t;

class ObjectPool {
public:
    ObjectPool() = default;
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    virtual ~ObjectPool();

    // Returns 0 when the block cannot be allocated. Blocks are not zeroed.
    BlockHandle Alloc(size_t size);
    // Address of a registered block, or nullptr.
    uint8_t* Data(BlockHandle handle) const;
    size_t SizeOf(BlockHandle handle) const;
    bool IsRegistered(BlockHandle handle) const { return Data(handle) != nullptr; }
    // Frees a registered block; anything else is left alone.
    void Free(BlockHandle handle);
    void FreeAll();
    size_t LiveBlocks() const { return live_; }

private:
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
    };
    std::vector<Block> blocks_;  // handle n lives at index n - 1
    size_t live_ = 0;
};

// The current Session's pool (no-ops without a Session).
BlockHandle PoolAlloc(size_t size);
uint8_t* PoolData(BlockHandle handle);
void PoolFree(BlockHandle handle);
void PoolFreeAll();

}  // namespace velpra
