// Profiles through Little CMS, read from memory in a context of their own:
// its allocations are held to a budget and its errors are collected, so a
// damaged profile ends as a reason, never as a crash or runaway memory.
#include "color/IccProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#ifdef VELPRA_HAVE_LCMS2
#include <lcms2.h>
#include <lcms2_plugin.h>
#endif

namespace velpra {

#ifndef VELPRA_HAVE_LCMS2

bool ProfilesSupported() { return false; }

// The description is reset even though nothing is read, so a caller finds the same empty state
// here as after a failed read.
bool DescribeProfile(std::span<const uint8_t>, int32_t, ProfileDescription& out, std::string& problem) {
    out = {};
    problem = "no colour management in this build";
    return false;
}

#else

namespace {

// Far above what a 4 MiB profile and its transforms need.
constexpr size_t kMemoryBudget = 64u << 20;
// Sample i stands for the input i / 255, so both 0 and 1 are sampled exactly.
constexpr uint32_t kCurveSamples = 256;

// The library's callbacks reach this through the context's user data, so it has to outlive the
// context.
struct ContextState {
    size_t used = 0;
    std::string firstError;
};

// Each block carries its size in front, so that frees give the budget back.
constexpr size_t kBlockHeader = 16;

ContextState* StateOf(cmsContext context) {
    // The library allocates the context itself before the user data is
    // reachable: that block is not counted.
    return context != nullptr ? static_cast<ContextState*>(cmsGetContextUserData(context)) : nullptr;
}

// Null tells the library that memory ran out. The test subtracts from the budget instead of adding
// to the use, so a huge size cannot wrap around: with 60 MiB in use, a request for 5 MiB fails
// because 60 > 64 - 5. The pointer handed out lies past the header, so it must come back through
// BudgetFree or BudgetRealloc, not plain free.
void* BudgetMalloc(cmsContext context, cmsUInt32Number size) {
    ContextState* state = StateOf(context);
    if (state != nullptr && (size > kMemoryBudget || state->used > kMemoryBudget - size)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size_t{size} + kBlockHeader));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    if (state != nullptr) state->used += size;
    return block + kBlockHeader;
}

void BudgetFree(cmsContext context, void* pointer) {
    if (pointer == nullptr) return;
    unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    cmsUInt32Number size = 0;
    std::memcpy(&size, block, sizeof size);
    // A block taken while no state was reachable was not counted, yet may be freed when one is.
    // Taking off at most what is in use keeps the unsigned count from wrapping to a huge value,
    // after which every request would fail.
    if (ContextState* state = StateOf(context)) state->used -= std::min<size_t>(state->used, size);
    std::free(block);
}

// Old and new block both count until the copy is done, so growing a block needs budget for the two
// together. On failure the old block stays valid and counted, as realloc's contract asks.
void* BudgetRealloc(cmsContext context, void* pointer, cmsUInt32Number size) {
    void* fresh = BudgetMalloc(context, size);
    if (fresh == nullptr || pointer == nullptr) return fresh;
    cmsUInt32Number old = 0;
    std::memcpy(&old, static_cast<unsigned char*>(pointer) - kBlockHeader, sizeof old);
    // The smaller of the two sizes, since the block may shrink as well as grow.
    std::memcpy(fresh, pointer, std::min(old, size));
    BudgetFree(context, pointer);
    return fresh;
}

// Keeps the first message, as later ones are often consequences of it. Fail prefers this text to
// its own reason, so an empty message is replaced by a general one to mark that an error occurred.
void CollectError(cmsContext context, cmsUInt32Number, const char* text) {
    ContextState* state = StateOf(context);
    if (state != nullptr && state->firstError.empty()) {
        state->firstError = text != nullptr && *text != '\0' ? text : "damaged profile";
    }
}

// The handler is built once and shared by all contexts; it holds no state of its own, as the
// budget is found through the context passed to each call. The optional handlers stay null, and
// the library then builds them on these three.
cmsPluginMemHandler* MemoryPlugin() {
    static cmsPluginMemHandler plugin = [] {
        cmsPluginMemHandler p{};
        p.base.Magic = cmsPluginMagicNumber;
        p.base.ExpectedVersion = 2060;
        p.base.Type = cmsPluginMemHandlerSig;
        p.base.Next = nullptr;
        p.MallocPtr = BudgetMalloc;
        p.FreePtr = BudgetFree;
        p.ReallocPtr = BudgetRealloc;
        return p;
    }();
    return &plugin;
}

// The context has to be closed after the profiles and transforms made in it, since their memory is
// freed through it. Holders declared later are destroyed first, which gives that order.
struct ContextCloser {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformCloser {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using ContextHolder = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextCloser>;
using ProfileHolder = std::unique_ptr<void, ProfileCloser>;
using TransformHolder = std::unique_ptr<void, TransformCloser>;

// Without optimisation the library evaluates the profile's own stages instead of a resampled
// table. The cache remembers the last pixel, which gains nothing here because neighbouring inputs
// differ.
constexpr cmsUInt32Number kTransformFlags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;

float Unit(double value) {
    // Clamping would let a NaN through, so it is caught first; infinities become 0 as well.
    if (!std::isfinite(value)) return 0;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// A curve that is a plain power (how most profiles give gamma curves).
bool TakePower(const cmsToneCurve* curve, ProfileCurve& out) {
    // Type 1 is the library's number for y = x^g. A tabulated curve has another type and goes on
    // to the next attempts.
    if (cmsGetToneCurveParametricType(curve) != 1) return false;
    const cmsFloat64Number* params = cmsGetToneCurveParams(curve);
    if (params == nullptr || !std::isfinite(params[0]) || params[0] < 0.1 || params[0] > 10) return false;
    // Four decimals: as much as the profile's fixed-point encoding holds.
    out.gamma = static_cast<float>(std::round(params[0] * 10000) / 10000);
    return true;
}

// The two-segment curves of types 4 and 5 (sRGB's among them), when their
// parameters are of sane size.
bool TakeSegments(const cmsToneCurve* curve, ProfileCurve& out) {
    // Type 4 has the five parameters g, a, b, c, d; type 5 adds the offsets e and f.
    const int32_t type = cmsGetToneCurveParametricType(curve);
    if (type != 4 && type != 5) return false;
    const cmsFloat64Number* params = cmsGetToneCurveParams(curve);
    if (params == nullptr) return false;
    const int count = type == 4 ? 5 : 7;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(params[i]) || std::fabs(params[i]) > 1000) return false;
    }
    if (params[0] < 0.1 || params[0] > 10) return false;
    // Set after the last check, so a refused curve leaves the description untouched for
    // SampleCurve to fill.
    out.segmented = true;
    // Five decimals, four for the exponent: as much as the profile's
    // fixed-point encoding holds.
    for (int i = 0; i < 7; ++i) {
        const double scale = i == 0 ? 10000 : 100000;
        // For type 4, e and f become 0, which is also what IsSrgbCurve compares them with. An a of
        // 0.947867 is kept as 0.94787.
        out.params[i] = i < count ? static_cast<float>(std::round(params[i] * scale) / scale) : 0.0f;
    }
    return true;
}

// Within this of every sample, a power or the sRGB curve stands for a
// tabulated curve: half a step of 8-bit output.
constexpr double kFitTolerance = 1.0 / 512;

// Needs at least two samples, as the positions are spread over size - 1 steps. One sample outside
// the tolerance refuses the whole curve.
template <typename Curve>
bool Fits(const std::vector<float>& samples, Curve curve) {
    for (size_t i = 0; i < samples.size(); ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(samples.size() - 1);
        if (std::fabs(curve(x) - samples[i]) > kFitTolerance) return false;
    }
    return true;
}

// A sampled curve that follows a power or the sRGB curve (as most
// profiles' 1024-entry tables do) is written as that curve.
void Simplify(ProfileCurve& out) {
    // In the order g, a, b, c, d of the curve parameters, for decoding to linear light.
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    if (Fits(out.samples, [&](double x) {
            return x >= srgb[4] ? std::pow(srgb[1] * x + srgb[2], srgb[0]) : srgb[3] * x;
        })) {
        // The samples are dropped because the curve now stands in params. The rounded values match
        // those IsSrgbCurve looks for, so a profile with tabulated sRGB curves can still be
        // recognised as sRGB.
        out.samples.clear();
        out.segmented = true;
        for (int i = 0; i < 5; ++i) out.params[i] = static_cast<float>(std::round(srgb[i] * 100000) / 100000);
        return;
    }
    // The power through the middle sample.
    const size_t middle = out.samples.size() / 2;
    // With 256 samples this is 128 / 255, about 0.502. If the sample there is 0.2195, log(y) /
    // log(x) gives an exponent of 2.2, which then has to fit all the other samples too.
    const double x = static_cast<double>(middle) / static_cast<double>(out.samples.size() - 1);
    const double y = out.samples[middle];
    // A middle of 0 has no finite logarithm and one of 1 would give the exponent 0; such a curve
    // stays sampled.
    if (!(y > 0 && y < 1)) return;
    const double gamma = std::round(std::log(y) / std::log(x) * 10000) / 10000;
    if (gamma >= 0.1 && gamma <= 10 && Fits(out.samples, [&](double v) { return std::pow(v, gamma); })) {
        out.samples.clear();
        out.gamma = static_cast<float>(gamma);
    }
}

void SampleCurve(const cmsToneCurve* curve, ProfileCurve& out) {
    out.samples.resize(kCurveSamples);
    for (uint32_t i = 0; i < kCurveSamples; ++i) {
        out.samples[i] = Unit(cmsEvalToneCurveFloat(curve, static_cast<float>(i) / (kCurveSamples - 1)));
    }
    Simplify(out);
}

bool DescribeGray(cmsContext context, cmsHPROFILE profile, ProfileDescription& out) {
    out.form = ProfileForm::Gray;
    const auto* trc = static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGrayTRCTag));
    if (trc != nullptr && TakePower(trc, out.curves[0])) return true;
    ProfileHolder xyz(cmsCreateXYZProfileTHR(context));
    if (!xyz) return false;
    // Running the gray ramp through the library to XYZ yields the curve whatever way the profile
    // stores it. Relative colorimetric puts the profile's white at Y = 1, so the samples use the
    // full range.
    TransformHolder transform(cmsCreateTransformTHR(context, profile, TYPE_GRAY_FLT, xyz.get(), TYPE_XYZ_DBL,
                                                    INTENT_RELATIVE_COLORIMETRIC, kTransformFlags));
    if (!transform) return false;
    std::vector<float> in(kCurveSamples);
    std::vector<cmsCIEXYZ> result(kCurveSamples);
    for (uint32_t i = 0; i < kCurveSamples; ++i) in[i] = static_cast<float>(i) / (kCurveSamples - 1);
    cmsDoTransform(transform.get(), in.data(), result.data(), kCurveSamples);
    out.curves[0].samples.resize(kCurveSamples);
    for (uint32_t i = 0; i < kCurveSamples; ++i) out.curves[0].samples[i] = Unit(result[i].Y);
    Simplify(out.curves[0]);
    return true;
}

