#pragma once
// Opening and closing the file of a FileJob: mapping, header, cross-reference
// sections and trailers, security handler, catalog.
#include <cstdint>

#include "velpra.h"

namespace velpra {

class FileJob;

int32_t OpenPdfFile(FileJob& file, const PasswordRecord* password);
// Opens bytes already in memory (tests, fuzzing); the bytes must outlive file.
int32_t OpenPdfBuffer(FileJob& file, const uint8_t* bytes, uint32_t size,
                      const PasswordRecord* password);
void ClosePdfFile(FileJob& file);

}  // namespace velpra
