#pragma once
// Pages as Ghostscript renders them, for tests that look at what prints.
#include <cstddef>
#include <string>
#include <vector>

namespace velpra::test {

struct Raster {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // Pixels within 60 of the colour in every component.
    size_t PixelsLike(int r, int g, int b) const;
};

// The pages Ghostscript shows for postscript, at 18 dpi (none when it fails).
std::vector<Raster> Render(const std::string& postscript);

}  // namespace velpra::test
