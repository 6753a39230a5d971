#include "api/ErrorInfo.h"

#include <algorithm>
#include <cstring>

#include "api/FileJob.h"
#include "api/Session.h"
#include "pdf/CrossReferenceTable.h"
#include "platform/MessageTables.h"

namespace velpra {

ErrorInfo::~ErrorInfo() = default;

uint32_t MessageNumberForCode(int32_t code) {
    if (code == -4095 || code == -4094) {
        return static_cast<uint32_t>(code + 4097);
    }
    if (code >= -4093 && code <= -4068) {
        return static_cast<uint32_t>(code + 4098);
    }
    return 1;
}

namespace {

bool BeginRecord(int32_t code, ErrorInfo*& info) {
    Session* session = CurrentSession();
    if (session == nullptr || code == 0 || session->errorInfo.code != 0) {
        return false;
    }
    info = &session->errorInfo;
    info->code = code;
    const char* text = LoadMessageText(MessageNumberForCode(code), UserMessageLanguage());
    info->message = text ? text : "";
    info->fileOffset = 0;
    info->excerptLength = 0;
    return true;
}

void FillExcerpt(ErrorInfo& info, const FileJob& file, const uint8_t* text, uint32_t textLength) {
    if (text != nullptr && textLength > 0) {
        info.excerptLength = std::min<uint32_t>(textLength, ErrorInfo::kExcerptCapacity);
        std::memcpy(info.excerpt, text, info.excerptLength);
    } else if (info.fileOffset > 0 && info.fileOffset < file.fileSize && file.view != nullptr) {
        info.excerptLength =
            std::min<uint32_t>(file.fileSize - info.fileOffset, ErrorInfo::kExcerptCapacity);
        std::memcpy(info.excerpt, file.view + info.fileOffset, info.excerptLength);
    }
}

}  // namespace

void RecordError(int32_t code, ObjectRef ref, const uint8_t* text, uint32_t textLength) {
    ErrorInfo* info = nullptr;
    if (!BeginRecord(code, info)) {
        return;
    }
    FileJob* file = CurrentFile();
    if (file == nullptr) {
        return;
    }
    if (ref.number != 0 || ref.generation != 0) {
        info->fileOffset = file->xref.ErrorOffsetOf(ref);
    }
    FillExcerpt(*info, *file, text, textLength);
}

void RecordError(int32_t code, PdfObject object, const uint8_t* text, uint32_t textLength) {
    if (IsReference(object)) {
        RecordError(code, RefKey(object), text, textLength);
    } else {
        RecordError(code, ObjectRef{}, text, textLength);
    }
}

void RecordErrorAtOffset(int32_t code, uint32_t fileOffset) {
    ErrorInfo* info = nullptr;
    if (!BeginRecord(code, info)) {
        return;
    }
    FileJob* file = CurrentFile();
    if (file == nullptr) {
        return;
    }
    info->fileOffset = fileOffset;
    FillExcerpt(*info, *file, nullptr, 0);
}

}  // namespace velpra
