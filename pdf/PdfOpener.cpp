#include "pdf/PdfOpener.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "pdf/CrossReferenceReader.h"
#include "pdf/CrossReferenceRepair.h"
#include "pdf/Document.h"
#include "pdf/ObjectCache.h"
#include "pdf/ObjectPool.h"
#include "pdf/ObjectResolver.h"
#include "pdf/ObjectStreamCache.h"
#include "pdf/SecurityHandler.h"
#include "pdf/StringDecoding.h"

namespace velpra {

namespace {

bool HeaderIsPdf(const Document& doc) {
    return doc.fileSize >= 5 && (std::memcmp(doc.view, "%PDF-", 5) == 0 ||
                                 std::memcmp(doc.view, "%JTF-", 5) == 0);
}

// One documentId value from a string of either kind.
void ReadIdValue(const Document& doc, PdfObject string, uint8_t out[16]) {
    std::memset(out, 0, 16);
    if (!IsDirect(string, kString)) {
        return;
    }
    std::vector<uint8_t> bytes = DecodeStringBytes(doc, string);
    std::memcpy(out, bytes.data(), std::min<size_t>(bytes.size(), 16));
}

// The document-level values of the newest trailer (or cross-reference stream).
void TakeDocumentValues(Document& doc, PdfObject trailer) {
    PdfObject id = DictGet(doc, trailer, nm::ID);
    if (IsDirect(ArrayAt(doc, id, 0), kString)) {
        doc.documentIdFirst = DecodeStringBytes(doc, ArrayAt(doc, id, 0));
    }
    ReadIdValue(doc, ArrayAt(doc, id, 0), doc.documentId[0]);
    ReadIdValue(doc, ArrayAt(doc, id, 1), doc.documentId[1]);
    if (DictHas(doc, trailer, nm::Encrypt)) {
        doc.encrypted = true;
        doc.encryptObject = DeepCopy(doc, DictGet(doc, trailer, nm::Encrypt));
    } else {
        doc.encrypted = false;
    }
    doc.rootRef = RefKey(DictGet(doc, trailer, nm::Root));
}

bool CatalogResolves(Document& doc) {
    if (doc.rootRef.number == 0) {
        return false;
    }
    return ResolveObject(doc, doc.rootRef).Is(kDictionary);
}

Status OpenMapped(Document& doc) {
    if (!HeaderIsPdf(doc)) {
        return kErrIllegalPdf;
    }
    // Objects read while the table is built, repaired and the security set
    // up are read against a table (and decryption) that may still change.
    ObjectCache::Suspension uncached(doc.objectCache);
    bool damaged = false;
    OwnedObject trailer = ReadCrossReference(doc, &damaged);
    if (trailer.Is(kDictionary)) {
        TakeDocumentValues(doc, trailer.Get());
    }
    trailer.Reset();
    if (damaged || !CatalogResolves(doc)) {
        // A damaged table (wrong offsets, a cut file): rebuild it from the
        // object headers in the file.
        OwnedObject rebuilt = RebuildCrossReference(doc);
        if (rebuilt.Is(kDictionary)) {
            if (doc.encrypted) {
                doc.encryptObject.Reset();
            }
            ObjectRef oldRoot = doc.rootRef;
            TakeDocumentValues(doc, rebuilt.Get());
            if (doc.rootRef.number == 0) {
                doc.rootRef = oldRoot;
            }
        }
    }
    if (doc.encrypted) {
        doc.securityHandler = std::make_unique<SecurityHandler>(doc);
        doc.securityHandler->SetFullDocumentId(doc.documentIdFirst);
        int32_t result = doc.securityHandler->SetUpSecurity(
            doc.encryptObject.Get(), doc.documentId[0], doc.documentId[1], doc.password.data(),
            doc.passwordCount);
        if (result != 0) {
            return result;
        }
    }
    OwnedObject catalog = ResolveObject(doc, doc.rootRef);
    if (!catalog.Is(kDictionary)) {
        RecordError(doc, kErrInvalidType, doc.rootRef);
        return kErrInvalidType;
    }
    doc.pagesRef = RefKey(DictGet(doc, catalog.Get(), nm::Pages));
    return 0;
}

void CopyPassword(Document& doc, std::span<const uint8_t> password) {
    const auto count = static_cast<uint32_t>(std::min<size_t>(password.size(), kMaxPasswordBytes));
    doc.password.assign(count + 1, 0);
    if (count > 0) {
        std::memcpy(doc.password.data(), password.data(), count);
    }
    doc.passwordCount = count;
}

Status Finish(Document& doc, int32_t result) {
    if (result != 0) {
        RecordError(doc, result, MakeNull());
    }
    return result;
}

}  // namespace

Status OpenPdfFile(Document& doc, std::span<const uint8_t> password) {
    CopyPassword(doc, password);
    if (!doc.mapping.Map(doc.path)) {
        return Finish(doc, kErrOpenFile);
    }
    doc.view = doc.mapping.Data();
    doc.fileSize = doc.mapping.Size();
    return Finish(doc, OpenMapped(doc));
}

Status OpenPdfBuffer(Document& doc, const uint8_t* bytes, uint32_t size,
                     std::span<const uint8_t> password) {
    CopyPassword(doc, password);
    doc.UseBuffer(bytes, size);
    return Finish(doc, OpenMapped(doc));
}

void ClosePdfFile(Document& doc) {
    doc.objectCache.Clear();
    if (doc.encrypted) {
        doc.encryptObject.Reset();
        if (doc.securityHandler) {
            doc.securityHandler->ResetSecurity();
        }
    }
    doc.objectStreams.reset();
    doc.mapping.Unmap();
    doc.view = nullptr;
    doc.fileSize = 0;
    std::fill(doc.password.begin(), doc.password.end(), 0);
    doc.password.clear();
    doc.passwordCount = 0;
    doc.Pool().FreeAll();
}

}  // namespace velpra
