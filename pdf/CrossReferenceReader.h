#pragma once
// Reads every cross-reference section of a file, newest first through Prev,
// into the document's table.
#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// Fills doc.xref and returns the newest trailer dictionary, or null when
// none was found. *damaged tells that the offset
// before "%%EOF" leads to neither a table nor a cross-reference stream.
OwnedObject ReadCrossReference(Document& doc, bool* damaged = nullptr);

// Byte offset written before the last "%%EOF", or 0 when there is none.
uint32_t FindStartXref(const uint8_t* data, uint32_t size);

}  // namespace velpra
