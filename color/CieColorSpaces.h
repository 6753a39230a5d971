#pragma once
// The CIE-based families: CalGray as CIEBasedA, CalRGB and Lab as
// CIEBasedABC.
#include <string>
#include <utility>

#include "base/Status.h"
#include "color/ColorSpaceResource.h"

namespace velpra {

class CalGrayColorSpace : public ColorSpaceResource {
public:
    CalGrayColorSpace(Document& doc, PdfObject naming, OwnedObject object)
        : ColorSpaceResource(doc, naming, std::move(object), ColorSpaceFamily::CalGray, 1) {}
    Status Output(const std::string& prefix) override;
};

class CalRGBColorSpace : public ColorSpaceResource {
public:
    CalRGBColorSpace(Document& doc, PdfObject naming, OwnedObject object)
        : ColorSpaceResource(doc, naming, std::move(object), ColorSpaceFamily::CalRGB, 3) {}
    Status Output(const std::string& prefix) override;
};

class LabColorSpace : public ColorSpaceResource {
public:
    LabColorSpace(Document& doc, PdfObject naming, OwnedObject object);
    Status Output(const std::string& prefix) override;

private:
    float range_[4] = {-100, 100, -100, 100};
    float whitePoint_[3] = {0, 0, 0};
};

// The stages taking L*a*b* (as ABC, L* in [0 100]) to XYZ of the given
// white, and the white point: "/DecodeABC ... /WhitePoint [...]\n".
void AppendLabToXyz(std::string& out, const float white[3]);

}  // namespace velpra
