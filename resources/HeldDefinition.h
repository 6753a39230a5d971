#pragma once
// The PostScript of one resource definition, held back until the definition
// is complete. A definition that fails part-way (a damaged glyph procedure,
// a form's content, image data) would otherwise leave an open procedure,
// string or counted data section in the output, and the closing that the
// page writes after a failure would be read as part of it: every later page
// of the job would be lost. A failed definition therefore writes nothing.
// Memory stays bounded: beyond kHeldBytes what is held goes out and the rest
// of the definition streams as before.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Status.h"
#include "pdf/Document.h"

namespace velpra {

class HeldDefinition {
public:
    explicit HeldDefinition(Document& doc);
    HeldDefinition(const HeldDefinition&) = delete;
    HeldDefinition& operator=(const HeldDefinition&) = delete;
    // Restores the document's output; what is still held is dropped.
    ~HeldDefinition();

    // Ends the hold after a definition that succeeded: what is held goes out.
    Status Release();

    static constexpr size_t kHeldBytes = size_t{8} * 1024 * 1024;

private:
    Status Collect(const uint8_t* bytes, uint32_t length);

    Document& doc_;
    OutputSinkFunction saved_;
    std::vector<uint8_t> held_;
    bool streaming_ = false;
    bool released_ = false;
};

}  // namespace velpra
