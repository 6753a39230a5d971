/*
 * Serves repeat resolutions of an indirect object with deep copies, using a map keyed by reference
 * and a list ordered by use. Each entry stores its position in that list and its cost, so map,
 * list and byte total must change together. Find and Keep first compare the table's change count,
 * so values parsed under an older table are not handed out.
 */
#include "pdf/ObjectCache.h"

#include <utility>

#include "pdf/Document.h"
#include "pdf/ObjectStreamCache.h"

namespace velpra {

namespace {

// What an entry costs beside its value's blocks: its map and list nodes,
// roughly. It also bounds the number of entries whose values hold no block.
constexpr size_t kEntryCost = 96;

}  // namespace

ObjectCache::ObjectCache(Document& doc) : doc_(doc) {}

ObjectCache::~ObjectCache() = default;

bool ObjectCache::Active() const {
    return suspended_ == 0 && doc_.limits.objectCacheBytes > 0 && doc_.recursion.lengthResolution == 0 &&
           !(doc_.objectStreams && doc_.objectStreams->Loading());
}

void ObjectCache::CheckTable() {
    if (doc_.xref.Changes() != tableChanges_) {
        Clear();
        tableChanges_ = doc_.xref.Changes();
    }
}

std::optional<OwnedObject> ObjectCache::Find(ObjectRef ref) {
    CheckTable();
    auto it = entries_.find(ref);
    if (it == entries_.end()) {
        return std::nullopt;
    }
    // Relinking the node keeps its iterator valid, so the entry's stored place needs no update.
    order_.splice(order_.begin(), order_, it->second.place);
    return DeepCopy(doc_, it->second.value.Get());
}

OwnedObject ObjectCache::Keep(ObjectRef ref, OwnedObject value) {
    CheckTable();
    bool complete = true;
    const size_t cost = BlockBytes(doc_, value.Get(), &complete) + kEntryCost;
    const size_t budget = doc_.limits.objectCacheBytes;
    if (!complete || cost > budget) {
        return value;
    }
    // Kept while this one was parsed (a resolution inside its own).
    Forget(ref);
    // With a budget of 1000, 900 bytes held and a cost of 196, entries go until at most 804
    // remain. As cost fits the budget, the loop ends by an empty list at the latest.
    while (bytes_ + cost > budget && !order_.empty()) {
        auto oldest = entries_.find(order_.back());
        bytes_ -= oldest->second.cost;
        entries_.erase(oldest);
        order_.pop_back();
    }
    OwnedObject copy = DeepCopy(doc_, value.Get());
    order_.push_front(ref);
    entries_.emplace(ref, Entry{std::move(value), cost, order_.begin()});
    bytes_ += cost;
    return copy;
}

void ObjectCache::Forget(ObjectRef ref) {
    if (auto it = entries_.find(ref); it != entries_.end()) {
        bytes_ -= it->second.cost;
        order_.erase(it->second.place);
        entries_.erase(it);
    }
}

void ObjectCache::Clear() {
    entries_.clear();
    order_.clear();
    bytes_ = 0;
}

ObjectCache::Suspension::Suspension(ObjectCache& cache) : cache_(cache) {
    // A count rather than a flag, so overlapping suspensions keep the cache off until the last one
    // ends.
    ++cache_.suspended_;
    cache_.Clear();
}

ObjectCache::Suspension::~Suspension() { --cache_.suspended_; }

}  // namespace velpra
