#pragma once
// Recording the first error of the current Session.
#include <cstdint>
#include <string>

#include "base/ErrorInfo.h"
#include "pdf/PdfObject.h"

namespace velpra {

// Records the first error of the Session; later calls do nothing. object is
// what the error is about (a reference gives the file offset and excerpt);
// text, only for tokenizer failures, is the input at the failing position.
void RecordError(int32_t code, PdfObject object, const uint8_t* text = nullptr,
                 uint32_t textLength = 0);
void RecordError(int32_t code, ObjectRef ref, const uint8_t* text = nullptr,
                 uint32_t textLength = 0);
// Records with an explicit file offset (objects that have no offset of their own).
void RecordErrorAtOffset(int32_t code, uint32_t fileOffset);

}  // namespace velpra
