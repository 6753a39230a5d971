/*
 * Checks the image encoder by round trip: samples are made with a known number of distinct
 * colours, encoded by FlattenedImage::FromSamples, then decoded again here and compared byte for
 * byte. Restore does the decoding and takes one of two paths. Indexed images are unpacked from
 * bits and looked up in the palette, while direct images go through Unpredict and, when stored as
 * gray, are widened back to the source components. The test also pins the colour space and bit
 * depth chosen for each colour count.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "page/FlattenedImage.h"

namespace velpra::test {
namespace {

// Undoes the PNG predictors the way FlateDecode's Predictor 15 does.
std::vector<uint8_t> Unpredict(const std::vector<uint8_t>& rows, size_t rowBytes, uint32_t bpp) {
    std::vector<uint8_t> out;
    // Each row is one predictor tag byte followed by rowBytes of data; a trailing partial row is
    // ignored.
    for (size_t start = 0; start + rowBytes + 1 <= rows.size(); start += rowBytes + 1) {
        const uint8_t tag = rows[start];
        const size_t base = out.size();
        for (size_t i = 0; i < rowBytes; ++i) {
            // Neighbours left of the first pixel or above the first row count as 0, as PNG
            // filtering defines them.
            const int a = i >= bpp ? out[base + i - bpp] : 0;
            const int b = base >= rowBytes ? out[base - rowBytes + i] : 0;
            const int c = (i >= bpp && base >= rowBytes) ? out[base - rowBytes + i - bpp] : 0;
            int predicted = 0;
            if (tag == 1) predicted = a;
            if (tag == 2) predicted = b;
            if (tag == 3) predicted = (a + b) / 2;
            if (tag == 4) {
                // Paeth: ties must be settled in the order left, above, upper left, or the
                // restored bytes differ from the encoder's.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The sum wraps modulo 256, so a stored 250 on a prediction of 10 gives 4.
            out.push_back(static_cast<uint8_t>(rows[start + 1 + i] + predicted));
        }
    }
    return out;
}

// The samples (components a pixel) an image's rows stand for.
std::vector<uint8_t> Restore(const FlattenedImage& image, uint32_t width, uint32_t height, uint32_t components) {
    if (!image.indexed) {
        const std::vector<uint8_t> samples = Unpredict(image.rows, size_t{width} * image.components, image.components);
        if (image.components == components) return samples;
        std::vector<uint8_t> out;
        for (uint8_t g : samples) {
            if (components == 4) {
                // Gray runs opposite to ink: black-only CMYK with K 90 is stored as gray 165 and
                // comes back as 255 - 165.
                out.insert(out.end(), {0, 0, 0, static_cast<uint8_t>(255 - g)});
            } else {
                out.insert(out.end(), {g, g, g});
            }
        }
        return out;
    }
    const size_t open = image.colorSpace.find('<');
    const std::string hex = image.colorSpace.substr(open + 1, image.colorSpace.find('>') - open - 1);
    std::vector<uint8_t> palette;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        palette.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    const uint32_t bits = image.bitsPerComponent;
    // Indexed rows carry no tag byte and are padded to a whole byte: 37 pixels of 2 bits take 10
    // bytes.
    const size_t rowBytes = (size_t{width} * bits + 7) / 8;
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t bit = size_t{x} * bits;
            // Pixels are packed from the high bit down. With 2 bits, x = 5 starts at bit 10: byte
            // 1, shifted right by 4.
            const uint32_t index = (image.rows[y * rowBytes + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            out.insert(out.end(), palette.begin() + index * components, palette.begin() + (index + 1) * components);
        }
    }
    return out;
}

TEST(FlattenedImage, SamplesTakeTheSmallestExactForm) {
    const uint32_t width = 37, height = 11;  // rows end inside a byte
    struct Case {
        const char* name;
        uint32_t components;
        uint32_t colours;  // distinct colours painted
        bool gray;         // RGB: equal components; CMYK: black alone
        const char* space;
        uint32_t bits;
    } cases[] = {
        {"two colours", 3, 2, false, "[/Indexed /DeviceRGB 1 <", 1},
        {"four grays", 3, 4, true, "[/Indexed /DeviceRGB 3 <", 2},
        {"sixteen colours", 3, 16, false, "[/Indexed /DeviceRGB 15 <", 4},
        {"many grays", 3, 200, true, "/DeviceGray", 8},
        {"some colours", 3, 200, false, "[/Indexed /DeviceRGB 199 <", 8},
        {"many colours", 3, 400, false, "/DeviceRGB", 8},
        {"cmyk few", 4, 3, false, "[/Indexed /DeviceCMYK 2 <", 2},
        {"cmyk black", 4, 200, true, "/DeviceGray", 8},
        {"cmyk many", 4, 400, false, "/DeviceCMYK", 8},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> samples;
        for (uint32_t i = 0; i < width * height; ++i) {
            // Above 256 colours every pixel gets its own value, 0 to 406, so no 8-bit palette can
            // hold them; otherwise the values cycle below c.colours.
            const uint32_t k = c.colours > 256 ? i : (i * 7 + i / width) % c.colours;
            const auto low = static_cast<uint8_t>(k), high = static_cast<uint8_t>(k >> 8);
            if (c.components == 4) {
                samples.insert(samples.end(), {c.gray ? uint8_t{0} : low, c.gray ? uint8_t{0} : high, 0, 90});
                if (c.gray) samples.back() = low;
            } else if (c.gray) {
                samples.insert(samples.end(), 3, low);
            } else {
                samples.insert(samples.end(), {low, high, 90});
            }
        }
        const FlattenedImage image = FlattenedImage::FromSamples(samples, width, height, c.components);
        // Searching backwards from position 0 makes this a prefix test, so the palette's hex
        // digits are not compared.
        EXPECT_EQ(image.colorSpace.rfind(c.space, 0), 0u) << c.name << ": " << image.colorSpace.substr(0, 40);
        EXPECT_EQ(image.bitsPerComponent, c.bits) << c.name;
        EXPECT_EQ(Restore(image, width, height, c.components), samples) << c.name;
        // Only direct samples are predicted, so decode parameters must be present exactly when
        // there is no palette.
        EXPECT_EQ(image.DecodeParms(width).empty(), image.indexed) << c.name;
    }
}

}  // namespace
}  // namespace velpra::test
