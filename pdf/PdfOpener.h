#pragma once
// Opening and closing the file of a document: mapping, header,
// cross-reference sections and trailers, security handler, catalog.
#include <cstdint>
#include <span>

#include "base/Status.h"
#include "velpra.h"

namespace velpra {

class Document;

// password: the user or owner password as the host gave it (empty for none).
Status OpenPdfFile(Document& doc, std::span<const uint8_t> password);
// Opens bytes already in memory (tests, fuzzing); the bytes must outlive doc.
Status OpenPdfBuffer(Document& doc, const uint8_t* bytes, uint32_t size,
                     std::span<const uint8_t> password = {});
// Releases what the open file holds and empties the session's object pool.
void ClosePdfFile(Document& doc);

}  // namespace velpra
