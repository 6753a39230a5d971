#pragma once
// Separation and DeviceN spaces: colorants, an alternate space and a tint
// transform from the tints to the alternate's components.
#include "base/Status.h"
#include "color/NestedColorSpace.h"
#include "color/TintTransform.h"

namespace velpra {

class SeparationColorSpace : public ColorSpaceResource {
public:
    // object: the array [/Separation name alternate tintTransform].
    SeparationColorSpace(Document& doc, PdfObject naming, OwnedObject object);
    Status Output(const std::string& prefix) override;

private:
    NestedColorSpace alternate_;
    TintTransform tint_;
};

class DeviceNColorSpace : public ColorSpaceResource {
public:
    // object: the array [/DeviceN names alternate tintTransform ...].
    DeviceNColorSpace(Document& doc, PdfObject naming, OwnedObject object);
    Status Output(const std::string& prefix) override;

private:
    NestedColorSpace alternate_;
    TintTransform tint_;
};

// Appends a colorant (a PDF name, or a string in a damaged file) as one
// PostScript name token with its exact text, and a blank.
void AppendColorantName(const Document& doc, std::string& out, PdfObject colorant);

// Writes text, then the alternate and tint transform of a space with inputs
// tints, then "]": the alternate's body and the function's procedure, or
// DefaultGray and a grey fallback when either cannot be used (so that the
// space stays usable and the page prints).
Status WriteAlternateAndTint(Document& doc, const std::string& text, const NestedColorSpace& alternate,
                              TintTransform& tint, int32_t inputs);

}  // namespace velpra
