#pragma once
// Reads every cross-reference section of a file, newest first through Prev,
// into the FileJob's table.
#include "pdf/PdfObject.h"

namespace velpra {

class FileJob;

// Fills file.xref and returns the newest trailer dictionary (owned by the
// caller), or null when none was found. *damaged tells that the offset
// before "%%EOF" leads to neither a table nor a cross-reference stream.
PdfObject ReadCrossReference(FileJob& file, bool* damaged = nullptr);

// Byte offset written before the last "%%EOF", or 0 when there is none.
uint32_t FindStartXref(const uint8_t* data, uint32_t size);

}  // namespace velpra
