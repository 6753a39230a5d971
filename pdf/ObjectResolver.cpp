#include "pdf/ObjectResolver.h"

#include <optional>
#include <vector>

#include "pdf/Document.h"
#include "pdf/ObjectCache.h"
#include "pdf/ObjectParser.h"
#include "pdf/ObjectStreamCache.h"
#include "pdf/SecurityHandler.h"

namespace velpra {

namespace {

OwnedObject ParseEntry(Document& doc, ObjectRef ref) {
    XrefEntry entry = doc.xref.Lookup(ref);
    if (entry.kind == XrefEntry::kInFile) {
        if (entry.offset == 0 || entry.offset >= doc.fileSize) {
            return {};
        }
        OwnedObject object = ParseObjectAt(doc, entry.offset);
        if (doc.encrypted && doc.securityHandler) {
            doc.securityHandler->DecryptObjectStrings(ref, object.Get());
        }
        return object;
    }
    if (entry.kind == XrefEntry::kCompressed) {
        if (!doc.objectStreams) {
            doc.objectStreams = std::make_unique<ObjectStreamCache>(doc);
        }
        return doc.objectStreams->ParseObject(entry.offset, entry.streamIndex, ref.number);
    }
    return {};
}

// References followed in a row that are remembered without an allocation.
constexpr uint32_t kInlineChain = 32;

// The object at the end of the reference chain from ref, parsed now.
OwnedObject ResolveUncached(Document& doc, ObjectRef ref) {
    const uint32_t limit = doc.limits.referenceChain;
    ObjectRef inlineSeen[kInlineChain];
    std::vector<ObjectRef> moreSeen;
    ObjectRef* seen = inlineSeen;
    if (limit > kInlineChain) {
        moreSeen.resize(limit);
        seen = moreSeen.data();
    }
    for (uint32_t depth = 0; depth < limit; ++depth) {
        for (uint32_t i = 0; i < depth; ++i) {
            if (seen[i] == ref) {
                return {};  // the chain came back to an object already visited
            }
        }
        seen[depth] = ref;
        OwnedObject object = ParseEntry(doc, ref);
        if (!IsReference(object.Get())) {
            return object;
        }
        ref = RefKey(object.Get());
    }
    return {};
}

}  // namespace

OwnedObject ResolveObject(Document& doc, ObjectRef ref) {
    if (doc.view == nullptr) {
        return {};
    }
    ObjectCache& cache = doc.objectCache;
    if (!cache.Active()) {
        return ResolveUncached(doc, ref);
    }
    if (std::optional<OwnedObject> kept = cache.Find(ref)) {
        return std::move(*kept);
    }
    const uint32_t errors = doc.ErrorReports();
    const uint32_t tableChanges = doc.xref.Changes();
    OwnedObject object = ResolveUncached(doc, ref);
    // Kept only what a later parse would give alike: what met an error is
    // parsed again (and meets its error again), and so is what was read while
    // the table changed or the cache stopped.
    if (doc.ErrorReports() != errors || doc.xref.Changes() != tableChanges || !cache.Active()) {
        return object;
    }
    return cache.Keep(ref, std::move(object));
}

ResolvedObject::ResolvedObject(Document& doc, PdfObject value) : doc_(&doc), object_(value) {
    if (IsReference(value)) {
        owned_ = ResolveObject(doc, RefKey(value));
        object_ = owned_.Get();
        resolved_ = true;
    }
}

OwnedObject ResolvedObject::TakeOwned() {
    OwnedObject result;
    if (resolved_) {
        result = std::move(owned_);
    } else if (doc_ != nullptr) {
        result = DeepCopy(*doc_, object_);
    }
    resolved_ = false;
    object_ = MakeNull();
    return result;
}

}  // namespace velpra
