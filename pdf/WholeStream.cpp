/*
 * Decodes a whole stream into memory and then undoes the predictor of its last filter. Both entry
 * points go through Decode and differ only in whether the stored bytes are decrypted first.
 */
#include "pdf/WholeStream.h"

#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/Predictor.h"
#include "pdf/StreamReader.h"

namespace velpra {

// The structure streams of a file nearly always carry a predictor.
void UndoLastPredictor(Document& doc, PdfObject stream, std::vector<uint8_t>& data) {
    std::vector<NameId> names;
    std::vector<PdfObject> params;
    uint32_t count = GetAllStreamFilters(doc, stream, names, params);
    if (count == 0 || names.size() < count || params.size() < count) {
        return;
    }
    // Filters apply in order, so data is the output of the last one, and only its parameters
    // describe the predictor still in place.
    NameId last = names[count - 1];
    if (last != nm::FlateDecode && last != nm::LZWDecode) {
        return;
    }
    UndoPredictor(ReadPredictorParams(doc, params[count - 1]), data);
}

namespace {

Status Decode(Document& doc, ObjectRef ref, PdfObject stream, bool decrypt, std::vector<uint8_t>& out) {
    StreamReader reader(doc, ref, stream, decrypt);
    const Status result = reader.DecodeStreamAll(out);
    // After an error, out is passed on without touching the predictor.
    if (result == 0) {
        UndoLastPredictor(doc, stream, out);
    }
    return result;
}

}  // namespace

Status DecodeStreamUnencrypted(Document& doc, PdfObject stream, std::vector<uint8_t>& out) {
    return Decode(doc, ObjectRef{}, stream, false, out);
}

Status DecodeStreamOf(Document& doc, ObjectRef ref, PdfObject stream, std::vector<uint8_t>& out) {
    return Decode(doc, ref, stream, true, out);
}

}  // namespace velpra
