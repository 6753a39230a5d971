#include "codec/CodecChannel.h"

#include <algorithm>
#include <cstring>

#include "api/Session.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "ps/OutputSink.h"

namespace velpra {

namespace {

// Live channels by id; each entry shadows the previous one with its id.
CodecChannel* g_channelTable[CodecChannel::kTableSize] = {};
const CodecEntryPoints* g_entryOverride = nullptr;

const CodecEntryPoints* EntryPoints() {
    if (g_entryOverride != nullptr) {
        return g_entryOverride;
    }
    Session* session = CurrentSession();
    if (session == nullptr || !session->codecLibrary.IsLoaded()) {
        return nullptr;
    }
    return &session->codecLibrary.Entry();
}

// Integer or Boolean value of a parameter entry, fallback when it is absent
// or of another type.
int32_t ParameterValue(PdfObject dictionary, NameId key, int32_t fallback) {
    if (!DictHas(dictionary, key)) {
        return fallback;
    }
    ResolvedObject value(DictGet(dictionary, key));
    if (value.Is(kInteger) || value.Is(kBoolean)) {
        return PayloadOf(value.Get());
    }
    return fallback;
}

constexpr uint32_t kCcittWords = 8;
constexpr uint32_t kDctWords = 12;
constexpr uint32_t kDctTransformWord = 10;
// Values of the DCT block's transform word.
constexpr int32_t kDctTransformFromFile = 0;
constexpr int32_t kDctTransformNone = 1;
constexpr int32_t kDctTransformYcc = 2;

}  // namespace

uint32_t DecoderKindOfFilter(NameId filterName) {
    switch (filterName) {
        case nm::ASCIIHexDecode: return kAsciiHexDecoder;
        case nm::ASCII85Decode: return kAscii85Decoder;
        case nm::LZWDecode: return kLzwDecoder;
        case nm::FlateDecode: return kFlateDecoder;
        case nm::RunLengthDecode: return kRunLengthDecoder;
        case nm::CCITTFaxDecode: return kCcittFaxDecoder;
        case nm::DCTDecode: return kDctDecoder;
        default: return kNoFilterKind;
    }
}

int32_t CodecTypeOfKind(uint32_t kind) {
    const bool encoder = kind > kEncoderKindOffset;
    const uint32_t decoderKind = encoder ? kind - kEncoderKindOffset : kind;
    CodecAlgorithm algorithm;
    switch (decoderKind) {
        case kAsciiHexDecoder: algorithm = kCodecAsciiHex; break;
        case kAscii85Decoder: algorithm = kCodecAscii85; break;
        case kLzwDecoder: algorithm = kCodecLzw; break;
        case kFlateDecoder: algorithm = kCodecFlate; break;
        case kRunLengthDecoder: algorithm = kCodecRunLength; break;
        case kCcittFaxDecoder: algorithm = kCodecCcittFax; break;
        case kDctDecoder: algorithm = kCodecDct; break;
        default: return -1;
    }
    return encoder ? EncoderType(algorithm) : DecoderType(algorithm);
}

CodecChannel::CodecChannel(uint32_t channelId, uint32_t kind, PdfObject parameters)
    : context_{channelId, this}, kind_(kind), codecType_(CodecTypeOfKind(kind)) {
    BuildParameters(parameters);
    if (channelId < kTableSize) {
        previousWithId_ = g_channelTable[channelId];
        g_channelTable[channelId] = this;
    }
}

CodecChannel::~CodecChannel() {
    if (handle_ != nullptr) {
        const CodecEntryPoints* entry = EntryPoints();
        if (entry != nullptr) {
            if (IsEncoder()) {
                entry->DestroyEncoder(handle_);
            } else {
                entry->DestroyDecoder(handle_);
            }
        }
        handle_ = nullptr;
    }
    const uint32_t id = context_.id;
    if (id < kTableSize) {
        if (g_channelTable[id] == this) {
            g_channelTable[id] = previousWithId_;
        } else {
            // Destroyed out of order: unlink from the channel that shadows it.
            for (CodecChannel* c = g_channelTable[id]; c != nullptr; c = c->previousWithId_) {
                if (c->previousWithId_ == this) {
                    c->previousWithId_ = previousWithId_;
                    break;
                }
            }
        }
    }
}

CodecChannel* CodecChannel::Find(uint32_t channelId) {
    return channelId < kTableSize ? g_channelTable[channelId] : nullptr;
}

void CodecChannel::OverrideEntryPoints(const CodecEntryPoints* entryPoints) {
    g_entryOverride = entryPoints;
}

void CodecChannel::BuildParameters(PdfObject parameters) {
    ResolvedObject dictionary(parameters);
    const bool hasDictionary = dictionary.Is(kDictionary);
    if (kind_ == kCcittFaxDecoder && hasDictionary) {
        const PdfObject d = dictionary.Get();
        parameters_.assign(kCcittWords, 0);
        parameters_[1] = ParameterValue(d, nm::K, 0);
        parameters_[2] = ParameterValue(d, nm::EndOfLine, 0);
        parameters_[3] = ParameterValue(d, nm::EncodedByteAlign, 0) != 0 ? 1 : 0;
        parameters_[4] = ParameterValue(d, nm::Columns, 1728);
        parameters_[5] = ParameterValue(d, nm::Rows, 0);
        parameters_[6] = ParameterValue(d, nm::EndOfBlock, 1);
        parameters_[7] = ParameterValue(d, nm::BlackIs1, 0);
    } else if (kind_ == kDctDecoder) {
        parameters_.assign(kDctWords, 0);
        parameters_[kDctTransformWord] = kDctTransformFromFile;
        // An explicit ColorTransform overrides what the file's markers say.
        if (hasDictionary) {
            static constexpr const char kColorTransform[] = "ColorTransform";
            const NameId key = LookupOrAddName(kColorTransform);
            if (key != 0 && DictHas(dictionary.Get(), key)) {
                parameters_[kDctTransformWord] = ParameterValue(dictionary.Get(), key, 1) == 0
                                                     ? kDctTransformNone
                                                     : kDctTransformYcc;
            }
        }
    }
}

void* CodecChannel::CreateHandle() {
    if (handle_ != nullptr || creationFailed_) {
        return handle_;
    }
    const CodecEntryPoints* entry = EntryPoints();
    if (entry == nullptr || codecType_ < 0) {
        creationFailed_ = true;
        return nullptr;
    }
    const void* block = parameters_.empty() ? nullptr : parameters_.data();
    const uint8_t type = static_cast<uint8_t>(codecType_);
    handle_ = IsEncoder() ? entry->CreateEncoder(type, block, &context_, &WriteCallback)
                          : entry->CreateDecoder(type, block, &context_, &ReadCallback);
    creationFailed_ = handle_ == nullptr;
    return handle_;
}

int32_t CodecChannel::Decode(const uint8_t* input, uint32_t* inputLength, uint8_t* output,
                             uint32_t* outputSize) {
    input_ = input;
    inputLength_ = input != nullptr ? *inputLength : 0;
    inputUsed_ = 0;
    const CodecEntryPoints* entry = EntryPoints();
    if (IsEncoder() || CreateHandle() == nullptr || entry == nullptr) {
        *inputLength = 0;
        *outputSize = 0;
        return -1;
    }
    const uint32_t capacity = *outputSize;
    int32_t status = entry->DecodeData(handle_, output, outputSize);
    if (*outputSize > capacity) {
        *outputSize = 0;  // a module that claims more than it was given is not believed
        status = -1;
    }
    *inputLength = inputUsed_;
    input_ = nullptr;
    inputLength_ = 0;
    return status;
}

int32_t CodecChannel::Encode(const uint8_t* bytes, uint32_t length) {
    const CodecEntryPoints* entry = EntryPoints();
    if (!IsEncoder() || CreateHandle() == nullptr || entry == nullptr) {
        return -1;
    }
    return entry->EncodeData(handle_, bytes, length) == -1 ? -1 : 0;
}

int32_t CodecChannel::FinishEncoding() {
    const CodecEntryPoints* entry = EntryPoints();
    if (!IsEncoder() || CreateHandle() == nullptr || entry == nullptr) {
        return -1;
    }
    return entry->Encode_EOD(handle_) == -1 ? -1 : 0;
}

int32_t CodecChannel::ReadCallback(void* context, uint8_t* buffer, uint32_t count,
                                   uint32_t* delivered) {
    CodecChannel* channel =
        context != nullptr ? static_cast<CallbackContext*>(context)->owner : nullptr;
    if (channel == nullptr) {
        if (delivered != nullptr) {
            *delivered = 0;
        }
        return 0;
    }
    const uint32_t remaining = channel->inputLength_ - channel->inputUsed_;
    const uint32_t taken = std::min(count, remaining);
    if (taken > 0) {
        std::memcpy(buffer, channel->input_ + channel->inputUsed_, taken);
    }
    channel->inputUsed_ += taken;
    if (delivered != nullptr) {
        *delivered = taken;
    }
    return taken == count ? 1 : 0;
}

int32_t CodecChannel::WriteCallback(void* context, const uint8_t* bytes, uint32_t count,
                                    uint32_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    if (count == 0 || context == nullptr || static_cast<CallbackContext*>(context)->owner == nullptr) {
        return 0;
    }
    if (WriteOutput(bytes, count) != 0) {
        return 0;
    }
    if (written != nullptr) {
        *written = count;
    }
    return 1;
}

}  // namespace velpra
