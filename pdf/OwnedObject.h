#pragma once
// Ownership of PDF values in the type. A PdfObject is a borrowed view: it
// may be read, copied and handed on, but its blocks belong to someone else.
// An OwnedObject holds a value whose blocks it frees when it goes (what
// ResolveObject, DeepCopy and the block constructors give). Move-only.
#include <utility>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

class [[nodiscard]] OwnedObject {
public:
    OwnedObject() = default;
    // Takes ownership of value's blocks, which belong to doc's pool.
    OwnedObject(Document& doc, PdfObject value) : doc_(&doc), value_(value) {}
    OwnedObject(const OwnedObject&) = delete;
    OwnedObject& operator=(const OwnedObject&) = delete;
    OwnedObject(OwnedObject&& other) noexcept
        : doc_(std::exchange(other.doc_, nullptr)), value_(std::exchange(other.value_, PdfObject{})) {}
    OwnedObject& operator=(OwnedObject&& other) noexcept {
        if (this != &other) {
            Reset();
            doc_ = std::exchange(other.doc_, nullptr);
            value_ = std::exchange(other.value_, PdfObject{});
        }
        return *this;
    }
    ~OwnedObject() { Reset(); }

    // The value, borrowed for as long as this owner holds it.
    PdfObject Get() const { return value_; }
    uint16_t Type() const { return TypeOf(value_); }
    bool Is(uint16_t type) const { return IsDirect(value_, type); }
    bool IsNull() const { return IsDirect(value_, kNull) && !IsReference(value_); }

    // Gives the blocks up to the caller, who stores the value in a container
    // that then owns it (or releases it).
    PdfObject Take() {
        doc_ = nullptr;
        return std::exchange(value_, PdfObject{});
    }
    // Frees the blocks now; the owner holds null afterwards.
    void Reset();

private:
    Document* doc_ = nullptr;
    PdfObject value_;
};

}  // namespace velpra
