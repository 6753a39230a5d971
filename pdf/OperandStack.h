#pragma once
// Operands collected by the object parser and the content-stream loop. The
// stack counts the marks it holds, so looking for the nearest mark is free
// when there is none and the number of open arrays and dictionaries is known
// without a search.
#include <cstdint>
#include <vector>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

class OperandStack {
public:
    static constexpr uint32_t kInitialCapacity = 128;

    OperandStack();
    OperandStack(const OperandStack&) = delete;
    OperandStack& operator=(const OperandStack&) = delete;
    virtual ~OperandStack();

    void Push(PdfObject object);
    // The top entry, removed; the null object on an empty stack.
    PdfObject Pop();
    // Removes n entries from the top, stopping at empty. The entries are not
    // released: whoever dropped them still owns their blocks.
    void Drop(uint32_t n);
    // The top entry; the null object on an empty stack.
    PdfObject Peek() const;
    // Entry index counted from the bottom; the null object outside the stack.
    PdfObject Get(uint32_t index) const;
    uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
    void Clear();
    // Clear, and the storage given back: a page's stack lasts as long as the
    // open file, and is needed only while its content is translated.
    void ClearAndFree();

    // Direct Mark objects on the stack.
    uint32_t MarkCount() const { return marks_; }
    // Index (from the bottom) of the nearest mark below the top; false when
    // the stack holds none.
    bool FindTopMark(uint32_t* index) const;

private:
    std::vector<PdfObject> entries_;
    uint32_t marks_ = 0;
};

// "]": the entries above the nearest mark become an array in stack order;
// they and the mark are removed and the array is pushed (the null object
// when the array cannot be made: too many elements or no memory, in which
// case the entries are released). Returns false, touching nothing, when
// there is no mark. The array is stored in *built when given.
bool BuildArrayOnStack(Document& doc, OperandStack& stack, PdfObject* built = nullptr);

// ">>": the entries above the nearest mark are read bottom-up as (key, value)
// pairs into a new dictionary of (entries / 2) slots that replaces them and
// the mark. A repeated key keeps its first slot and takes the later value
// (the earlier one is released), leaving an empty slot at the end. A pair
// whose key is not a direct Name, and a last key without a value, are
// released and not stored. Failure and the return value as for
// BuildArrayOnStack.
bool BuildDictionaryOnStack(Document& doc, OperandStack& stack, PdfObject* built = nullptr);

// Releases every entry (their blocks are freed) and empties the stack.
void ReleaseAndClear(Document& doc, OperandStack& stack);

}  // namespace velpra
