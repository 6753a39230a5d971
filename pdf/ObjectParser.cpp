#include "pdf/ObjectParser.h"

#include <algorithm>
#include <cstring>

#include "pdf/Document.h"
#include "pdf/ObjectResolver.h"
#include "pdf/OperandStack.h"
#include "pdf/Tokenizer.h"

namespace velpra {

namespace {

constexpr int32_t kOpObj = OperatorCode("obj");
constexpr int32_t kOpReference = OperatorCode("R");
constexpr int32_t kOpTrue = OperatorCode("true");
constexpr int32_t kOpFalse = OperatorCode("false");
constexpr int32_t kOpNull = OperatorCode("null");
constexpr int32_t kOpEndObj = OperatorCode("endobj");
constexpr int32_t kOpStartXref = OperatorCode("startxref");
constexpr int32_t kOpStream = OperatorCode("stream");

// A negative length counts as 0, like any length that is not an Integer.
uint32_t LengthValue(PdfObject length) {
    if (!IsDirect(length, kInteger) || PayloadOf(length) < 0) {
        return 0;
    }
    return static_cast<uint32_t>(PayloadOf(length));
}

// The declared length; *usable is false when there is no integer to take.
// Resolving an indirect Length parses another object, which may be a stream
// with an indirect Length: the depth of such resolutions is bounded.
uint32_t StreamLength(Document& doc, PdfObject dictionary, bool* usable) {
    PdfObject length = DictGet(doc, dictionary, nm::Length);
    if (!IsReference(length)) {
        *usable = IsDirect(length, kInteger) && PayloadOf(length) >= 0;
        return LengthValue(length);
    }
    DepthGuard guard(doc.recursion.lengthResolution, doc.limits.lengthResolutionDepth);
    if (!guard.Entered()) {
        *usable = false;
        return 0;
    }
    OwnedObject resolved = ResolveObject(doc, RefKey(length));
    *usable = resolved.Is(kInteger) && PayloadOf(resolved.Get()) >= 0;
    return LengthValue(resolved.Get());
}

// Bytes searched for "endstream" when a stream's length cannot be taken
// from its dictionary.
constexpr uint32_t kMaxEndstreamSearch = 64u << 20;

// The data length up to the "endstream" keyword (its end of line left out),
// or none when the keyword is not found.
bool LengthToEndstream(const uint8_t* data, uint32_t available, uint32_t* length) {
    const uint32_t limit = std::min(available, kMaxEndstreamSearch);
    static constexpr char kKeyword[] = "endstream";
    const uint32_t n = sizeof kKeyword - 1;
    for (uint32_t i = 0; i + n <= limit; ++i) {
        if (data[i] == 'e' && std::memcmp(data + i, kKeyword, n) == 0) {
            uint32_t end = i;
            if (end > 0 && data[end - 1] == '\n') --end;
            if (end > 0 && data[end - 1] == '\r') --end;
            *length = end;
            return true;
        }
    }
    return false;
}

// Whether the "endstream" keyword follows data that ends here, after the end
// of line and any white space writers put before it.
bool EndstreamFollows(const uint8_t* data, uint32_t available) {
    static constexpr char kKeyword[] = "endstream";
    const uint32_t n = sizeof kKeyword - 1;
    uint32_t i = 0;
    while (i < available && i < 64 && IsScanWhiteSpace(data[i])) {
        ++i;
    }
    return available - i >= n && std::memcmp(data + i, kKeyword, n) == 0;
}

void DropAndRelease(Document& doc, OperandStack& stack, uint32_t n) {
    for (uint32_t i = 0; i < n && stack.Count() > 0; ++i) {
        Release(doc, stack.Pop());
    }
}

// "number generation R". Operands that are not two integers leave the
// stack alone; integers that cannot name an object give the null object.
bool PushReference(OperandStack& stack, PdfObject* current) {
    const uint32_t count = stack.Count();
    if (count < 2 || !IsDirect(stack.Get(count - 1), kInteger) ||
        !IsDirect(stack.Get(count - 2), kInteger)) {
        return false;
    }
    const int32_t generation = PayloadOf(stack.Pop());
    const int32_t number = PayloadOf(stack.Pop());
    PdfObject reference = MakeNull();
    if (number > 0 && generation >= 0 && generation <= 0xFFFF) {
        reference = MakeReference(static_cast<uint32_t>(number), static_cast<uint32_t>(generation));
    }
    stack.Push(reference);
    *current = reference;
    return true;
}

bool HoldsBlock(PdfObject object) {
    return object.refFlag == 0 && (object.type == kString || object.type == kDictionary ||
                                   object.type == kArray || object.type == kStream);
}

// Releases whatever the parse left on the stack, except the result.
void ReleaseLeftovers(Document& doc, OperandStack& stack, PdfObject result) {
    for (uint32_t i = 0; i < stack.Count(); ++i) {
        PdfObject entry = stack.Get(i);
        if (!(HoldsBlock(result) && entry.refFlag == 0 && SameObject(entry, result))) {
            Release(doc, entry);
        }
    }
    stack.Clear();
}

// Where the token of a Scan call that started at from began: only white
// space precedes a token.
uint32_t TokenStart(const uint8_t* window, uint32_t from, uint32_t to) {
    while (from < to && IsScanWhiteSpace(window[from])) {
        ++from;
    }
    return from;
}

// Stream data may follow the keyword directly, so a keyword that merely
// begins with "stream" ends after those six bytes.
constexpr uint32_t kStreamKeywordLength = 6;

bool BeginsWithStream(const uint8_t* window, uint32_t windowSize, uint32_t start) {
    return windowSize - start >= kStreamKeywordLength &&
           std::memcmp(window + start, "stream", kStreamKeywordLength) == 0;
}

// The stream keyword ends at position: pops the dictionary, locates the data
// and ends the parse.
PdfObject FinishStream(Document& doc, const uint8_t* window, uint32_t windowSize, uint32_t offset,
                       uint32_t position, OperandStack& stack, const ParseContext& context) {
    OwnedObject dictionary(doc, stack.Pop());
    if (!context.allowStreams) {
        ReleaseLeftovers(doc, stack, MakeNull());
        return MakeNull();
    }
    // The data starts after the keyword's end of line.
    if (windowSize - position >= 2 && window[position] == '\r' && window[position + 1] == '\n') {
        position += 2;
    } else if (position < windowSize && (window[position] == '\n' || window[position] == '\r')) {
        position += 1;
    }
    const uint64_t dataOffset = uint64_t{context.baseOffset} + offset + position;
    // Resolving an indirect Length parses another object, with the file's
    // stack (possibly this one); the dictionary is off the stack by then.
    bool usable = false;
    uint32_t dataLength = StreamLength(doc, dictionary.Get(), &usable);
    // Without a length, or with one that does not end at the endstream
    // keyword, the data runs to that keyword when there is one, as damaged
    // files need.
    const uint64_t available = position <= windowSize ? windowSize - position : 0;
    const uint8_t* data = window + std::min(position, windowSize);
    if (!usable || dataLength > available ||
        !EndstreamFollows(data + dataLength, static_cast<uint32_t>(available - dataLength))) {
        uint32_t found = 0;
        if (LengthToEndstream(data, static_cast<uint32_t>(available), &found)) {
            dataLength = found;
        }
    }
    OwnedObject stream = MakeStream(
        doc, static_cast<uint32_t>(std::min<uint64_t>(dataOffset, UINT32_MAX)), dataLength, dictionary.Get());
    if (stream.Is(kStream)) {
        dictionary.Take();  // the stream holds its blocks now
    }
    ReleaseLeftovers(doc, stack, stream.Get());
    return stream.Take();
}

// The parse itself; its result, taken off the stack, belongs to no one yet.
PdfObject ParseUnowned(Document& doc, const uint8_t* data, uint32_t size, uint32_t offset,
                       OperandStack& stack, const ParseContext& context) {
    stack.Clear();
    if (data == nullptr || offset >= size) {
        return MakeNull();
    }
    const uint8_t* window = data + offset;
    const uint32_t windowSize = size - offset;
    uint32_t position = 0;
    PdfObject current = MakeNull();
    for (;;) {
        PdfObject token;
        uint32_t consumed = 0;
        const uint32_t before = position;
        const uint32_t flags = Scan(doc, window + position, windowSize - position, &token, &consumed);
        position += consumed;
        if ((flags & kScanError) != 0) {
            // "stream" run together with data that reads as more keyword
            // characters than a keyword may have.
            const uint32_t start = TokenStart(window, before, position);
            if (BeginsWithStream(window, windowSize, start)) {
                return FinishStream(doc, window, windowSize, offset, start + kStreamKeywordLength,
                                    stack, context);
            }
            const uint32_t left = windowSize - position;
            RecordError(doc, kErrScan, MakeNull(), window + position,
                        std::min<uint32_t>(left, ErrorInfo::kExcerptCapacity));
            break;
        }
        if ((flags & kScanToken) != 0) {
            current = token;
            if (!IsDirect(token, kKeyword)) {
                if (IsDirect(token, kMark) && stack.MarkCount() >= doc.limits.nesting) {
                    current = MakeNull();
                    break;
                }
                stack.Push(token);
            } else {
                switch (PayloadOf(token)) {
                    case kOpObj:
                        DropAndRelease(doc, stack, 2);
                        break;
                    case kOpReference:
                        PushReference(stack, &current);
                        break;
                    case kOpTrue:
                        stack.Push(MakeBoolean(1));
                        break;
                    case kOpFalse:
                        stack.Push(MakeBoolean(0));
                        break;
                    case kOpNull:
                        stack.Push(MakeNull());
                        break;
                    case kOpArrayEnd:
                        BuildArrayOnStack(doc, stack, &current);
                        break;
                    case kOpDictionaryEnd:
                        BuildDictionaryOnStack(doc, stack, &current);
                        if (context.endAtFirstDictionary && stack.MarkCount() == 0 &&
                            IsDirect(stack.Peek(), kDictionary)) {
                            current = stack.Pop();
                            ReleaseLeftovers(doc, stack, current);
                            return current;
                        }
                        break;
                    case kOpEndObj:
                    case kOpStartXref:
                        current = stack.Pop();
                        ReleaseLeftovers(doc, stack, current);
                        return current;
                    case kOpStream: {
                        const uint32_t start = TokenStart(window, before, position);
                        if (BeginsWithStream(window, windowSize, start)) {
                            position = start + kStreamKeywordLength;
                        }
                        return FinishStream(doc, window, windowSize, offset, position, stack, context);
                    }
                    default:
                        break;  // endstream, xref, trailer and any other word
                }
            }
        }
        if ((flags & kScanEnd) != 0) {
            break;
        }
    }
    ReleaseLeftovers(doc, stack, current);
    return current;
}

}  // namespace

OwnedObject ParseObjectInBuffer(Document& doc, const uint8_t* data, uint32_t size, uint32_t offset,
                                OperandStack& stack, const ParseContext& context) {
    return OwnedObject(doc, ParseUnowned(doc, data, size, offset, stack, context));
}

OwnedObject ParseObjectAt(Document& doc, uint32_t offset) {
    if (doc.view == nullptr || !doc.operandStack || offset >= doc.fileSize) {
        return {};
    }
    return ParseObjectInBuffer(doc, doc.view, doc.fileSize, offset, *doc.operandStack, ParseContext{});
}

OwnedObject ParseTrailerAt(Document& doc, uint32_t offset) {
    if (doc.view == nullptr || !doc.operandStack || offset >= doc.fileSize) {
        return {};
    }
    ParseContext context;
    context.endAtFirstDictionary = true;
    return ParseObjectInBuffer(doc, doc.view, doc.fileSize, offset, *doc.operandStack, context);
}

}  // namespace velpra
