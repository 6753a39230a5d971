#pragma once
// Whole-stream decoding for the file structure readers (cross-reference and
// object streams), which are decoded in full before their contents are read.
#include <cstdint>
#include <vector>

#include "base/Status.h"
#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// Decodes every filter of stream without decryption into out. 0 or -4092.
Status DecodeStreamUnencrypted(Document& doc, PdfObject stream, std::vector<uint8_t>& out);
// Same, decrypting first with the key of ref when the file is encrypted.
Status DecodeStreamOf(Document& doc, ObjectRef ref, PdfObject stream, std::vector<uint8_t>& out);
// Undoes in data (the stream decoded by a StreamReader, which leaves
// predictors to the printer's filters) the PNG or TIFF predictor of the
// stream's last filter when that is Flate or LZW.
void UndoLastPredictor(Document& doc, PdfObject stream, std::vector<uint8_t>& data);

}  // namespace velpra
