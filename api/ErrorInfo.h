#pragma once
// The first error of a Session: code, message, file offset and excerpt.
#include <cstdint>
#include <string>

#include "pdf/PdfObject.h"

namespace velpra {

// Error codes returned through every call chain.
enum ErrorCode : int32_t {
    kOk = 0,
    kErrGeneric = -1,
    kErrInvalidType = -4095,
    kErrDataNotEnough = -4094,
    kErrOperandNotEnough = -4093,
    kErrDecode = -4092,
    kErrUnknownSecurity = -4091,
    kErrInvalidAccess = -4090,
    kErrLoadLibrary = -4089,
    kErrMemory = -4088,
    kErrApplication = -4087,
    kErrOpenFile = -4086,
    kErrOutput = -4085,
    kErrFont = -4084,
    kErrColorSpace = -4083,
    kErrExtGState = -4082,
    kErrXObject = -4081,
    kErrPattern = -4080,
    kErrShading = -4079,
    kErrFunction = -4078,
    kErrEncoding = -4077,
    kErrHalftone = -4076,
    kErrUnregistered = -4075,
    kErrType3Image = -4074,
    kErrUndefinedColorSpace = -4073,
    kErrRequiredEntry = -4072,
    kErrScan = -4071,
    kErrCMap = -4070,
    kErrIllegalPdf = -4069,
    kErrPassword = -4068,
};

// Message number of a code in the message tables (1 for codes outside them).
uint32_t MessageNumberForCode(int32_t code);

class ErrorInfo {
public:
    static constexpr uint32_t kExcerptCapacity = 32;

    ErrorInfo() = default;
    virtual ~ErrorInfo();

    int32_t code = 0;
    std::string message;
    uint32_t fileOffset = 0;
    uint8_t excerpt[kExcerptCapacity] = {};
    uint32_t excerptLength = 0;
};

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
