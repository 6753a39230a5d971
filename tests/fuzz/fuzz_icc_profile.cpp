// Fuzz target for ICC profiles: the first byte picks the component count
// (1, 3 or 4), the rest is the profile. A description that is accepted must
// hold what the writer relies on; the profile is then used by a fill and an
// image in a small PDF, and the converted document checked like every output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "color/IccProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velpra;
    if (size < 1 || size > (1u << 18)) return 0;
    const int32_t components = data[0] % 3 == 0 ? 1 : data[0] % 3 == 1 ? 3 : 4;
    const std::span<const uint8_t> profile(data + 1, size - 1);
    ProfileDescription description;
    std::string problem;
    if (DescribeProfile(profile, components, description, problem)) {
        for (const ProfileCurve& curve : description.curves) {
            if (curve.gamma == 0 && !curve.samples.empty() && curve.samples.size() < 2) fuzz::Fail("one-sample curve");
            for (float v : curve.samples) {
                if (!(v >= 0 && v <= 1)) fuzz::Fail("curve sample outside [0 1]");
            }
        }
        if (description.form == ProfileForm::Grid) {
            size_t points = 1;
            for (int32_t i = 0; i < description.inputs; ++i) points *= description.gridPoints;
            if (description.inputs != components || description.lab.size() != 3 * points) fuzz::Fail("grid size");
        }
    } else if (problem.empty()) {
        fuzz::Fail("a refused profile without a reason");
    }
    const std::string space = "[/ICCBased 6 0 R]";
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /ColorSpace << /CS0 " +
                      space + " >> /XObject << /Im0 7 0 R >> >> /Contents 4 0 R >>");
    objects.push_back(fuzz::StreamObject("", "/CS0 cs 0.5 0.5 0.5 0.5 sc 0 0 100 100 re f 50 0 0 50 0 0 cm /Im0 Do"));
    objects.push_back("null");
    objects.push_back(fuzz::StreamObject("/N " + std::to_string(components) + " /Alternate /DeviceGray",
                                         {reinterpret_cast<const char*>(profile.data()), profile.size()}));
    objects.push_back(fuzz::StreamObject("/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace " + space,
                                         std::string(static_cast<size_t>(2 * components), '\x80')));
    const std::string pdf = fuzz::PdfOfObjects(objects);
    (void)fuzz::ConvertChecked({reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()}, {}, true);
    return 0;
}
