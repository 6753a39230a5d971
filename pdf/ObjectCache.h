#pragma once
// Parsed indirect objects of the open file, kept so that each is parsed once.
// The cache owns what it keeps and hands out copies: a caller may change or
// release what it gets without touching the cache. What it keeps is bounded
// by the document's objectCacheBytes, counted over the pool blocks of the
// kept values (and a fixed cost per entry); when full, the entries used least
// recently go first.
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

class ObjectCache {
public:
    explicit ObjectCache(Document& doc);
    ObjectCache(const ObjectCache&) = delete;
    ObjectCache& operator=(const ObjectCache&) = delete;
    virtual ~ObjectCache();

    // Whether a resolution now may use the cache. Not while it is suspended
    // (the table is being built), nor inside the resolution of a stream's
    // Length (which has less depth left than one from the top), nor while an
    // object stream is being decoded (its objects are not available yet).
    bool Active() const;

    // A copy of the value kept for ref, owned by the caller; none when the
    // cache keeps nothing for ref.
    std::optional<OwnedObject> Find(ObjectRef ref);
    // Keeps value, the object ref resolved to, and returns a copy of it; or,
    // when value cannot be kept (larger than the whole budget, or nested
    // deeper than a copy reaches), value itself.
    OwnedObject Keep(ObjectRef ref, OwnedObject value);

    // Drops what is kept for ref, if anything: an object read once more at
    // most (a page's dictionary and contents) need not hold the budget.
    void Forget(ObjectRef ref);
    void Clear();
    size_t Count() const { return entries_.size(); }
    // What the entries cost against the budget.
    size_t Bytes() const { return bytes_; }

    // Stops the cache (and empties it) while alive.
    class Suspension {
    public:
        explicit Suspension(ObjectCache& cache);
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;
        ~Suspension();

    private:
        ObjectCache& cache_;
    };

private:
    struct Entry {
        OwnedObject value;
        size_t cost = 0;
        std::list<ObjectRef>::iterator place;  // in order_
    };
    // Empties the cache when the cross-reference table has changed since
    // the entries were parsed.
    void CheckTable();

    Document& doc_;
    std::unordered_map<ObjectRef, Entry, ObjectRefHash> entries_;
    std::list<ObjectRef> order_;  // most recently used first
    size_t bytes_ = 0;
    uint32_t tableChanges_ = 0;
    uint32_t suspended_ = 0;
};

}  // namespace velpra
