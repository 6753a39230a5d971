/*
 * Reduces raw pixel rows to a colour space, a bit depth and packed bytes ready for Flate.
 * FromSamples scans the pixels for grayness and distinct colours, then either packs palette
 * indices itself or hands gray or full-colour rows to the predictor helpers. DecodeArray and
 * DecodeParms only read the fields FromSamples has set, so they describe an image correctly only
 * after it.
 */
#include "page/FlattenedImage.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "ps/PsText.h"

namespace velpra {

namespace {

// The largest palette whose indices still fit in one byte. The scan may count one colour more,
// which is how it learns there are too many.
constexpr size_t kMaxPalette = 256;

// Bytes count as signed differences, so 255 costs 1 (it is -1) while 128 costs 128.
uint64_t Cost(const std::vector<uint8_t>& t) {
    uint64_t cost = 0;
    for (uint8_t v : t) cost += static_cast<uint64_t>(std::abs(static_cast<int8_t>(v)));
    return cost;
}

// Appends one row under the PNG filter (None, Sub or Up) whose output has the
// smallest sum of magnitudes, the usual choice for deflate. Paeth gains next
// to nothing on flattened areas and costs more than the rest together.
void AppendPredictedRow(std::vector<uint8_t>& out, const uint8_t* row, const uint8_t* above, size_t length,
                        uint32_t bpp, std::array<std::vector<uint8_t>, 3>& trial) {
    // These are PNG's own filter numbers, and each equals the index of its buffer in trial.
    static constexpr std::array<uint8_t, 3> kTags = {0, 1, 2};
    if (above != nullptr && std::memcmp(row, above, length) == 0) {
        // The commonest row of a flattened area: the same as the one above.
        out.push_back(kTags[2]);
        // Up leaves only zeros when both rows are equal, so no filter needs to be tried.
        out.insert(out.end(), length, 0);
        return;
    }
    for (std::vector<uint8_t>& t : trial) t.resize(length);
    std::memcpy(trial[0].data(), row, length);
    // Sub takes away the same component of the pixel to the left, bpp bytes back, or 0 for the
    // first pixel. The difference wraps at 256: 3 - 5 is stored as 254, and the decoder's addition
    // wraps back to 3.
    for (size_t i = 0; i < length; ++i) trial[1][i] = static_cast<uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0));
    if (above == nullptr) {
        // Up is None on the first row.
        const size_t chosen = Cost(trial[1]) < Cost(trial[0]) ? 1 : 0;
        out.push_back(kTags[chosen]);
        out.insert(out.end(), trial[chosen].begin(), trial[chosen].end());
        return;
    }
    for (size_t i = 0; i < length; ++i) trial[2][i] = static_cast<uint8_t>(row[i] - above[i]);
    uint64_t best = UINT64_MAX;
    size_t chosen = 0;
    for (size_t f = 0; f < trial.size(); ++f) {
        // A tie keeps the lower tag, so None wins over Sub and Sub over Up.
        if (const uint64_t cost = Cost(trial[f]); cost < best) {
            best = cost;
            chosen = f;
        }
    }
    out.push_back(kTags[chosen]);
    out.insert(out.end(), trial[chosen].begin(), trial[chosen].end());
}

void AppendPredicted(std::vector<uint8_t>& out, const std::vector<uint8_t>& samples, size_t rowBytes,
                     uint32_t height, uint32_t bpp, bool predict) {
    // Without prediction the rows carry no tag byte. FromSamples stores the same flag in
    // predicted, so that DecodeParms agrees with the layout.
    if (!predict) {
        out.assign(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(rowBytes * height));
        return;
    }
    std::array<std::vector<uint8_t>, 3> trial;
    out.reserve(size_t{height} * (rowBytes + 1));
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = samples.data() + size_t{y} * rowBytes;
        // The row above is taken from the untouched samples, not from out, because Up is defined
        // on unfiltered bytes.
        AppendPredictedRow(out, row, y > 0 ? row - rowBytes : nullptr, rowBytes, bpp, trial);
    }
}

}  // namespace