// sRGB's colorants adapted to D50, as its profiles give them.
constexpr float kSrgbColorants[9] = {0.4361f, 0.2225f, 0.0139f, 0.3851f, 0.7169f, 0.0971f, 0.1431f, 0.0606f, 0.7141f};

// A pure power is refused at once, as its params are unset. The last two parameters, e and f, must
// be close to 0.
bool IsSrgbCurve(const ProfileCurve& curve) {
    const float srgb[5] = {2.4f, 0.94787f, 0.05213f, 0.07740f, 0.04045f};
    if (!curve.segmented) return false;
    for (int i = 0; i < 7; ++i) {
        if (std::fabs(curve.params[i] - (i < 5 ? srgb[i] : 0.0f)) > 0.0005f) return false;
    }
    return true;
}

bool IsSrgb(const ProfileDescription& profile) {
    for (int i = 0; i < 9; ++i) {
        if (std::fabs(profile.colorants[i] - kSrgbColorants[i]) > 0.002f) return false;
    }
    return IsSrgbCurve(profile.curves[0]) && IsSrgbCurve(profile.curves[1]) && IsSrgbCurve(profile.curves[2]);
}

// False sends the caller on to the grid, with out possibly half filled. The tags read here belong
// to the profile and must not be freed.
bool DescribeMatrix(cmsHPROFILE profile, ProfileDescription& out) {
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    out.form = ProfileForm::RgbMatrix;
    for (int i = 0; i < 3; ++i) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[i]));
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[i]));
        if (xyz == nullptr || curve == nullptr) return false;
        const double values[3] = {xyz->X, xyz->Y, xyz->Z};
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(values[k]) || std::fabs(values[k]) > 4) return false;
            // Each colorant's X, Y and Z lie together, red first, the order kSrgbColorants has
            // too.
            out.colorants[i * 3 + k] = static_cast<float>(values[k]);
        }
        // Exact forms come first; sampling is the last resort and cannot fail.
        if (!TakePower(curve, out.curves[i]) && !TakeSegments(curve, out.curves[i])) {
            SampleCurve(curve, out.curves[i]);
        }
    }
    if (IsSrgb(out)) out.form = ProfileForm::Srgb;
    return true;
}

