#pragma once
// Undoing the PNG and TIFF predictors that Flate and LZW data may carry.
#include <cstdint>
#include <vector>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

struct PredictorParams {
    int32_t predictor = 1;
    int32_t colors = 1;
    int32_t bitsPerComponent = 8;
    int32_t columns = 1;
};

// Reads Predictor, Colors, BitsPerComponent and Columns of a DecodeParms
// dictionary (defaults where absent or out of range).
PredictorParams ReadPredictorParams(Document& doc, PdfObject decodeParms);

// Replaces data by its unpredicted form. False when the parameters are
// unusable (the data is left as it was).
bool UndoPredictor(const PredictorParams& params, std::vector<uint8_t>& data);

}  // namespace velpra
