#include "api/FileJob.h"

#include "api/PsDocumentWriter.h"
#include "page/OperandStack.h"
#include "pdf/ObjectStreamCache.h"
#include "pdf/SecurityHandler.h"

namespace velpra {

PdfFile::~PdfFile() = default;

FileJob::FileJob(const char* pdfPath, OutputCallback callback)
    : operandStack(std::make_unique<OperandStack>()), outputCallback(callback) {
    path = pdfPath ? pdfPath : "";
}

// Member order gives the destruction order: object streams, writer, stack,
// cross-reference table, security handler, then the mapping.
FileJob::~FileJob() {
    objectStreams.reset();
    operandStack.reset();
    documentWriter.reset();
    securityHandler.reset();
    mapping.Unmap();
    view = nullptr;
}

void FileJob::UseBuffer(const uint8_t* bytes, uint32_t size) {
    mapping.Unmap();
    view = bytes;
    fileSize = size;
}

}  // namespace velpra
