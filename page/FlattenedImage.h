#pragma once
// The smallest exact form of a flattened area's RGB or CMYK samples: gray
// when every pixel is gray (CMYK: black only), indexed when few colours
// appear, else RGB or CMYK; rows run through PNG predictors (all but indexed)
// before Flate compression.
#include <cstdint>
#include <string>
#include <vector>

namespace velpra {

struct FlattenedImage {
    // The colour space operand, e.g. "/DeviceGray" or "[/Indexed ...]".
    std::string colorSpace;
    uint32_t components = 3;  // samples a pixel: 1 for gray and indexed
    uint32_t bitsPerComponent = 8;
    bool indexed = false;
    bool predicted = false;  // the rows carry PNG predictor tags
    // Rows of packed samples, each padded to a whole byte, with a leading
    // predictor tag when predicted: what FlateDecode restores.
    std::vector<uint8_t> rows;

    // samples: width * height * components bytes (3 RGB, 4 CMYK), rows from
    // the top; predict: whether rows may carry predictor tags.
    static FlattenedImage FromSamples(const std::vector<uint8_t>& samples, uint32_t width, uint32_t height,
                                      uint32_t components, bool predict = true);
    // The Decode array for the image dictionary.
    std::string DecodeArray() const;
    // The FlateDecode parameters (an empty string when none are needed).
    std::string DecodeParms(uint32_t width) const;
};

}  // namespace velpra
