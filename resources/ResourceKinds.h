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

// Colour-space families: one bit each, so that callers can test for a set.
enum class ColorSpaceFamily : uint32_t {
    DeviceGray = 1,
    DeviceRGB = 2,
    DeviceCMYK = 4,
    CalGray = 16,
    CalRGB = 32,
    Lab = 64,
    ICCBased = 128,
    Indexed = 256,
    Pattern = 512,
    Separation = 1024,
    DeviceN = 2048,
};

}  // namespace velpra
