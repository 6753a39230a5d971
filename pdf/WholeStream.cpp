#include "pdf/WholeStream.h"

#include "pdf/NameTable.h"
#include "pdf/Predictor.h"
#include "pdf/StreamReader.h"

namespace velpra {

namespace {

// The predictor of the last filter, when it is Flate or LZW: the structure
// streams of a file nearly always carry one.
void UndoLastPredictor(PdfObject stream, std::vector<uint8_t>& data) {
    std::vector<NameId> names;
    std::vector<PdfObject> params;
    uint32_t count = GetAllStreamFilters(stream, names, params);
    if (count == 0 || names.size() < count || params.size() < count) {
        return;
    }
    NameId last = names[count - 1];
    if (last != nm::FlateDecode && last != nm::LZWDecode) {
        return;
    }
    UndoPredictor(ReadPredictorParams(params[count - 1]), data);
}

int32_t Decode(ObjectRef ref, PdfObject stream, bool decrypt, std::vector<uint8_t>& out) {
    StreamReader reader(ref, stream, decrypt);
    int32_t result = reader.DecodeStreamAll(out);
    if (result == 0) {
        UndoLastPredictor(stream, out);
    }
    return result;
}

}  // namespace

int32_t DecodeStreamUnencrypted(PdfObject stream, std::vector<uint8_t>& out) {
    return Decode(ObjectRef{}, stream, false, out);
}

int32_t DecodeStreamOf(ObjectRef ref, PdfObject stream, std::vector<uint8_t>& out) {
    return Decode(ref, stream, true, out);
}

}  // namespace velpra
