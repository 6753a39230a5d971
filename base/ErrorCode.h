#pragma once
// The error codes every call chain returns. Their values are the public ones
// of velpra.h; the names here are the ones the code uses.
#include <cstdint>

#include "velpra.h"

namespace velpra {

enum ErrorCode : int32_t {
    kOk = VELPRA_OK,
    kErrGeneric = VELPRA_E_GENERIC,
    kErrInvalidType = VELPRA_E_INVALID_TYPE,
    kErrDataNotEnough = VELPRA_E_DATA_NOT_ENOUGH,
    kErrOperandNotEnough = VELPRA_E_OPERAND_NOT_ENOUGH,
    kErrDecode = VELPRA_E_DECODE,
    kErrUnknownSecurity = VELPRA_E_UNKNOWN_SECURITY_HANDLER,
    kErrInvalidAccess = VELPRA_E_INVALID_FILE_ACCESS,
    kErrLoadLibrary = VELPRA_E_LOAD_CODEC_MODULE,
    kErrMemory = VELPRA_E_MEMORY,
    kErrApplication = VELPRA_E_APPLICATION,
    kErrOpenFile = VELPRA_E_OPEN_FILE,
    kErrOutput = VELPRA_E_OUTPUT,
    kErrFont = VELPRA_E_FONT,
    kErrColorSpace = VELPRA_E_COLORSPACE,
    kErrExtGState = VELPRA_E_EXTGSTATE,
    kErrXObject = VELPRA_E_XOBJECT,
    kErrPattern = VELPRA_E_PATTERN,
    kErrShading = VELPRA_E_SHADING,
    // One value, two meanings: a codec module without one of its entry
    // points, and a function that cannot be used.
    kErrFunction = VELPRA_E_FUNCTION,
    kErrCodecEntryPoint = VELPRA_E_CODEC_ENTRY_POINT,
    kErrEncoding = VELPRA_E_ENCODING,
    kErrHalftone = VELPRA_E_HALFTONE,
    kErrUnregistered = VELPRA_E_UNREGISTERED_RESOURCE,
    kErrType3Image = VELPRA_E_TYPE3_IMAGE,
    kErrUndefinedColorSpace = VELPRA_E_UNDEFINED_COLORSPACE,
    kErrRequiredEntry = VELPRA_E_REQUIRED_ENTRY,
    kErrScan = VELPRA_E_SCAN,
    kErrCMap = VELPRA_E_CMAP,
    kErrIllegalPdf = VELPRA_E_ILLEGAL_PDF,
    kErrPassword = VELPRA_E_PASSWORD,
};

}  // namespace velpra
