/*
 * Reverses the row prediction applied to image-like data before it was compressed.
 * ReadPredictorParams turns a DecodeParms dictionary into bounded numbers, and UndoPredictor uses
 * them to work out the row layout and add the predicted bytes back. Predictor 2 is undone in
 * place, while every value above 2 takes the PNG path, which builds a new buffer and swaps it in.
 */
#include "pdf/Predictor.h"

#include <cstdlib>

#include "pdf/Document.h"
#include "pdf/NameTable.h"

namespace velpra {

namespace {

int32_t IntegerEntry(Document& doc, PdfObject dict, const char* key, int32_t fallback, int32_t low,
                     int32_t high) {
    PdfObject value = DictGet(doc, dict, LookupOrAddName(doc, key));
    if (!IsDirect(value, kInteger)) {
        return fallback;
    }
    // Out-of-range values fall back to the default rather than being clamped: Colors 40 gives 1,
    // not 32.
    int32_t v = PayloadOf(value);
    return v < low || v > high ? fallback : v;
}

// Picks the neighbour closest to a + b - c. With 10, 20 and 12 the estimate is 18, the distances
// are 8, 2 and 6, and 20 wins; ties go to a, then b.
uint8_t Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    if (pb <= pc) return static_cast<uint8_t>(b);
    return static_cast<uint8_t>(c);
}

}  // namespace

PredictorParams ReadPredictorParams(Document& doc, PdfObject decodeParms) {
    PredictorParams p;
    if (!IsDirect(decodeParms, kDictionary)) {
        return p;
    }
    p.predictor = IntegerEntry(doc, decodeParms, "Predictor", 1, 1, 15);
    p.colors = IntegerEntry(doc, decodeParms, "Colors", 1, 1, 32);
    p.bitsPerComponent = IntegerEntry(doc, decodeParms, "BitsPerComponent", 8, 1, 16);
    p.columns = IntegerEntry(doc, decodeParms, "Columns", 1, 1, 1 << 24);
    return p;
}

bool UndoPredictor(const PredictorParams& p, std::vector<uint8_t>& data) {
    if (p.predictor < 2) {
        return true;
    }
    // Worked in 64 bits because the largest accepted values give 2 to the 33rd bits per row. Three
    // 8-bit colors in 5 columns give rows of 15 bytes and a pixel step of 3.
    const uint64_t bitsPerPixel = uint64_t(p.colors) * p.bitsPerComponent;
    const uint64_t rowBytes = (bitsPerPixel * p.columns + 7) / 8;
    const size_t pixelBytes = static_cast<size_t>((bitsPerPixel + 7) / 8);
    if (rowBytes == 0 || rowBytes > (uint64_t{1} << 28)) {
        return false;
    }
    const size_t row = static_cast<size_t>(rowBytes);
    if (p.predictor == 2) {
        // TIFF: each component is the difference to the one left of it; only
        // 8-bit components are handled here (the others are rare).
        if (p.bitsPerComponent != 8) {
            return false;
        }
        for (size_t start = 0; start + row <= data.size(); start += row) {
            for (size_t i = pixelBytes; i < row; ++i) {
                data[start + i] = static_cast<uint8_t>(data[start + i] + data[start + i - pixelBytes]);
            }
        }
        return true;
    }
    // PNG: every row starts with its own filter type byte.
    std::vector<uint8_t> out;
    out.reserve(data.size());
    std::vector<uint8_t> previous(row, 0), current(row, 0);
    for (size_t start = 0; start < data.size(); start += row + 1) {
        uint8_t type = data[start];
        // The last row may be cut short: missing bytes count as 0 while decoding, and just the
        // bytes that were present are written out.
        size_t available = std::min(row, data.size() - start - 1);
        for (size_t i = 0; i < row; ++i) {
            uint8_t raw = i < available ? data[start + 1 + i] : 0;
            int left = i >= pixelBytes ? current[i - pixelBytes] : 0;
            int up = previous[i];
            int upLeft = i >= pixelBytes ? previous[i - pixelBytes] : 0;
            switch (type) {
                case 1: current[i] = static_cast<uint8_t>(raw + left); break;
                case 2: current[i] = static_cast<uint8_t>(raw + up); break;
                case 3: current[i] = static_cast<uint8_t>(raw + (left + up) / 2); break;
                case 4: current[i] = static_cast<uint8_t>(raw + Paeth(left, up, upLeft)); break;
                default: current[i] = raw; break;
            }
        }
        out.insert(out.end(), current.begin(), current.begin() + static_cast<std::ptrdiff_t>(available));
        // The finished row becomes the row above the next one; the first row sees zeros there.
        std::swap(previous, current);
    }
    data.swap(out);
    return true;
}

}  // namespace velpra
