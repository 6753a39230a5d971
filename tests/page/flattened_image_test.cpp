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
    for (size_t start = 0; start + rowBytes + 1 <= rows.size(); start += rowBytes + 1) {
        const uint8_t tag = rows[start];
        const size_t base = out.size();
        for (size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? out[base + i - bpp] : 0;
            const int b = base >= rowBytes ? out[base - rowBytes + i] : 0;
            const int c = (i >= bpp && base >= rowBytes) ? out[base - rowBytes + i - bpp] : 0;
            int predicted = 0;
            if (tag == 1) predicted = a;
            if (tag == 2) predicted = b;
            if (tag == 3) predicted = (a + b) / 2;
            if (tag == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out.push_back(static_cast<uint8_t>(rows[start + 1 + i] + predicted));
        }
    }
    return out;
}

// The RGB samples an image's rows stand for.
std::vector<uint8_t> Restore(const FlattenedImage& image, uint32_t width, uint32_t height) {
    if (!image.indexed) {
        const std::vector<uint8_t> samples = Unpredict(image.rows, size_t{width} * image.components, image.components);
        if (image.components == 3) return samples;
        std::vector<uint8_t> rgb;
        for (uint8_t g : samples) rgb.insert(rgb.end(), {g, g, g});
        return rgb;
    }
    const size_t open = image.colorSpace.find('<');
    const std::string hex = image.colorSpace.substr(open + 1, image.colorSpace.find('>') - open - 1);
    std::vector<uint8_t> palette;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        palette.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    const uint32_t bits = image.bitsPerComponent;
    const size_t rowBytes = (size_t{width} * bits + 7) / 8;
    std::vector<uint8_t> rgb;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t bit = size_t{x} * bits;
            const uint32_t index = (image.rows[y * rowBytes + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            rgb.insert(rgb.end(), palette.begin() + index * 3, palette.begin() + index * 3 + 3);
        }
    }
    return rgb;
}

TEST(FlattenedImage, SamplesTakeTheSmallestExactForm) {
    const uint32_t width = 37, height = 11;  // rows end inside a byte
    struct Case {
        const char* name;
        uint32_t colours;  // distinct colours painted
        bool gray;
        const char* space;
        uint32_t bits;
    } cases[] = {
        {"two colours", 2, false, "[/Indexed /DeviceRGB 1 <", 1},
        {"four grays", 4, true, "[/Indexed /DeviceRGB 3 <", 2},
        {"sixteen colours", 16, false, "[/Indexed /DeviceRGB 15 <", 4},
        {"many grays", 200, true, "/DeviceGray", 8},
        {"some colours", 200, false, "[/Indexed /DeviceRGB 199 <", 8},
        {"many colours", 400, false, "/DeviceRGB", 8},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> rgb;
        for (uint32_t i = 0; i < width * height; ++i) {
            const uint32_t k = c.colours > 256 ? i : (i * 7 + i / width) % c.colours;
            if (c.gray) {
                rgb.insert(rgb.end(), 3, static_cast<uint8_t>(k));
            } else {
                rgb.insert(rgb.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8), 90});
            }
        }
        const FlattenedImage image = FlattenedImage::FromRgb(rgb, width, height);
        EXPECT_EQ(image.colorSpace.rfind(c.space, 0), 0u) << c.name << ": " << image.colorSpace.substr(0, 40);
        EXPECT_EQ(image.bitsPerComponent, c.bits) << c.name;
        EXPECT_EQ(Restore(image, width, height), rgb) << c.name;
        EXPECT_EQ(image.DecodeParms(width).empty(), image.indexed) << c.name;
    }
}

}  // namespace
}  // namespace velpra::test
