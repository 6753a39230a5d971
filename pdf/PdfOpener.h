#pragma once
// Opening and closing the file of a document: mapping, header,
// cross-reference sections and trailers, security handler, catalog.
#include <cstdint>

#include "velpra.h"

namespace velpra {

class Document;

int32_t OpenPdfFile(Document& doc, const PasswordRecord* password);
// Opens bytes already in memory (tests, fuzzing); the bytes must outlive doc.
int32_t OpenPdfBuffer(Document& doc, const uint8_t* bytes, uint32_t size,
                      const PasswordRecord* password);
// Releases what the open file holds and empties the session's object pool.
void ClosePdfFile(Document& doc);

}  // namespace velpra
