#pragma once
// The one open PDF file of a Session: its mapping, cross-reference table,
// decryption state and document writer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/CrossReferenceTable.h"
#include "pdf/PdfObject.h"
#include "platform/MappedFile.h"
#include "velpra.h"

namespace velpra {

class SecurityHandler;
class PsDocumentWriter;
class OperandStack;
class ObjectStreamCache;

// The mapped file itself.
class PdfFile {
public:
    PdfFile() = default;
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;
    virtual ~PdfFile();

    std::string path;
    uint32_t fileSize = 0;
    const uint8_t* view = nullptr;
    MappedFile mapping;
};

class FileJob : public PdfFile {
public:
    FileJob(const char* pdfPath, OutputCallback callback);
    ~FileJob() override;

    std::unique_ptr<SecurityHandler> securityHandler;
    std::unique_ptr<PsDocumentWriter> documentWriter;
    std::vector<uint8_t> password;  // the host's bytes, NUL-terminated copy
    uint32_t passwordCount = 0;
    CrossReferenceTable xref;
    std::unique_ptr<OperandStack> operandStack;
    ObjectRef rootRef;
    uint8_t documentId[2][16] = {};
    std::vector<uint8_t> documentIdFirst;  // the first ID value, whole
    bool encrypted = false;
    PdfObject encryptObject;
    ObjectRef pagesRef;
    OutputCallback outputCallback = nullptr;
    // Decoded object streams, kept for the life of the file.
    std::unique_ptr<ObjectStreamCache> objectStreams;

    // Test hook: use bytes in memory as the file (not owned).
    void UseBuffer(const uint8_t* bytes, uint32_t size);
};

}  // namespace velpra
