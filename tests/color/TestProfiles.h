#pragma once
// ICC profiles made with Little CMS for the colour tests: one of each kind
// the converter writes differently.
#include <string>

namespace velpra::test {

// sRGB: matrix and two-segment curves.
std::string SrgbProfile();
// Matrix and power curves (blue's a table of another shape), with primaries
// far from sRGB's.
std::string WideGammaRgbProfile(double gamma);
// Gray with a pure-power curve.
std::string GrayProfile(double gamma);
// Gray whose curve is a table of the sRGB curve.
std::string SrgbTableGrayProfile();
// RGB by table: the sRGB colour of (g, b, r), so that a reader that ignores
// the profile shows other colours.
std::string RotatingRgbTableProfile();
// CMYK by table: inks as subtractive sRGB, black a little warm.
std::string CmykTableProfile();

}  // namespace velpra::test