FlattenedImage FlattenedImage::FromSamples(const std::vector<uint8_t>& samples, uint32_t width, uint32_t height,
                                           uint32_t components, bool predict) {
    FlattenedImage image;
    const bool cmyk = components == 4;
    const size_t pixels = size_t{width} * height;
    // Packs a pixel with its first component highest: RGB 1, 2, 3 gives 0x010203. Four components
    // just fill the 32 bits, so different colours never share a key.
    auto keyOf = [&](const uint8_t* p) {
        uint32_t key = 0;
        for (uint32_t c = 0; c < components; ++c) key = (key << 8) | p[c];
        return key;
    };
    // A gray pixel: equal RGB, or CMYK with black alone.
    auto isGray = [&](const uint8_t* p) { return cmyk ? (p[0] | p[1] | p[2]) == 0 : p[0] == p[1] && p[1] == p[2]; };
    bool gray = true;
    std::unordered_map<uint32_t, uint8_t> palette;
    std::vector<uint32_t> colours;
    // The scan stops early once a pixel is not gray and a 257th colour has turned up, since
    // nothing later can change the choice.
    for (size_t i = 0; i < pixels && (gray || colours.size() <= kMaxPalette); ++i) {
        const uint8_t* p = samples.data() + i * components;
        gray = gray && isGray(p);
        if (colours.size() <= kMaxPalette) {
            // A known colour keeps its first index. The 257th would wrap to index 0, but the
            // palette is not used then.
            if (palette.emplace(keyOf(p), static_cast<uint8_t>(colours.size())).second) colours.push_back(keyOf(p));
        }
    }
    const bool fewColours = colours.size() <= kMaxPalette;
    const char* base = cmyk ? "/DeviceCMYK" : "/DeviceRGB";
    // Gray rows predict and compress better than 8-bit indices; indices win
    // when they pack several pixels a byte.
    if (fewColours && (!gray || colours.size() <= 16)) {
        image.indexed = true;
        image.components = 1;
        // Five colours take 4 bits, as an image cannot have 3 bits per component.
        image.bitsPerComponent = colours.size() <= 2 ? 1 : colours.size() <= 4 ? 2 : colours.size() <= 16 ? 4 : 8;
        image.colorSpace = std::string("[/Indexed ") + base + " ";
        AppendInt(image.colorSpace, static_cast<int64_t>(colours.size()) - 1);
        image.colorSpace += " <";
        static constexpr char kHex[] = "0123456789abcdef";
        for (uint32_t c : colours) {
            // Digits go out from the highest four bits down, starting at shift 20 for RGB and 28
            // for CMYK, which restores the component order keyOf packed.
            for (int shift = static_cast<int>(components) * 8 - 4; shift >= 0; shift -= 4) {
                image.colorSpace += kHex[(c >> shift) & 15];
            }
        }
        image.colorSpace += ">]";
        const uint32_t bits = image.bitsPerComponent;
        const size_t rowBytes = (size_t{width} * bits + 7) / 8;
        image.rows.assign(rowBytes * height, 0);
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* out = image.rows.data() + size_t{y} * rowBytes;
            const uint8_t* in = samples.data() + size_t{y} * width * components;
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t index = palette[keyOf(in + size_t{x} * components)];
                const size_t bit = size_t{x} * bits;
                // The leftmost pixel takes the highest bits: with 2 bits, pixel 1 starts at bit 2
                // and is shifted left by 4. The OR relies on rows having been zeroed.
                out[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
            }
        }
        return image;
    }
    image.predicted = predict;
    if (gray) {
        image.components = 1;
        image.colorSpace = "/DeviceGray";
        std::vector<uint8_t> levels(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            // K measures ink and gray measures light, so K 255 becomes level 0.
            levels[i] = cmyk ? static_cast<uint8_t>(255 - samples[i * 4 + 3]) : samples[i * 3];
        }
        AppendPredicted(image.rows, levels, width, height, 1, predict);
        return image;
    }
    image.components = components;
    image.colorSpace = base;
    AppendPredicted(image.rows, samples, size_t{width} * components, height, components, predict);
    return image;
}

std::string FlattenedImage::DecodeArray() const {
    // Indexed samples must map to themselves, so 4 bits give [0 15] rather than [0 1].
    if (indexed) {
        std::string text = "[0 ";
        AppendInt(text, (int64_t{1} << bitsPerComponent) - 1);
        return text + "]";
    }
    return components == 1 ? "[0 1]" : components == 4 ? "[0 1 0 1 0 1 0 1]" : "[0 1 0 1 0 1]";
}

// The width must be the one given to FromSamples, since Columns and Colors tell the decoder where
// each row's tag lies. Predictor 15 lets every row name its own filter.
std::string FlattenedImage::DecodeParms(uint32_t width) const {
    if (!predicted) return {};
    std::string text = "<< /Predictor 15 /Colors ";
    AppendInt(text, components);
    text += " /BitsPerComponent 8 /Columns ";
    AppendInt(text, width);
    return text + " >> ";
}

}  // namespace velpra
