/*
 * Makes small ICC profiles in memory and returns each as a string of bytes. The public functions
 * build a profile handle, directly or through TableProfile, and pass it to Save, which serialises
 * and closes it, so no handle outlives the call. TableProfile fills its lookup table through the
 * Sample callback, which gets the sRGB to Lab transform and the input count in a Cargo. An empty
 * string means that saving failed.
 */
#include "color/TestProfiles.h"

#include <lcms2.h>

#include <algorithm>
#include <vector>
#include <cmath>

namespace velpra::test {

namespace {

// Takes over the handle and closes it on every path, so callers must not use it afterwards. The
// first save, with a null buffer, only yields the size; the second writes the bytes.
std::string Save(cmsHPROFILE profile) {
    cmsMD5computeID(profile);
    cmsUInt32Number size = 0;
    std::string out;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        out.resize(size);
        if (!cmsSaveProfileToMem(profile, out.data(), &size)) out.clear();
    }
    cmsCloseProfile(profile);
    return out;
}

struct Cargo {
    cmsHTRANSFORM toLab;
    int inputs;
};

// The device colour of a table point as sRGB.
void DeviceToSrgb(const Cargo& cargo, const cmsUInt16Number in[], double rgb[3]) {
    double v[4] = {};
    for (int i = 0; i < cargo.inputs; ++i) v[i] = in[i] / 65535.0;
    // Input (1, 0, 0) comes out as (0, 0, 1): full red in the file shows as blue.
    if (cargo.inputs == 3) {
        rgb[0] = v[1];
        rgb[1] = v[2];
        rgb[2] = v[0];
        return;
    }
    // Each of the first three inks lowers its own channel, the fourth all three by slightly
    // different amounts: 1 0 0 0 gives (0, 1, 1) and 0 0 0 1 gives (0, 0.05, 0.1).
    const double warm[3] = {1.0, 0.95, 0.9};
    for (int i = 0; i < 3; ++i) rgb[i] = std::clamp((1 - v[i]) * (1 - v[3] * warm[i]), 0.0, 1.0);
}

// Little CMS calls this for every table node; returning zero would stop the sampling.
cmsInt32Number Sample(const cmsUInt16Number in[], cmsUInt16Number out[], void* data) {
    const Cargo& cargo = *static_cast<const Cargo*>(data);
    double rgb[3];
    DeviceToSrgb(cargo, in, rgb);
    cmsCIELab lab;
    cmsDoTransform(cargo.toLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

std::string TableProfile(int inputs) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    Cargo cargo{cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0), inputs};
    // The transform stays usable after the profiles it was made from are closed.
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, inputs == 3 ? cmsSigDisplayClass : cmsSigOutputClass);
    cmsSetColorSpace(profile, inputs == 3 ? cmsSigRgbData : cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, inputs, 3);
    // The grid is coarser for four inputs to keep the table small: 17^3 = 4913 nodes against 9^4 =
    // 6561.
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, inputs == 3 ? 17 : 9, inputs, 3, nullptr);
    cmsStageSampleCLut16bit(clut, Sample, &cargo, 0);
    // Null curves mean identity, so the curves around the table leave its values alone.
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, inputs, nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, clut);
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // Writing the tag stored a copy, so the pipeline is still ours to free.
    cmsPipelineFree(lut);
    cmsDeleteTransform(cargo.toLab);
    return Save(profile);
}

}  // namespace

std::string SrgbProfile() { return Save(cmsCreate_sRGBProfile()); }

std::string WideGammaRgbProfile(double gamma) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    // Blue's curve by a table, an S that no power follows.
    float table[33];
    for (int i = 0; i < 33; ++i) {
        const double x = i / 32.0;
        // At x = 0.25 this gives 0.15625 and at 0.75 it gives 0.84375, with 0.5 unmoved.
        table[i] = static_cast<float>(x * x * (3 - 2 * x));
    }
    cmsToneCurve* tabulated = cmsBuildTabulatedToneCurveFloat(nullptr, 33, table);
    cmsToneCurve* curves[3] = {curve, curve, tabulated};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsFreeToneCurve(tabulated);
    return Save(profile);
}

std::string GrayProfile(double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return Save(profile);
}

std::string SrgbTableGrayProfile() {
    std::vector<float> table(1024);
    for (size_t i = 0; i < table.size(); ++i) {
        // Dividing by 1023 rather than 1024 puts the last entry at exactly 1.
        const double x = static_cast<double>(i) / (table.size() - 1);
        table[i] = static_cast<float>(x >= 0.04045 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92);
    }
    cmsToneCurve* curve = cmsBuildTabulatedToneCurveFloat(nullptr, static_cast<cmsUInt32Number>(table.size()),
                                                          table.data());
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return Save(profile);
}

std::string RotatingRgbTableProfile() { return TableProfile(3); }
std::string CmykTableProfile() { return TableProfile(4); }

}  // namespace velpra::test
