#pragma once
// The colour space inside a compound space (the base of Indexed and
// Pattern, the alternate of Separation and DeviceN): held as its own object
// when given directly, or by its reference through the registry.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Status.h"
#include "color/ColorSpaceResource.h"

namespace velpra {

class NestedColorSpace {
public:
    explicit NestedColorSpace(Document& doc);
    ~NestedColorSpace();
    NestedColorSpace(const NestedColorSpace&) = delete;
    NestedColorSpace& operator=(const NestedColorSpace&) = delete;

    // Takes the array element: a reference is registered as a colour space,
    // anything else is made into a held space.
    void Build(PdfObject element);
    // A space was made (held, or registered with the registry).
    bool IsUsable() const;
    // Component count and family of the space (0 and DeviceGray when unusable).
    int32_t Components() const;
    ColorSpaceFamily Family() const;

    // Writes text followed by the body of the space: the held space's own
    // body, or the operand of the referenced one after its definition.
    Status Write(const std::string& text) const;

private:
    Document& doc_;
    std::unique_ptr<ColorSpaceResource> held_;
    PdfObject reference_;
};

}  // namespace velpra