// Maps low to 0 and high to 255, rounding to the nearest: L* 50 gives 127.5 and so 128, and a* 0
// gives 128.
uint8_t LabByte(double value, double low, double high) {
    if (!std::isfinite(value)) return 0;
    return static_cast<uint8_t>(std::lround(std::clamp((value - low) * 255.0 / (high - low), 0.0, 255.0)));
}

bool DescribeGrid(cmsContext context, cmsHPROFILE profile, int32_t components, ProfileDescription& out) {
    out.form = ProfileForm::Grid;
    ProfileHolder lab(cmsCreateLab4ProfileTHR(context, nullptr));
    if (!lab) return false;
    TransformHolder transform(cmsCreateTransformTHR(context, profile, components == 3 ? TYPE_RGB_16 : TYPE_CMYK_16,
                                                    lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                                    kTransformFlags));
    if (!transform) return false;
    const uint32_t points = components == 3 ? kGridPoints3 : kGridPoints4;
    uint32_t total = 1;
    // 17 points for three inputs make 4913 colours, 9 points for four make 6561.
    for (int32_t c = 0; c < components; ++c) total *= points;
    std::vector<uint16_t> in(size_t{total} * components);
    for (uint32_t k = 0; k < total; ++k) {
        uint32_t rest = k;
        // The digits of k in base points are the grid position, taken from the last input back so
        // that it varies fastest. With 17 points, k = 20 gives the position (0, 1, 3), and the 3
        // becomes 3 * 65535 / 16 = 12287.
        for (int32_t c = components - 1; c >= 0; --c) {
            in[size_t{k} * components + c] = static_cast<uint16_t>((rest % points) * 65535u / (points - 1));
            rest /= points;
        }
    }
    std::vector<cmsCIELab> result(total);
    cmsDoTransform(transform.get(), in.data(), result.data(), total);
    out.inputs = components;
    out.gridPoints = points;
    out.lab.resize(size_t{total} * 3);
    for (uint32_t k = 0; k < total; ++k) {
        out.lab[k * 3] = LabByte(result[k].L, 0, 100);
        out.lab[k * 3 + 1] = LabByte(result[k].a, -128, 127);
        out.lab[k * 3 + 2] = LabByte(result[k].b, -128, 127);
    }
    return true;
}

