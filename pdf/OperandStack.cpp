/*
 * Keeps operands in a vector, bottom first, and folds the entries above the nearest mark into an
 * array or dictionary. Push and Pop keep marks_ equal to the marks held, and FindTopMark relies on
 * that count. The stack itself releases no blocks, not even when destroyed: the two builders hand
 * each entry to the new container or release it, and ReleaseAndClear frees whatever is left.
 */
#include "pdf/OperandStack.h"

#include <unordered_map>

#include "pdf/Document.h"
#include "pdf/Limits.h"

namespace velpra {

namespace {

bool IsMark(PdfObject object) { return IsDirect(object, kMark); }

}  // namespace

// Reserved at the first push rather than here: every page holds a stack
// from the time the file opens.
OperandStack::OperandStack() = default;

OperandStack::~OperandStack() = default;

void OperandStack::Push(PdfObject object) {
    if (entries_.capacity() == 0) entries_.reserve(kInitialCapacity);
    entries_.push_back(object);
    if (IsMark(object)) {
        ++marks_;
    }
}

PdfObject OperandStack::Pop() {
    if (entries_.empty()) {
        return MakeNull();
    }
    PdfObject top = entries_.back();
    entries_.pop_back();
    if (IsMark(top)) {
        --marks_;
    }
    return top;
}

// Goes through Pop, so that marks_ is counted down for each mark removed.
void OperandStack::Drop(uint32_t n) {
    while (n > 0 && !entries_.empty()) {
        Pop();
        --n;
    }
}

PdfObject OperandStack::Peek() const { return entries_.empty() ? MakeNull() : entries_.back(); }

PdfObject OperandStack::Get(uint32_t index) const {
    return index < entries_.size() ? entries_[index] : MakeNull();
}

void OperandStack::Clear() {
    entries_.clear();
    marks_ = 0;
}

void OperandStack::ClearAndFree() {
    Clear();
    // Clearing a vector keeps its capacity; the swap gives the storage away, and the next Push
    // reserves again.
    std::vector<PdfObject>().swap(entries_);
}

bool OperandStack::FindTopMark(uint32_t* index) const {
    if (marks_ == 0) {
        return false;
    }
    for (size_t i = entries_.size(); i > 0; --i) {
        if (IsMark(entries_[i - 1])) {
            *index = static_cast<uint32_t>(i - 1);
            return true;
        }
    }
    return false;
}

bool BuildArrayOnStack(Document& doc, OperandStack& stack, PdfObject* built) {
    uint32_t mark = 0;
    if (!stack.FindTopMark(&mark)) {
        return false;
    }
    // With the mark at index 2 and six entries in all, n is 3.
    const uint32_t n = stack.Count() - mark - 1;
    PdfObject array = n <= kMaxContainerSlots ? MakeArray(doc, n).Take() : MakeNull();
    // Pop yields the last element first, so slots are filled from the end to keep stack order.
    for (uint32_t i = n; i > 0; --i) {
        PdfObject element = stack.Pop();
        if (IsDirect(array, kArray)) {
            ArraySet(doc, array, i - 1, element);
        } else {
            Release(doc, element);
        }
    }
    // The n pops have left the mark on top.
    stack.Drop(1);
    stack.Push(array);
    // The caller gets the same value that the stack now holds, not a second one to release.
    if (built != nullptr) {
        *built = array;
    }
    return true;
}

bool BuildDictionaryOnStack(Document& doc, OperandStack& stack, PdfObject* built) {
    uint32_t mark = 0;
    if (!stack.FindTopMark(&mark)) {
        return false;
    }
    const uint32_t n = stack.Count() - mark - 1;
    const uint32_t pairs = n / 2;
    PdfObject dictionary = pairs <= kMaxContainerSlots ? MakeDictionary(doc, pairs).Take() : MakeNull();
    const bool made = IsDirect(dictionary, kDictionary);
    // Slots are filled in order of first appearance; a repeated key replaces
    // the value in its slot, which leaves an empty slot at the end. Large
    // dictionaries find repeated keys through a map rather than a scan.
    constexpr uint32_t kLinearSearchPairs = 16;
    std::unordered_map<NameId, uint32_t> slotOfKey;
    uint32_t filled = 0;
    // Pairs are read in place, bottom-up, so that the later of two equal keys wins. An odd last
    // entry is left for the release below.
    for (uint32_t i = 0; i + 1 < n; i += 2) {
        PdfObject key = stack.Get(mark + 1 + i);
        PdfObject value = stack.Get(mark + 2 + i);
        // Every pair also ends here when no dictionary could be made, so its blocks are still
        // freed.
        if (!made || !IsDirect(key, kName) || PayloadOf(key) == 0) {
            Release(doc, key);
            Release(doc, value);
            continue;
        }
        const NameId id = static_cast<NameId>(PayloadOf(key));
        uint32_t slot = filled;
        // Both searches leave slot equal to filled for a new key and below it for a repeated one.
        if (pairs <= kLinearSearchPairs) {
            for (uint32_t s = 0; s < filled; ++s) {
                if (DictEntryAt(doc, dictionary, s).key == id) {
                    slot = s;
                    break;
                }
            }
        } else {
            auto [where, added] = slotOfKey.try_emplace(id, filled);
            slot = added ? filled : where->second;
        }
        // For /A 1 /B 2 /A 3, the third pair finds slot 0 while filled is 2: the 1 is released, 3
        // takes its place, and slot 2 stays empty.
        if (slot < filled) {
            Release(doc, DictEntryAt(doc, dictionary, slot).value);
        } else {
            ++filled;
        }
        DictSetAt(doc, dictionary, slot, id, value);
    }
    if (n % 2 != 0) {
        Release(doc, stack.Peek());
    }
    // Removes the n entries and the mark without releasing them: each now belongs to the
    // dictionary or was released above.
    stack.Drop(n + 1);
    stack.Push(dictionary);
    if (built != nullptr) {
        *built = dictionary;
    }
    return true;
}

void ReleaseAndClear(Document& doc, OperandStack& stack) {
    for (uint32_t i = 0; i < stack.Count(); ++i) {
        Release(doc, stack.Get(i));
    }
    stack.Clear();
}

}  // namespace velpra
