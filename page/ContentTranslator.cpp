#include "page/ContentTranslator.h"

#include <algorithm>
#include <utility>

#include "base/ErrorInfo.h"
#include "page/LineBreaking.h"
#include "pdf/Document.h"
#include "pdf/Limits.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"
#include "pdf/Tokenizer.h"
#include "ps/OutputSink.h"
#include "resources/ResourceRegistry.h"
#include "resources/ResourceScope.h"

namespace velpra {

namespace {

// Operands the content loop keeps at most. Only ignored operators leave
// operands behind, and a container under construction holds at most
// kMaxContainerSlots entries, so a stack this deep is filled by junk; the
// oldest half is then let go, which no operator can notice.
constexpr uint32_t kMaxContentOperands = 2 * (kMaxContainerSlots + 1);

const uint8_t* At(const uint8_t* data, uint32_t position) { return data == nullptr ? nullptr : data + position; }

uint32_t ExcerptLength(uint32_t length, uint32_t position) {
    return std::min<uint32_t>(length - position, ErrorInfo::kExcerptCapacity);
}

// Takes the document's output away while alive: what is written goes nowhere.
class DiscardedOutput {
public:
    explicit DiscardedOutput(Document& doc) : doc_(doc), saved_(std::move(doc.output)) {
        doc_.output = [](const uint8_t*, uint32_t) { return int32_t{0}; };
    }
    DiscardedOutput(const DiscardedOutput&) = delete;
    DiscardedOutput& operator=(const DiscardedOutput&) = delete;
    ~DiscardedOutput() { doc_.output = std::move(saved_); }

private:
    Document& doc_;
    OutputSinkFunction saved_;
};

// Failures of damaged content that tolerant mode skips: text that is not a
// token, operators without usable operands, resources that are not there.
bool IsContentProblem(int32_t code) {
    return code == kErrScan || code == kErrOperandNotEnough || code == kErrInvalidType || code == kErrUnregistered;
}

}  // namespace

ContentTranslator::ContentTranslator(Document& doc, ResourceScope* scope, ObjectRef owner, PdfObject contents,
                                     uint32_t contentContext)
    : doc_(doc), scope_(scope), context_(contentContext) {
    ObjectRef ref = owner;
    OwnedObject value;
    if (IsReference(contents)) {
        ref = RefKey(contents);
        value = ResolveObject(doc_, ref);
    } else {
        value = DeepCopy(doc_, contents);
    }
    if (value.Is(kArray)) {
        const uint32_t count = ArrayCount(doc_, value.Get());
        for (uint32_t i = 0; i < count; ++i) {
            PdfObject element = ArrayAt(doc_, value.Get(), i);
            if (!IsReference(element)) {
                continue;
            }
            OwnedObject resolved = ResolveObject(doc_, RefKey(element));
            if (resolved.Is(kStream)) {
                AddStream(RefKey(element), std::move(resolved));
            }
        }
    } else if (value.Is(kStream)) {
        AddStream(ref, std::move(value));
    }
    operands_.Clear();
    colour_.Reset();
}

ContentTranslator::~ContentTranslator() { ReleaseAndClear(doc_, operands_); }

void ContentTranslator::AddStream(ObjectRef ref, OwnedObject stream) {
    streams_.push_back({ref, std::move(stream)});
}

Status ContentTranslator::Translate() {
    // Every translation starts from the state of a fresh content: writing a
    // page (or defining a form) again gives the same PostScript, and the
    // colour counts match the prolog's state, which starts afresh too.
    ReleaseAndClear(doc_, operands_);
    colour_.Reset();
    ownSaves_ = 0;
    ignoredSaves_ = 0;
    currentPoint_ = false;
    markedContent_.clear();
    markedOverflow_ = 0;
    hiddenSequences_ = 0;
    int32_t result = scope_ != nullptr ? WriteDefaultColorSpaces() : Status(0);
    for (size_t i = 0; i < streams_.size() && result == 0; ++i) {
        result = TranslateStream(streams_[i].ref, streams_[i].stream.Get());
    }
    // The q's this content leaves open end with it (its caller restores the
    // state around it), so they no longer count against contents after it.
    doc_.recursion.saveNesting -= std::min(ownSaves_, doc_.recursion.saveNesting);
    ownSaves_ = 0;
    ReleaseAndClear(doc_, operands_);
    operands_.ClearAndFree();
    breakAction_ = nullptr;  // a break the content never reached
    skipPlaces_.clear();
    return result;
}

void ContentTranslator::SkipDoAt(std::vector<std::pair<ObjectRef, uint32_t>> places) {
    skipPlaces_ = std::move(places);
}

void ContentTranslator::BreakAt(ObjectRef ref, uint32_t offset, std::function<Status()> action) {
    breakRef_ = ref;
    breakOffset_ = offset;
    breakAction_ = std::move(action);
}

Status ContentTranslator::TranslateStream(ObjectRef ref, PdfObject stream) {
    currentRef_ = ref;
    const uint64_t end = uint64_t{StreamDataOffset(doc_, stream)} + StreamDataLength(doc_, stream);
    if (end > doc_.fileSize) {
        if (doc_.tolerant) {
            RecordContentProblem(doc_, kErrDataNotEnough, ref);
        } else {
            RecordError(doc_, kErrDataNotEnough, ref);
        }
    }
    std::vector<uint8_t> data;
    StreamReader reader(doc_, ref, stream);
    if (doc_.tolerant) {
        // Damaged compressed data: the content ends where the decoder had
        // to stop, with everything decoded before the damage.
        reader.KeepDecodedOnError();
    }
    const int32_t decoded = reader.DecodeStreamAll(data);
    if (decoded == kErrDecode && doc_.tolerant) {
        RecordContentProblem(doc_, kErrDecode, ref);
        if (data.empty()) {
            return 0;
        }
    } else if (data.empty()) {
        return decoded;
    }
    const int32_t r = InterpretContent(data.data(), static_cast<uint32_t>(data.size()));
    if (r != 0) {
        RecordError(doc_, r, ref);
    }
    return r;
}

Status ContentTranslator::InterpretContent(const uint8_t* data, uint32_t length) {
    if (data == nullptr) {
        length = 0;
    }
    uint32_t position = 0;
    for (;;) {
        PdfObject token;
        uint32_t consumed = 0;
        const uint32_t start = position;
        const uint32_t flags = Scan(doc_, At(data, position), length - position, &token, &consumed);
        position += std::min(consumed, length - position);
        if ((flags & kScanError) != 0) {
            if (doc_.tolerant && position > start) {
                // Skip what cannot be read and go on after it.
                const uint32_t failing = position - 1;
                RecordContentProblem(doc_, kErrScan, currentRef_, At(data, failing), ExcerptLength(length, failing));
                position = failing + std::max<uint32_t>(1, UnscannableLength(At(data, failing), length - failing));
                if (position >= length) {
                    return 0;
                }
                continue;
            }
            RecordError(doc_, kErrScan, currentRef_, At(data, position), ExcerptLength(length, position));
            return kErrScan;
        }
        if ((flags & kScanToken) != 0) {
            const bool errorsBefore = doc_.Errors().code != 0;
            if (int32_t r = HandleToken(token, data, length, &position)) {
                if (!SkipProblem(r, data, length, start, errorsBefore)) return r;
            }
            if (breakAction_ && currentRef_ == breakRef_ && position >= breakOffset_) {
                const std::function<Status()> action = std::move(breakAction_);
                breakAction_ = nullptr;
                if (int32_t r = action()) return r;
            }
        }
        if ((flags & kScanEnd) != 0 || position >= length || (consumed == 0 && (flags & kScanToken) == 0)) {
            return 0;
        }
    }
}

Status ContentTranslator::HandleToken(PdfObject token, const uint8_t* data, uint32_t length,
                                      uint32_t* position) {
    if (!IsDirect(token, kKeyword)) {
        if (IsDirect(token, kMark) && operands_.MarkCount() >= doc_.limits.nesting) {
            // Arrays and dictionaries nested this deep are not content.
            if (doc_.tolerant) {
                return kErrScan;
            }
            RecordError(doc_, kErrScan, currentRef_, At(data, *position), ExcerptLength(length, *position));
            return kErrScan;
        }
        PushOperand(token);
        return 0;
    }
    switch (PayloadOf(token)) {
        case OperatorCode("true"):
            PushOperand(MakeBoolean(1));
            return 0;
        case OperatorCode("fals"):
            PushOperand(MakeBoolean(0));
            return 0;
        case OperatorCode("null"):
            PushOperand(MakeNull());
            return 0;
        case kOpArrayEnd:
            // Without a mark the bracket is ignored and the stack kept.
            BuildArrayOnStack(doc_, operands_);
            return 0;
        case kOpDictionaryEnd:
            BuildDictionaryOnStack(doc_, operands_);
            return 0;
        case OperatorCode("ID"): {
            if (hiddenSequences_ == 0) {
                return TranslateInlineImageAt(data, length, position);
            }
            // A hidden image is read to find where the content goes on, and
            // what it would write is dropped.
            DiscardedOutput discarded(doc_);
            return TranslateInlineImageAt(data, length, position);
        }
        default: {
            if (PayloadOf(token) == OperatorCode("Do") && !skipPlaces_.empty() &&
                std::find(skipPlaces_.begin(), skipPlaces_.end(), std::pair{currentRef_, *position}) !=
                    skipPlaces_.end()) {
                RemoveOperands(operands_.Count());
                return 0;
            }
            const Status r = RunOperator(PayloadOf(token));
            // Damaged content leaves stray operands behind, and unknown
            // operators leave theirs; readers drop them at every operator
            // rather than feed them to the next one. BI starts the inline
            // image's dictionary on the stack.
            if (r == 0 && doc_.tolerant && operands_.Count() > 0 && PayloadOf(token) != OperatorCode("BI")) {
                ReleaseAndClear(doc_, operands_);
            }
            return r;
        }
    }
}

bool ContentTranslator::SkipProblem(int32_t code, const uint8_t* data, uint32_t length, uint32_t start,
                                    bool errorsBefore) {
    if (!doc_.tolerant || !IsContentProblem(code)) {
        return false;
    }
    // A resource that is not there was recorded as the session's error on the
    // way back; being skipped, it is the content's problem instead.
    if (!errorsBefore && doc_.Errors().code == code) {
        doc_.Errors().Clear();
    }
    while (start < length && IsScanWhiteSpace(data[start])) {
        ++start;
    }
    RecordContentProblem(doc_, code, currentRef_, At(data, start), ExcerptLength(length, start));
    ReleaseAndClear(doc_, operands_);
    return true;
}

void ContentTranslator::PushOperand(PdfObject operand) {
    if (operands_.Count() >= kMaxContentOperands) {
        const uint32_t count = operands_.Count();
        const uint32_t keepFrom = count / 2;
        std::vector<PdfObject> kept;
        kept.reserve(count - keepFrom);
        for (uint32_t i = 0; i < count; ++i) {
            if (i < keepFrom) {
                Release(doc_, operands_.Get(i));
            } else {
                kept.push_back(operands_.Get(i));
            }
        }
        operands_.Clear();
        for (PdfObject object : kept) {
            operands_.Push(object);
        }
    }
    operands_.Push(operand);
}

PdfObject ContentTranslator::Operand(uint32_t n, uint32_t k) const {
    const uint32_t count = operands_.Count();
    return n <= count && k < n ? operands_.Get(count - n + k) : MakeNull();
}

void ContentTranslator::RemoveOperands(uint32_t n) {
    for (uint32_t i = 0; i < n && operands_.Count() > 0; ++i) {
        Release(doc_, operands_.Pop());
    }
}

bool ContentTranslator::AllNumbers(uint32_t n) const {
    for (uint32_t k = 0; k < n; ++k) {
        if (!IsNumber(Operand(n, k))) {
            return false;
        }
    }
    return true;
}

Status ContentTranslator::Emit(std::string& text) {
    BreakLongLines(text);
    return WriteOutput(doc_, text);
}

Status ContentTranslator::EmitPieces(std::string& text, std::vector<size_t>& ends) {
    BreakLongLines(text, &ends);
    size_t start = 0;
    for (size_t end : ends) {
        end = std::min(end, text.size());
        if (end > start) {
            if (int32_t r = WriteOutput(doc_, std::string_view(text).substr(start, end - start))) return r;
        }
        start = std::max(start, end);
    }
    if (start < text.size()) {
        return WriteOutput(doc_, std::string_view(text).substr(start));
    }
    return 0;
}

Status ContentTranslator::WriteDefaultColorSpaces() {
    struct DefaultSpace {
        NameId name;
        std::string_view key;
    };
    static constexpr DefaultSpace kDefaults[] = {
        {nm::DefaultGray, "/DefaultGray "},
        {nm::DefaultRGB, "/DefaultRGB "},
        {nm::DefaultCMYK, "/DefaultCMYK "},
    };
    ResourceRegistry* registry = doc_.registry;
    if (registry == nullptr) {
        return 0;
    }
    std::string text;
    for (const DefaultSpace& space : kDefaults) {
        const PdfObject reference = scope_->ReferenceOf(ResourceKind::ColorSpace, space.name);
        if (!IsReference(reference)) {
            continue;
        }
        std::string operand;
        ColorSpaceFamily family{};
        uint32_t components = 0;
        registry->ColorSpaceOperand(reference, operand, &family, &components);
        if (operand.empty()) {
            continue;  // the space could not be made (recorded when it was registered)
        }
        text += space.key;
        text += operand;
        text += " dd\n";
    }
    return text.empty() ? Status(0) : Emit(text);
}

}  // namespace velpra