// The 0 for other spaces matches none of the component counts a caller may ask for.
int32_t ComponentsOf(uint32_t space) {
    switch (space) {
        case cmsSigGrayData: return 1;
        case cmsSigRgbData: return 3;
        case cmsSigCmykData: return 4;
        default: return 0;
    }
}

// Returns false so that a caller can set the reason and leave in one statement.
bool Fail(std::string& problem, const ContextState& state, const char* reason) {
    problem = state.firstError.empty() ? reason : state.firstError;
    return false;
}

}  // namespace

bool ProfilesSupported() { return true; }

bool DescribeProfile(std::span<const uint8_t> data, int32_t components, ProfileDescription& out,
                     std::string& problem) {
    out = {};
    ContextState state;
    // 132 bytes are the 128-byte header and the tag count after it. The upper limit also makes the
    // later cast of the size to 32 bits lossless.
    if (data.size() < 132 || data.size() > kMaxProfileBytes) {
        return Fail(problem, state, data.size() < 132 ? "profile too short" : "profile too long");
    }
    // state is declared before the context and so destroyed after it, as frees during closing
    // still update it.
    ContextHolder context(cmsCreateContext(MemoryPlugin(), &state));
    if (!context) return Fail(problem, state, "no memory for the profile");
    cmsSetLogErrorHandlerTHR(context.get(), CollectError);
    ProfileHolder profile(
        cmsOpenProfileFromMemTHR(context.get(), data.data(), static_cast<cmsUInt32Number>(data.size())));
    if (!profile) return Fail(problem, state, "the profile cannot be read");
    // Header signatures are taken as plain numbers at once: a profile may
    // hold any value there, most of them no name of the enumerations.
    const uint32_t kind = static_cast<uint32_t>(cmsGetDeviceClass(profile.get()));
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass) {
        return Fail(problem, state, "the profile is not a colour-space profile");
    }
    if (ComponentsOf(static_cast<uint32_t>(cmsGetColorSpace(profile.get()))) != components) {
        // Written directly, so that an error collected on the way does not hide the mismatch.
        problem = "the profile's colour space does not have the space's components";
        return false;
    }
    const uint32_t pcs = static_cast<uint32_t>(cmsGetPCS(profile.get()));
    if (pcs != cmsSigXYZData && pcs != cmsSigLabData) {
        return Fail(problem, state, "the profile's connection space is unknown");
    }
    bool described = false;
    if (components == 1) {
        described = DescribeGray(context.get(), profile.get(), out);
    } else {
        described = components == 3 && cmsIsMatrixShaper(profile.get()) && DescribeMatrix(profile.get(), out);
        if (!described) {
            // A failed matrix attempt may have left its form, colorants or curves behind.
            out = {};
            described = DescribeGrid(context.get(), profile.get(), components, out);
        }
    }
    if (!described) {
        out = {};
        return Fail(problem, state, "the profile cannot be evaluated");
    }
    return true;
}

#endif

}  // namespace velpra
