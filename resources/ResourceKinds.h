#pragma once
// Kinds of PostScript resources and the content contexts they are used in.
#include <cstdint>

namespace velpra {

enum class ResourceKind : uint32_t {
    Font = 1,
    ColorSpace = 2,
    ExtGState = 3,
    XObject = 4,
    Pattern = 5,
    Shading = 6,
    Function = 256,
    Encoding = 512,
    CMap = 768,
    Halftone = 1024,
};

// Where content runs: handed to XObject and shading painting.
enum ContentContext : uint32_t {
    kContextPage = 1,
    kContextForm = 2,
    kContextPattern = 4,
    kContextGlyph = 8,
};

// Colour-space families, in the order of their family codes.
enum class ColorSpaceFamily : uint32_t {
    DeviceGray = 1,
    DeviceRGB,
    DeviceCMYK,
    CalGray,
    CalRGB,
    Lab,
    ICCBased,
    Indexed,
    Pattern,
    Separation,
    DeviceN,
};

}  // namespace velpra
