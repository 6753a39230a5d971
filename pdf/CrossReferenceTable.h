#pragma once
// Object number and generation -> where the object is. Sections are read
// newest first and the first definition of an object wins. Objects with
// generation 0 and numbers 1..size sit in a dense array, bounded by what the
// file can hold; everything else goes to a hash map.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "pdf/PdfObject.h"

namespace velpra {

// What made the table be rebuilt from a scan of the file (several may fire).
enum RepairTrigger : uint32_t {
    kRepairStartOffset = 1,   // the offset before "%%EOF" leads to no section
    kRepairChainOffset = 2,   // a Prev or XRefStm offset leads to no section
    kRepairTrailer = 4,       // no trailer dictionary, or one without Root
    kRepairCatalog = 8,       // the catalog does not resolve to a dictionary
    kRepairPagesRoot = 16,    // the catalog's Pages is no page-tree node
    kRepairNoPages = 32,      // the page tree has no page, the file holds pages
};

struct XrefEntry {
    enum Kind : uint8_t { kEmpty = 0, kInFile = 1, kCompressed = 2 };
    Kind kind = kEmpty;
    uint32_t offset = 0;        // kInFile: byte offset; kCompressed: object stream number
    uint32_t streamIndex = 0;   // kCompressed: index inside the object stream
};

class CrossReferenceTable {
public:
    CrossReferenceTable() = default;
    virtual ~CrossReferenceTable();

    // Empties the table and sizes it for objects 1..size; the dense part is
    // capped at denseLimit slots, the rest stays sparse.
    void Reset(uint32_t size, uint32_t denseLimit);
    uint32_t Size() const { return size_; }

    void Add(ObjectRef ref, uint32_t offset);
    void AddCompressed(uint32_t number, uint32_t streamNumber, uint32_t index);
    // Counts the changes made to the table, so that what was read through it
    // can tell whether it still holds.
    uint32_t Changes() const { return changes_; }

    // The table is rebuilt at most once per file: what fired, and whether
    // the scan was made. Emptying the table keeps both.
    void NoteTrigger(uint32_t trigger) { triggers_ |= trigger; }
    uint32_t Triggers() const { return triggers_; }
    void MarkScanned() { scanned_ = true; }
    bool Scanned() const { return scanned_; }
    // Section entries whose offsets counted from a header after leading bytes.
    void NoteShiftedOffsets() { shiftedOffsets_ = true; }
    bool ShiftedOffsets() const { return shiftedOffsets_; }

    XrefEntry Lookup(ObjectRef ref) const;
    // Offset of an object stored in the file.
    std::optional<uint32_t> LookupOffset(ObjectRef ref) const;
    // Offset reported for errors about ref: its own, or its object stream's.
    uint32_t ErrorOffsetOf(ObjectRef ref) const;

    // Every entry, for walking the whole table (tests, fuzzing).
    template <typename Fn>
    void ForEach(Fn&& fn) const {
        for (size_t i = 0; i < dense_.size(); ++i) {
            if (dense_[i].kind != XrefEntry::kEmpty) {
                fn(ObjectRef{static_cast<uint32_t>(i + 1), 0}, dense_[i]);
            }
        }
        for (const auto& [ref, entry] : sparse_) {
            if (entry.kind != XrefEntry::kEmpty) {
                fn(ref, entry);
            }
        }
    }

private:
    XrefEntry* Slot(ObjectRef ref, bool create);
    const XrefEntry* Find(ObjectRef ref) const;

    uint32_t size_ = 0;
    uint32_t changes_ = 0;
    uint32_t triggers_ = 0;
    bool scanned_ = false;
    bool shiftedOffsets_ = false;
    std::vector<XrefEntry> dense_;
    std::unordered_map<ObjectRef, XrefEntry, ObjectRefHash> sparse_;
};

}  // namespace velpra
