#pragma once
// Bounds the nesting of XObjects while they are built, defined or painted:
// an XObject reached again through its own content (directly or through
// other forms, patterns or appearances), or nesting deeper than kMaxDepth,
// is skipped with a recorded error instead of recursing without end.
#include <cstdint>

#include "pdf/PdfObject.h"

namespace velpra {

class XObjectGuard {
public:
    static constexpr uint32_t kMaxDepth = 28;

    // Enters reference; Entered() is false (and -4081 is recorded with the
    // reference) when it is already active or the nesting is too deep.
    explicit XObjectGuard(PdfObject reference);
    XObjectGuard(const XObjectGuard&) = delete;
    XObjectGuard& operator=(const XObjectGuard&) = delete;
    ~XObjectGuard();

    bool Entered() const { return entered_; }
    // True while reference is active.
    static bool IsActive(PdfObject reference);

private:
    PdfObject reference_;
    bool entered_ = false;
};

}  // namespace velpra
