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
    if (const PdfObject info = DictGet(doc, trailer, nm::Info); IsReference(info)) {
        doc.infoRef = RefKey(info);
    }
}

bool CatalogResolves(Document& doc) {
    if (doc.rootRef.number == 0) {
        return false;
    }
    return ResolveObject(doc, doc.rootRef).Is(kDictionary);
}

// The document-level values of a rebuilt table, read before decryption is
// set up (a rebuilt trailer may name the Encrypt a lost one held).
void TakeRebuiltValues(Document& doc, PdfObject trailer) {
    if (!IsDirect(trailer, kDictionary)) {
        return;
    }
    if (doc.encrypted) {
        doc.encryptObject.Reset();
    }
    ObjectRef oldRoot = doc.rootRef;
    TakeDocumentValues(doc, trailer);
    if (doc.rootRef.number == 0) {
        doc.rootRef = oldRoot;
    }
}

Status OpenMapped(Document& doc) {
    // A header after leading bytes (a mail header, a blank line, printer
    // commands) is accepted as readers accept it.
    const int64_t header = FindHeader(doc.view, doc.fileSize);
    if (header < 0) {
        return kErrIllegalPdf;
    }
    // Objects read while the table is built, repaired and the security set
    // up are read against a table (and decryption) that may still change.
    ObjectCache::Suspension uncached(doc.objectCache);
    OwnedObject trailer = ReadCrossReference(doc, static_cast<uint32_t>(header));
    if (trailer.Is(kDictionary)) {
        TakeDocumentValues(doc, trailer.Get());
    }
    if (!trailer.Is(kDictionary) || !DictHas(doc, trailer.Get(), nm::Root)) {
        doc.xref.NoteTrigger(kRepairTrailer);
    }
    trailer.Reset();
    // The catalog of an encrypted file may lie in an encrypted object
    // stream: such a catalog is looked at once decryption is set up.
    const bool catalogReadable = !doc.encrypted || doc.xref.Lookup(doc.rootRef).kind != XrefEntry::kCompressed;
    if (doc.xref.Triggers() == 0 && catalogReadable && !CatalogResolves(doc)) {
        doc.xref.NoteTrigger(kRepairCatalog);
    }
    if (doc.xref.Triggers() != 0) {
        // A damaged table (wrong offsets, a cut file): rebuild it from the
        // object headers in the file.
        TakeRebuiltValues(doc, RebuildCrossReference(doc).trailer.Get());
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
    ObjectRef pages = catalog.Is(kDictionary) ? RefKey(DictGet(doc, catalog.Get(), nm::Pages)) : ObjectRef{};
    if (!catalog.Is(kDictionary) || !IsPageTreeNode(doc, pages)) {
        // A catalog whose page tree is not where the table says: what a
        // scan finds may lead to it.
        doc.xref.NoteTrigger(catalog.Is(kDictionary) ? kRepairPagesRoot : kRepairCatalog);
        RebuiltTable rebuilt = RebuildCrossReference(doc);
        if (rebuilt.done) {
            AdoptRebuiltRoot(doc, rebuilt.trailer.Get());
            catalog = ResolveObject(doc, doc.rootRef);
        }
    }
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
