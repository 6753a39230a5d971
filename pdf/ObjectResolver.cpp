#include "pdf/ObjectResolver.h"

#include <vector>

#include "pdf/Document.h"
#include "pdf/ObjectParser.h"
#include "pdf/ObjectStreamCache.h"
#include "pdf/TransitionalDocument.h"

namespace velpra {

namespace {

PdfObject ParseEntry(Document& doc, ObjectRef ref) {
    XrefEntry entry = doc.xref.Lookup(ref);
    if (entry.kind == XrefEntry::kInFile) {
        if (entry.offset == 0 || entry.offset >= doc.fileSize) {
            return MakeNull();
        }
        return ParseObjectAt(doc, entry.offset);
    }
    if (entry.kind == XrefEntry::kCompressed) {
        if (!doc.objectStreams) {
            doc.objectStreams = std::make_unique<ObjectStreamCache>(doc);
        }
        return doc.objectStreams->ParseObject(entry.offset, entry.streamIndex, ref.number);
    }
    return MakeNull();
}

// References followed in a row that are remembered without an allocation.
constexpr uint32_t kInlineChain = 32;

}  // namespace

PdfObject ResolveObject(Document& doc, ObjectRef ref) {
    if (doc.view == nullptr) {
        return MakeNull();
    }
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
                return MakeNull();  // the chain came back to an object already visited
            }
        }
        seen[depth] = ref;
        PdfObject object = ParseEntry(doc, ref);
        if (!IsReference(object)) {
            return object;
        }
        ref = RefKey(object);
    }
    return MakeNull();
}

// transitional: until every caller passes its document
PdfObject ResolveObject(ObjectRef ref) {
    Document* file = CurrentFileDocument();
    return file != nullptr ? ResolveObject(*file, ref) : MakeNull();
}

ResolvedObject::ResolvedObject(Document& doc, PdfObject value) : doc_(&doc) {
    if (IsReference(value)) {
        object_ = ResolveObject(doc, RefKey(value));
        owned_ = true;
    } else {
        object_ = value;
    }
}

// transitional: until every caller passes its document
ResolvedObject::ResolvedObject(PdfObject value) {
    if (IsReference(value)) {
        object_ = ResolveObject(RefKey(value));
        owned_ = true;
    } else {
        object_ = value;
    }
}

void ResolvedObject::ReleaseOwned() {
    if (!owned_) {
        return;
    }
    if (doc_ != nullptr) {
        Release(*doc_, object_);
    } else {
        Release(object_);
    }
}

ResolvedObject& ResolvedObject::operator=(ResolvedObject&& other) noexcept {
    if (this != &other) {
        ReleaseOwned();
        doc_ = other.doc_;
        object_ = other.object_;
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

ResolvedObject::~ResolvedObject() { ReleaseOwned(); }

PdfObject ResolvedObject::TakeOwned() {
    PdfObject result = owned_ ? object_ : (doc_ != nullptr ? DeepCopy(*doc_, object_) : DeepCopy(object_));
    owned_ = false;
    object_ = MakeNull();
    return result;
}

}  // namespace velpra
