/*
 * Maps object references to where the object lies, either a file offset or a place in an object
 * stream. Generation 0 numbers within the size given to Reset and its dense limit sit in a vector;
 * other references go to a map. Slot hides that split from the other methods. The first definition
 * of a reference wins, so callers add the entries that should prevail first, and Reset is what
 * clears them.
 */
#include "pdf/CrossReferenceTable.h"

#include <algorithm>

namespace velpra {

CrossReferenceTable::~CrossReferenceTable() = default;

void CrossReferenceTable::Reset(uint32_t size, uint32_t denseLimit) {
    ++changes_;
    size_ = size;
    dense_.clear();
    sparse_.clear();
    dense_.resize(std::min(size, denseLimit));
}

// After Reset(1000, 100), number 100 with generation 0 is dense_[99], while number 101, number 0
// or a nonzero generation uses the map. With create false a miss gives null and inserts nothing,
// which is what lets Find cast away const.
XrefEntry* CrossReferenceTable::Slot(ObjectRef ref, bool create) {
    if (ref.generation == 0 && ref.number >= 1 && ref.number <= dense_.size()) {
        return &dense_[ref.number - 1];
    }
    if (create) {
        return &sparse_[ref];
    }
    auto it = sparse_.find(ref);
    return it == sparse_.end() ? nullptr : &it->second;
}

const XrefEntry* CrossReferenceTable::Find(ObjectRef ref) const {
    return const_cast<CrossReferenceTable*>(this)->Slot(ref, false);
}

void CrossReferenceTable::Add(ObjectRef ref, uint32_t offset) {
    XrefEntry* slot = Slot(ref, true);
    if (slot->kind == XrefEntry::kEmpty) {
        ++changes_;
        slot->kind = XrefEntry::kInFile;
        slot->offset = offset;
        slot->streamIndex = 0;
    }
}

void CrossReferenceTable::AddCompressed(uint32_t number, uint32_t streamNumber, uint32_t index) {
    XrefEntry* slot = Slot(ObjectRef{number, 0}, true);
    if (slot->kind == XrefEntry::kEmpty) {
        ++changes_;
        slot->kind = XrefEntry::kCompressed;
        // For a compressed entry offset holds the number of the containing stream, not a byte
        // position, so check kind before using it.
        slot->offset = streamNumber;
        slot->streamIndex = index;
    }
}

XrefEntry CrossReferenceTable::Lookup(ObjectRef ref) const {
    const XrefEntry* slot = Find(ref);
    return slot ? *slot : XrefEntry{};
}

std::optional<uint32_t> CrossReferenceTable::LookupOffset(ObjectRef ref) const {
    const XrefEntry* slot = Find(ref);
    if (slot == nullptr || slot->kind != XrefEntry::kInFile) {
        return std::nullopt;
    }
    return slot->offset;
}

uint32_t CrossReferenceTable::ErrorOffsetOf(ObjectRef ref) const {
    const XrefEntry* slot = Find(ref);
    if (slot == nullptr) {
        return 0;
    }
    if (slot->kind == XrefEntry::kInFile) {
        return slot->offset;
    }
    if (slot->kind == XrefEntry::kCompressed) {
        // A compressed object has no offset of its own, so its stream's offset is given, or 0 when
        // that stream is not itself in the file.
        return LookupOffset(ObjectRef{slot->offset, 0}).value_or(0);
    }
    return 0;
}

}  // namespace velpra
