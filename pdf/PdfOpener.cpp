#include "pdf/PdfOpener.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "api/ErrorInfo.h"
#include "api/FileJob.h"
#include "api/Session.h"
#include "pdf/OperandStack.h"
#include "pdf/CrossReferenceReader.h"
#include "pdf/CrossReferenceRepair.h"
#include "pdf/ObjectParser.h"
#include "pdf/ObjectResolver.h"
#include "pdf/ObjectStreamCache.h"
#include "pdf/SecurityHandler.h"
#include "pdf/StringDecoding.h"

namespace velpra {

namespace {

bool HeaderIsPdf(const FileJob& file) {
    return file.fileSize >= 5 && (std::memcmp(file.view, "%PDF-", 5) == 0 ||
                                  std::memcmp(file.view, "%JTF-", 5) == 0);
}

// One documentId value from a string of either kind.
void ReadIdValue(PdfObject string, uint8_t out[16]) {
    std::memset(out, 0, 16);
    if (!IsDirect(string, kString)) {
        return;
    }
    std::vector<uint8_t> bytes = DecodeStringBytes(string);
    std::memcpy(out, bytes.data(), std::min<size_t>(bytes.size(), 16));
}

// The document-level values of the newest trailer (or cross-reference stream).
void TakeDocumentValues(FileJob& file, PdfObject trailer) {
    PdfObject id = DictGet(trailer, nm::ID);
    if (IsDirect(ArrayAt(id, 0), kString)) {
        file.documentIdFirst = DecodeStringBytes(ArrayAt(id, 0));
    }
    ReadIdValue(ArrayAt(id, 0), file.documentId[0]);
    ReadIdValue(ArrayAt(id, 1), file.documentId[1]);
    if (DictHas(trailer, nm::Encrypt)) {
        file.encrypted = true;
        file.encryptObject = DeepCopy(DictGet(trailer, nm::Encrypt));
    } else {
        file.encrypted = false;
    }
    file.rootRef = RefKey(DictGet(trailer, nm::Root));
}

bool CatalogResolves(const FileJob& file) {
    if (file.rootRef.number == 0) {
        return false;
    }
    PdfObject catalog = ResolveObject(file.rootRef);
    bool ok = IsDirect(catalog, kDictionary);
    Release(catalog);
    return ok;
}

int32_t OpenMapped(FileJob& file, const PasswordRecord* password) {
    if (!HeaderIsPdf(file)) {
        return kErrIllegalPdf;
    }
    bool damaged = false;
    PdfObject trailer = ReadCrossReference(file, &damaged);
    if (IsDirect(trailer, kDictionary)) {
        TakeDocumentValues(file, trailer);
    }
    Release(trailer);
    if (damaged || !CatalogResolves(file)) {
        // A damaged table (wrong offsets, a cut file): rebuild it from the
        // object headers in the file.
        PdfObject rebuilt = RebuildCrossReference(file);
        if (IsDirect(rebuilt, kDictionary)) {
            if (file.encrypted) {
                Release(file.encryptObject);
                file.encryptObject = MakeNull();
            }
            ObjectRef oldRoot = file.rootRef;
            TakeDocumentValues(file, rebuilt);
            if (file.rootRef.number == 0) {
                file.rootRef = oldRoot;
            }
        }
        Release(rebuilt);
    }
    (void)password;
    if (file.encrypted) {
        file.securityHandler = std::make_unique<SecurityHandler>();
        file.securityHandler->SetFullDocumentId(file.documentIdFirst);
        int32_t result = file.securityHandler->SetUpSecurity(
            file.encryptObject, file.documentId[0], file.documentId[1], file.password.data(),
            file.passwordCount);
        if (result != 0) {
            return result;
        }
    }
    PdfObject catalog = ResolveObject(file.rootRef);
    if (!IsDirect(catalog, kDictionary)) {
        Release(catalog);
        RecordError(kErrInvalidType, file.rootRef);
        return kErrInvalidType;
    }
    file.pagesRef = RefKey(DictGet(catalog, nm::Pages));
    Release(catalog);
    return 0;
}

int32_t CopyPassword(FileJob& file, const PasswordRecord* password) {
    uint32_t count = 0;
    if (password != nullptr) {
        count = std::min<uint32_t>(password->count, sizeof password->bytes);
    }
    file.password.assign(count + 1, 0);
    if (count > 0) {
        std::memcpy(file.password.data(), password->bytes, count);
    }
    file.passwordCount = count;
    return 0;
}

int32_t Finish(int32_t result) {
    if (result != 0) {
        RecordError(result, MakeNull());
    }
    return result;
}

}  // namespace

int32_t OpenPdfFile(FileJob& file, const PasswordRecord* password) {
    CopyPassword(file, password);
    if (!file.mapping.Map(file.path)) {
        return Finish(kErrOpenFile);
    }
    file.view = file.mapping.Data();
    file.fileSize = file.mapping.Size();
    return Finish(OpenMapped(file, password));
}

int32_t OpenPdfBuffer(FileJob& file, const uint8_t* bytes, uint32_t size,
                      const PasswordRecord* password) {
    CopyPassword(file, password);
    file.UseBuffer(bytes, size);
    return Finish(OpenMapped(file, password));
}

void ClosePdfFile(FileJob& file) {
    if (file.encrypted) {
        Release(file.encryptObject);
        file.encryptObject = MakeNull();
        if (file.securityHandler) {
            file.securityHandler->ResetSecurity();
        }
    }
    file.objectStreams.reset();
    file.mapping.Unmap();
    file.view = nullptr;
    file.fileSize = 0;
    std::fill(file.password.begin(), file.password.end(), 0);
    file.password.clear();
    file.passwordCount = 0;
    PoolFreeAll();
}

}  // namespace velpra
