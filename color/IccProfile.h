#pragma once
// An ICC profile reduced to what a CIE-based space is written from. The
// colour-management library stays behind this interface.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velpra {

// A tone curve over [0, 1]: a pure power when gamma > 0; else, when
// segmented, (a*x + b)^g + e from x = d on and c*x + f below it, with
// params g, a, b, c, d, e, f (the sRGB curve is one); else evenly spaced
// samples (at least two), each within [0, 1].
struct ProfileCurve {
    float gamma = 0;
    bool segmented = false;
    float params[7] = {};
    std::vector<float> samples;
};

enum class ProfileForm {
    // One component giving the luminance Y through curves[0].
    Gray,
    // Three curves, then the XYZ of the red, green and blue colorants.
    RgbMatrix,
    // sRGB itself (its colorants and curves within rounding): the RGB an
    // interpreter assumes, which it renders far faster than a CIE space.
    Srgb,
    // Samples of the profile to L*a*b*: gridPoints per input, the last
    // input varying fastest; each L*a*b* as three bytes spanning
    // [0 100], [-128 127], [-128 127].
    Grid,
};

struct ProfileDescription {
    ProfileForm form = ProfileForm::Grid;
    ProfileCurve curves[3];
    float colorants[9] = {};
    int32_t inputs = 0;
    uint32_t gridPoints = 0;
    std::vector<uint8_t> lab;
};

// Profiles longer than this are not read.
inline constexpr size_t kMaxProfileBytes = 4u << 20;
// Grid points per input for three and for four inputs.
inline constexpr uint32_t kGridPoints3 = 17;
inline constexpr uint32_t kGridPoints4 = 9;

// Whether this build reads profiles at all.
bool ProfilesSupported();

// Describes the profile in data for a space of components (1, 3 or 4)
// components, relative colorimetric to the D50 white. False, with the reason
// in problem, for a profile that cannot be used (damaged, of another
// component count or data space, or no colour management in this build).
bool DescribeProfile(std::span<const uint8_t> data, int32_t components, ProfileDescription& out,
                     std::string& problem);

}  // namespace velpra
