/*
 * Sends an error to the current file or, when there is none, to the current session; with neither,
 * the error is dropped.
 */
#include "api/ErrorInfo.h"

#include "api/FileJob.h"
#include "api/Session.h"

namespace velpra {

void RecordError(int32_t code, ObjectRef ref, const uint8_t* text, uint32_t textLength) {
    if (FileJob* file = CurrentFile()) {
        RecordError(*file, code, ref, text, textLength);
    } else if (Session* session = CurrentSession()) {
        // The session gets only the code; ref and text are left out.
        session->errorInfo.Record(code);
    }
}

void RecordError(int32_t code, PdfObject object, const uint8_t* text, uint32_t textLength) {
    // A direct object has no reference, so an empty one is passed.
    RecordError(code, IsReference(object) ? RefKey(object) : ObjectRef{}, text, textLength);
}

void RecordErrorAtOffset(int32_t code, uint32_t fileOffset) {
    if (FileJob* file = CurrentFile()) {
        RecordErrorAtOffset(*file, code, fileOffset);
    } else if (Session* session = CurrentSession()) {
        session->errorInfo.Record(code);
    }
}

}  // namespace velpra
