/*
 * Ties one open file's shared state to a single object and funnels problem reports into records
 * that keep the first entry. The session-level recorders count each nonzero code on the document,
 * then fill the record only while its code is still 0. Content problems skipped in tolerant mode
 * go to the document's own record and leave that count alone. For a known object the
 * cross-reference table supplies the offset, and the excerpt is cut from the mapped bytes there
 * unless the caller passes text.
 */
#include "pdf/Document.h"

#include <algorithm>

#include "pdf/ObjectStreamCache.h"
#include "pdf/OperandStack.h"
#include "pdf/OptionalContent.h"
#include "pdf/SecurityHandler.h"

namespace velpra {

Document::Document(const SessionServices& services, std::string filePath, OutputSinkFunction sink)
    : path(std::move(filePath)),
      output(std::move(sink)),
      operandStack(std::make_unique<OperandStack>()),
      objectCache(*this),
      services_(services) {}

// Object streams, stack and security handler go before the mapping they read.
Document::~Document() {
    objectCache.Clear();
    encryptObject.Reset();
    objectStreams.reset();
    operandStack.reset();
    securityHandler.reset();
    mapping.Unmap();
    view = nullptr;
}

void Document::UseBuffer(const uint8_t* bytes, uint32_t size) {
    // Objects cached from the earlier bytes go before the view changes. view and fileSize must
    // change together, because ExcerptOf bounds its reads by fileSize.
    objectCache.Clear();
    mapping.Unmap();
    view = bytes;
    fileSize = size;
}

namespace {

// The excerpt of an error: the given text, else the file's bytes at offset.
std::span<const uint8_t> ExcerptOf(const Document& doc, uint32_t offset, const uint8_t* text,
                                   uint32_t textLength) {
    if (text != nullptr && textLength > 0) {
        return {text, std::min<uint32_t>(textLength, ErrorInfo::kExcerptCapacity)};
    }
    // Offset 0 means the place is unknown, so it yields no excerpt. Near the end the span shrinks:
    // with fileSize 1000, offset 990 gives at most 10 bytes.
    if (offset > 0 && offset < doc.fileSize && doc.view != nullptr) {
        return {doc.view + offset, std::min<uint32_t>(doc.fileSize - offset, ErrorInfo::kExcerptCapacity)};
    }
    return {};
}

}  // namespace

void RecordError(const Document& doc, int32_t code, ObjectRef ref, const uint8_t* text,
                 uint32_t textLength) {
    // Counting comes before the first-error test, so ErrorReports still moves when the record is
    // already taken.
    if (code != 0) {
        doc.CountErrorReport();
    }
    if (code == 0 || doc.Errors().code != 0) {
        return;
    }
    uint32_t offset = 0;
    if (ref.number != 0 || ref.generation != 0) {
        offset = doc.xref.ErrorOffsetOf(ref);
    }
    doc.Errors().Record(code, offset, ExcerptOf(doc, offset, text, textLength));
}

void RecordError(const Document& doc, int32_t code, PdfObject object, const uint8_t* text,
                 uint32_t textLength) {
    // A direct object has no key to look up, so it becomes the all-zero reference and is recorded
    // with offset 0.
    RecordError(doc, code, IsReference(object) ? RefKey(object) : ObjectRef{}, text, textLength);
}

void RecordErrorAtOffset(const Document& doc, int32_t code, uint32_t fileOffset) {
    if (code != 0) {
        doc.CountErrorReport();
    }
    if (code == 0 || doc.Errors().code != 0) {
        return;
    }
    doc.Errors().Record(code, fileOffset, ExcerptOf(doc, fileOffset, nullptr, 0));
}

void RecordContentProblem(Document& doc, int32_t code, ObjectRef ref, const uint8_t* text,
                          uint32_t textLength) {
    if (code == 0 || doc.contentProblem.code != 0) {
        return;
    }
    uint32_t offset = 0;
    if (ref.number != 0 || ref.generation != 0) {
        offset = doc.xref.ErrorOffsetOf(ref);
    }
    doc.contentProblem.Record(code, offset, ExcerptOf(doc, offset, text, textLength));
}

}  // namespace velpra
