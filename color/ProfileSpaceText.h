#pragma once
// The PostScript CIE-based space of a described ICC profile: CIEBasedA for
// gray, CIEBasedABC for matrix-and-curve RGB, CIEBasedDEF or CIEBasedDEFG
// tables of L*a*b* otherwise, all relative to the D50 white; DeviceRGB for
// sRGB.
#include <string>

#include "color/IccProfile.h"

namespace velpra {

// Appends the colour-space array ("[/CIEBased... <<\n ... >>]").
void AppendProfileSpace(std::string& out, const ProfileDescription& profile);

}  // namespace velpra
