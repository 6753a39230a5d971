#include "xobjects/XObjectGuard.h"

#include <algorithm>
#include <vector>

#include "api/ErrorInfo.h"

namespace velpra {
namespace {

std::vector<PdfObject>& ActiveXObjects() {
    static std::vector<PdfObject> active;
    return active;
}

}  // namespace

bool XObjectGuard::IsActive(PdfObject reference) {
    const std::vector<PdfObject>& active = ActiveXObjects();
    return std::any_of(active.begin(), active.end(),
                       [&](PdfObject entry) { return SameObject(entry, reference); });
}

XObjectGuard::XObjectGuard(PdfObject reference) : reference_(reference) {
    std::vector<PdfObject>& active = ActiveXObjects();
    if (active.size() >= kMaxDepth || (IsReference(reference) && IsActive(reference))) {
        RecordError(kErrXObject, reference);
        return;
    }
    active.push_back(reference);
    entered_ = true;
}

XObjectGuard::~XObjectGuard() {
    if (!entered_) return;
    std::vector<PdfObject>& active = ActiveXObjects();
    if (!active.empty()) active.pop_back();
}

}  // namespace velpra
