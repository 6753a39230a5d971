#pragma once
// Reads every cross-reference section of a file, newest first through Prev,
// into the document's table.
#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// Fills doc.xref and returns the newest trailer dictionary, or null when
// none was found. headerOffset: where "%PDF-" stands; after leading bytes,
// offsets that lead nowhere are tried again counted from the header. The
// offsets that lead to neither a table nor a cross-reference stream are
// noted in the table's triggers (kRepairStartOffset, kRepairChainOffset).
OwnedObject ReadCrossReference(Document& doc, uint32_t headerOffset = 0);

// Where the header "%PDF-" (or "%JTF-") begins within the first 1024 bytes,
// or -1 when there is none.
int64_t FindHeader(const uint8_t* data, uint32_t size);

// Byte offset written before the last "%%EOF", or 0 when there is none.
uint32_t FindStartXref(const uint8_t* data, uint32_t size);

}  // namespace velpra
