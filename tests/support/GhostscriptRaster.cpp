/*
 * Turns PostScript into RGB pixels by having Ghostscript write one PPM file per page into a
 * temporary folder, then reading the files back in page order. A failed run gives an empty vector,
 * and the page files are removed either way. PixelsLike then works on the pixels in memory.
 */
#include "support/GhostscriptRaster.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/ApiHarness.h"

namespace velpra::test {

size_t Raster::PixelsLike(int r, int g, int b) const {
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        // The comparison adds 0 or 1 and is strict: for a wanted 255, a component of 196 counts
        // and 195 does not.
        n += std::abs(rgb[i] - r) < 60 && std::abs(rgb[i + 1] - g) < 60 && std::abs(rgb[i + 2] - b) < 60;
    }
    return n;
}

std::vector<Raster> Render(const std::string& postscript) {
    std::vector<Raster> pages;
    const std::filesystem::path dir = std::filesystem::path(WriteTempFile("", ".dir")).concat("-pages");
    std::filesystem::create_directories(dir);
    const std::string input = WriteTempFile(postscript, ".ps");
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r18 -sOutputFile='" +
                                (dir / "p%03d.ppm").string() + "' '" + input + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
        // Ghostscript numbers the files from 1, so the first missing number ends the list.
        for (int n = 1;; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "p%03d.ppm", n);
            std::ifstream in(dir / name, std::ios::binary);
            if (!in) break;
            // P6, then width, height and maximum, with # comments between.
            Raster page;
            int fields[4] = {};
            for (int& field : fields) {
                while (in >> std::ws && in.peek() == '#') in.ignore(1 << 16, '\n');
                // The first slot stands for the "P6" mark, whose two characters are skipped, not
                // parsed.
                if (&field == fields) {
                    in.ignore(2);
                } else {
                    in >> field;
                }
            }
            // Exactly one whitespace byte ends the header. Skipping more could swallow pixel bytes
            // that happen to have whitespace values.
            in.get();
            page.width = fields[1];
            page.height = fields[2];
            // Three bytes per pixel: a 612 by 792 point page at 18 dpi is 153 by 198 pixels, or
            // 90882 bytes.
            page.rgb.resize(static_cast<size_t>(page.width) * page.height * 3);
            in.read(reinterpret_cast<char*>(page.rgb.data()), static_cast<std::streamsize>(page.rgb.size()));
            pages.push_back(std::move(page));
        }
    }
    std::filesystem::remove_all(dir);
    std::remove(input.c_str());
    return pages;
}

}  // namespace velpra::test
