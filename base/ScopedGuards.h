#pragma once
// The two guards every recursion over file structure uses: a depth counter
// that restores itself, and a scoped entry in the set of objects being built
// (or run) now, which stops a structure that leads back to itself.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace velpra {

// Counts one level of depth while alive. Entered() is false when the level
// would pass limit; the counter is then left as it was.
class DepthGuard {
public:
    DepthGuard(uint32_t& depth, uint32_t limit) : depth_(depth), entered_(depth < limit) {
        if (entered_) ++depth_;
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    ~DepthGuard() {
        if (entered_) --depth_;
    }
    bool Entered() const { return entered_; }

private:
    uint32_t& depth_;
    bool entered_;
};

// The keys being built now, innermost last.
template <typename Key>
class ActiveSet {
public:
    bool Contains(const Key& key) const { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }
    size_t Size() const { return keys_.size(); }

private:
    template <typename>
    friend class ActiveEntry;
    std::vector<Key> keys_;
};

// Puts key into set while alive. Entered() is false when key is in the set
// already (the structure led back to it) or the set holds limit keys; the set
// is then left as it was.
template <typename Key>
class ActiveEntry {
public:
    ActiveEntry(ActiveSet<Key>& set, const Key& key, uint32_t limit)
        : set_(set), entered_(set.keys_.size() < limit && !set.Contains(key)) {
        if (entered_) set_.keys_.push_back(key);
    }
    ActiveEntry(const ActiveEntry&) = delete;
    ActiveEntry& operator=(const ActiveEntry&) = delete;
    ~ActiveEntry() {
        if (entered_) set_.keys_.pop_back();
    }
    bool Entered() const { return entered_; }

private:
    ActiveSet<Key>& set_;
    bool entered_;
};

}  // namespace velpra
