#include "pdf/ObjectResolver.h"

#include "api/FileJob.h"
#include "api/Session.h"
#include "pdf/Document.h"
#include "pdf/Limits.h"
#include "pdf/ObjectParser.h"
#include "pdf/ObjectStreamCache.h"

namespace velpra {

namespace {

PdfObject ParseEntry(FileJob& file, ObjectRef ref) {
    XrefEntry entry = file.xref.Lookup(ref);
    if (entry.kind == XrefEntry::kInFile) {
        if (entry.offset == 0 || entry.offset >= file.fileSize) {
            return MakeNull();
        }
        return ParseObjectAt(entry.offset);
    }
    if (entry.kind == XrefEntry::kCompressed) {
        if (!file.objectStreams) {
            file.objectStreams = std::make_unique<ObjectStreamCache>();
        }
        return file.objectStreams->ParseObject(entry.offset, entry.streamIndex, ref.number);
    }
    return MakeNull();
}

}  // namespace

PdfObject ResolveObject(ObjectRef ref) {
    FileJob* file = CurrentFile();
    if (file == nullptr || file->view == nullptr) {
        return MakeNull();
    }
    ObjectRef seen[kMaxReferenceChain];
    for (uint32_t depth = 0; depth < kMaxReferenceChain; ++depth) {
        for (uint32_t i = 0; i < depth; ++i) {
            if (seen[i] == ref) {
                return MakeNull();  // the chain came back to an object already visited
            }
        }
        seen[depth] = ref;
        PdfObject object = ParseEntry(*file, ref);
        if (!IsReference(object)) {
            return object;
        }
        ref = RefKey(object);
    }
    return MakeNull();
}

PdfObject ResolveObject(Document& doc, ObjectRef ref) {
    // The file's own resolution, until the reading code takes its document.
    (void)doc;
    return ResolveObject(ref);
}

ResolvedObject::ResolvedObject(Document& doc, PdfObject value) : doc_(&doc) {
    if (IsReference(value)) {
        object_ = ResolveObject(doc, RefKey(value));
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

ResolvedObject::ResolvedObject(PdfObject value) {
    if (IsReference(value)) {
        object_ = ResolveObject(RefKey(value));
        owned_ = true;
    } else {
        object_ = value;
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
    PdfObject result = owned_ ? object_ : DeepCopy(object_);
    owned_ = false;
    object_ = MakeNull();
    return result;
}

}  // namespace velpra
