#pragma once
// Colour-space resources: the common base, the device families and the
// factory that picks the family of a PDF colour-space object.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/Status.h"
#include "resources/Resource.h"
#include "resources/ResourceKinds.h"

namespace velpra {

class Document;

class ColorSpaceResource : public Resource {
public:
    // naming: the reference the space was reached through, or null for a
    // space given directly. object: the working object.
    ColorSpaceResource(Document& doc, PdfObject naming, OwnedObject object, ColorSpaceFamily family,
                       int32_t components);
    ~ColorSpaceResource() override;

    // The definition (Define); where the space is used does not change it.
    Status WriteDefinition(uint32_t contentContext) override;
    // The operand (ColorSpaceOperand), with the family and component count.
    void AppendOperandText(std::string& out, OperandInfo* info) const override;

    // Writes prefix followed by the PostScript body of the space.
    virtual Status Output(const std::string& prefix) = 0;

    // "DefaultGray"/"DefaultRGB"/"DefaultCMYK" for the device families, else
    // the reference's name; a space given directly gets a name of its own,
    // the same for its definition and every operand.
    void ResourceName(std::string& out) const;
    // The text pushing the space (ending in a blank), family and count.
    void ColorSpaceOperand(std::string& out, ColorSpaceFamily* family, uint32_t* components) const;
    // Writes the complete definition: name, blank, body, defineRes tail.
    Status Define();

    ColorSpaceFamily Family() const { return family_; }
    int32_t Components() const { return components_; }
    PdfObject Naming() const { return naming_; }

protected:
    bool IsDeviceFamily() const;
    Document& doc_;
    PdfObject naming_;
    OwnedObject object_;
    ColorSpaceFamily family_;
    int32_t components_;

private:
    mutable uint32_t inlineSerial_ = 0;
};

class DeviceGrayColorSpace : public ColorSpaceResource {
public:
    DeviceGrayColorSpace(Document& doc, PdfObject naming, OwnedObject object)
        : ColorSpaceResource(doc, naming, std::move(object), ColorSpaceFamily::DeviceGray, 1) {}
    Status Output(const std::string& prefix) override;
};

class DeviceRGBColorSpace : public ColorSpaceResource {
public:
    DeviceRGBColorSpace(Document& doc, PdfObject naming, OwnedObject object)
        : ColorSpaceResource(doc, naming, std::move(object), ColorSpaceFamily::DeviceRGB, 3) {}
    Status Output(const std::string& prefix) override;
};

class DeviceCMYKColorSpace : public ColorSpaceResource {
public:
    DeviceCMYKColorSpace(Document& doc, PdfObject naming, OwnedObject object)
        : ColorSpaceResource(doc, naming, std::move(object), ColorSpaceFamily::DeviceCMYK, 4) {}
    Status Output(const std::string& prefix) override;
};

// A colour-space object (a name, an array, or a reference to either) as a
// resource, or null for a family that is not written (or nested too deep).
std::unique_ptr<ColorSpaceResource> CreateColorSpace(Document& doc, PdfObject value);

// "DefaultGray " / "DefaultRGB " / "DefaultCMYK " for 1, 3 and 4 components,
// else empty.
const char* DeviceSpaceForComponents(int32_t components);

}  // namespace velpra
