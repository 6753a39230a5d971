#pragma once
// ICC profiles made with Little CMS for the colour tests: one of each kind
// the converter writes differently.
#include <string>

namespace velpra::test {

// sRGB: matrix and parametric (sampled) curves.
std::string SrgbProfile();
// Matrix and pure-power curves, with primaries far from sRGB's.
std::string WideGammaRgbProfile(double gamma);
// Gray with a pure-power curve.
std::string GrayProfile(double gamma);
// RGB by table: the sRGB colour of (g, b, r), so that a reader that ignores
// the profile shows other colours.
std::string RotatingRgbTableProfile();
// CMYK by table: inks as subtractive sRGB, black a little warm.
std::string CmykTableProfile();

}  // namespace velpra::test
