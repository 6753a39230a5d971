#pragma once
// One open PDF file and everything that reading it and writing its
// PostScript shares: the mapping, the cross-reference table, decryption,
// the decoded object streams, the limits, where the output goes, and the
// parts of the session it uses (error record, names, object pool, codec
// module). Everything below the C interface takes the document it works on
// as an argument.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorInfo.h"
#include "base/Limits.h"
#include "base/ScopedGuards.h"
#include "codec/CodecChannelTable.h"
#include "pdf/CrossReferenceTable.h"
#include "pdf/ObjectCache.h"
#include "pdf/PdfObject.h"
#include "platform/MappedFile.h"

namespace velpra {

// The most password bytes a document keeps (longer texts are cut): more than
// any security handler revision uses.
inline constexpr uint32_t kMaxPasswordBytes = 1024;

class CodecLibrary;
class FlattenLibrary;
class NameTable;
class ObjectPool;
class ObjectStreamCache;
class OperandStack;
class OptionalContent;
class ResourceRegistry;
class SecurityHandler;

// What a document shares with the session that opened it.
struct SessionServices {
    ErrorInfo* errors = nullptr;
    NameTable* names = nullptr;
    ObjectPool* pool = nullptr;
    const CodecLibrary* codec = nullptr;
    // Serial of generated function names, unique for the session.
    uint32_t* functionSerial = nullptr;
    // The optional flattening module, or null (transparency painted opaque).
    const FlattenLibrary* flatten = nullptr;
};

// Depths and sets of the recursions over the document's structure, each
// bounded by its entry in the document's limits.
struct RecursionState {
    uint32_t lengthResolution = 0;
    uint32_t formDepth = 0;
    uint32_t patternDepth = 0;
    uint32_t glyphDepth = 0;
    uint32_t colorSpaceNesting = 0;
    uint32_t functionNesting = 0;
    uint32_t saveNesting = 0;  // q's in effect in the contents being translated now
    ActiveSet<ObjectRef> xobjects;  // forms and images being painted now
};

// Bytes of stream data embedded in the output, held against the budgets of
// the limits: on the page being written, and in the document, where a page
// the host asks for again does not count a second time.
struct EmbeddedBytes {
    uint64_t page = 0;
    uint64_t document = 0;
    bool repeatedPage = false;
    std::vector<bool> pagesWritten;  // by page number - 1
};

// Receives each piece of PostScript; 0 or the value to stop with.
using OutputSinkFunction = std::function<int32_t(const uint8_t* bytes, uint32_t length)>;

class Document {
public:
    Document(const SessionServices& services, std::string path, OutputSinkFunction output);
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    virtual ~Document();

    // Use bytes in memory as the file (not owned; they must outlive it).
    void UseBuffer(const uint8_t* bytes, uint32_t size);

    ErrorInfo& Errors() const { return *services_.errors; }
    NameTable& Names() const { return *services_.names; }
    ObjectPool& Pool() const { return *services_.pool; }
    const CodecLibrary* Codec() const { return services_.codec; }
    const FlattenLibrary* Flatten() const { return services_.flatten; }
    uint32_t NextFunctionSerial() const { return ++*services_.functionSerial; }
    const SessionServices& Services() const { return services_; }
    // Errors reported on the document so far (RecordError counts each),
    // whether or not the record kept them (it keeps the first of the
    // session): tells a reader whether some work met an error.
    uint32_t ErrorReports() const { return errorReports_; }
    void CountErrorReport() const { ++errorReports_; }

    std::string path;
    uint32_t fileSize = 0;
    const uint8_t* view = nullptr;
    MappedFile mapping;

    Limits limits = Limits::Defaults();
    OutputSinkFunction output;

    std::unique_ptr<SecurityHandler> securityHandler;
    std::vector<uint8_t> password;  // the host's bytes, NUL-terminated copy
    uint32_t passwordCount = 0;
    // Damaged content is skipped (the page completes, the first problem of
    // each page is recorded) instead of ending the page with its code.
    bool tolerant = false;
    // The first problem of damaged content skipped in tolerant mode since it
    // was last cleared (the C++ interface clears it for every page). The
    // session's error record never sees these problems.
    ErrorInfo contentProblem;
    // Pages that paint with transparency: flattened at this resolution when
    // the flattening module is loaded and flattening is on.
    bool flatten = true;
    uint32_t flattenDpi = 300;
    // The PostScript language level the output is written for (2 or 3).
    uint32_t languageLevel = 3;
    // Pages whose transparency was painted opaque, and pages flattened below
    // flattenDpi to stay within the memory budget.
    uint32_t transparencyApproximated = 0;
    uint32_t flattenedCoarser = 0;
    CrossReferenceTable xref;
    std::unique_ptr<OperandStack> operandStack;
    ObjectRef rootRef;
    ObjectRef infoRef;  // the trailer's Info, number 0 when none
    uint8_t documentId[2][16] = {};
    std::vector<uint8_t> documentIdFirst;  // the first ID value, whole
    bool encrypted = false;
    OwnedObject encryptObject;  // the trailer's Encrypt value
    ObjectRef pagesRef;
    // Decoded object streams, kept for the life of the file.
    std::unique_ptr<ObjectStreamCache> objectStreams;
    // Parsed indirect objects, kept within limits.objectCacheBytes.
    ObjectCache objectCache;
    RecursionState recursion;
    EmbeddedBytes embedded;
    // Images and PostScript XObjects written so far: content that makes
    // objects in the interpreter's memory at every run (or runs code of the
    // file), so that a form painting one keeps it within a save.
    uint32_t imageWrites = 0;
    // The codec channels live now, by id, for the stream readers and
    // encoders working on the document.
    CodecChannelTable codecChannels;
    // The registry of the document's resources while its PostScript is
    // written (not owned; set by the writer of the document frame).
    ResourceRegistry* registry = nullptr;
    // Which optional content prints, read at the first use
    // (OptionalContentOf).
    std::unique_ptr<OptionalContent> optionalContent;

private:
    SessionServices services_;
    mutable uint32_t errorReports_ = 0;
};

// Records the first error of the session. object is what the error is about
// (a reference gives the file offset and excerpt); text, only for tokenizer
// failures, is the input at the failing position.
void RecordError(const Document& doc, int32_t code, PdfObject object,
                 const uint8_t* text = nullptr, uint32_t textLength = 0);
void RecordError(const Document& doc, int32_t code, ObjectRef ref,
                 const uint8_t* text = nullptr, uint32_t textLength = 0);
// With an explicit file offset (objects that have no offset of their own).
void RecordErrorAtOffset(const Document& doc, int32_t code, uint32_t fileOffset);
// Records a problem of damaged content that tolerant mode skips in
// doc.contentProblem (the first one is kept), like RecordError records an
// error in the session's record.
void RecordContentProblem(Document& doc, int32_t code, ObjectRef ref,
                          const uint8_t* text = nullptr, uint32_t textLength = 0);

}  // namespace velpra
