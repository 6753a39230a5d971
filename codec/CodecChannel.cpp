/*
 * Drives one encoder or decoder of the codec module through C-style callbacks. The module's handle
 * is made on the first Decode, Encode or FinishEncoding, with the address of context_ as its
 * context, and the callbacks use that to find their channel. Decode lends its input to
 * ReadCallback for one call, while WriteCallback passes encoded bytes straight to the sink.
 * Channels sharing an id form a chain in the table, newest first, and the destructor unlinks them
 * in any order.
 */
#include "codec/CodecChannel.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velpra {

CodecChannelTable::~CodecChannelTable() = default;

int32_t CodecTypeOfKind(uint32_t kind) {
    // The test is strictly greater, so kind 16 is no encoder and falls to the default. Kind 20
    // becomes 4, Flate, and returns the encoder type; kind 24 becomes 8, JBIG2, and returns -1.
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
        case kJbig2Decoder:
        case kJpxDecoder:
            // Decoders only.
            if (encoder) return -1;
            algorithm = decoderKind == kJbig2Decoder ? kCodecJbig2 : kCodecJpx;
            break;
        default: return -1;
    }
    return encoder ? EncoderType(algorithm) : DecoderType(algorithm);
}

CodecChannel::CodecChannel(uint32_t channelId, uint32_t kind, std::vector<int32_t> parameters,
                           CodecChannelTable* table, const CodecEntryPoints* entryPoints,
                           CodecSink sink)
    : context_{channelId, this},
      kind_(kind),
      codecType_(CodecTypeOfKind(kind)),
      parameters_(std::move(parameters)),
      table_(channelId < CodecChannelTable::kSize ? table : nullptr),
      entry_(entryPoints),
      sink_(std::move(sink)) {
    if (table_ != nullptr) {
        // The new channel shadows an older one with the same id and remembers it, so that the
        // entry can be restored later.
        previousWithId_ = table_->live_[channelId];
        table_->live_[channelId] = this;
    }
}

CodecChannel::~CodecChannel() {
    if (handle_ != nullptr && entry_ != nullptr) {
        // A module unloaded meanwhile has no functions left to call.
        void (*destroy)(void*) = IsEncoder() ? entry_->DestroyEncoder : entry_->DestroyDecoder;
        if (destroy != nullptr) {
            destroy(handle_);
        }
    }
    handle_ = nullptr;
    if (table_ == nullptr) {
        return;
    }
    const uint32_t id = context_.id;
    if (table_->live_[id] == this) {
        table_->live_[id] = previousWithId_;
    } else {
        // Destroyed out of order: unlink from the channel that shadows it.
        for (CodecChannel* c = table_->live_[id]; c != nullptr; c = c->previousWithId_) {
            // With C, B and A live under one id, newest first, destroying B makes C point to A.
            // Without this C would keep a pointer to a dead channel.
            if (c->previousWithId_ == this) {
                c->previousWithId_ = previousWithId_;
                break;
            }
        }
    }
}

void* CodecChannel::CreateHandle() {
    // A failed creation is remembered, so later calls return null without asking the module again.
    if (handle_ != nullptr || creationFailed_) {
        return handle_;
    }
    const bool encoder = IsEncoder();
    if (entry_ == nullptr || codecType_ < 0 ||
        (encoder ? entry_->CreateEncoder == nullptr : entry_->CreateDecoder == nullptr)) {
        creationFailed_ = true;
        return nullptr;
    }
    const void* block = parameters_.empty() ? nullptr : parameters_.data();
    const uint8_t type = static_cast<uint8_t>(codecType_);
    // The module gets the address of context_, a member, so the channel must stay where it is
    // while the handle lives. Deleted copying ensures that.
    handle_ = encoder ? entry_->CreateEncoder(type, block, &context_, &WriteCallback)
                      : entry_->CreateDecoder(type, block, &context_, &ReadCallback);
    creationFailed_ = handle_ == nullptr;
    return handle_;
}

int32_t CodecChannel::Decode(const uint8_t* input, uint32_t* inputLength, uint8_t* output,
                             uint32_t* outputSize) {
    input_ = input;
    inputLength_ = input != nullptr ? *inputLength : 0;
    inputUsed_ = 0;
    if (IsEncoder() || CreateHandle() == nullptr || entry_->DecodeData == nullptr) {
        *inputLength = 0;
        *outputSize = 0;
        return -1;
    }
    // DecodeData overwrites *outputSize with the count produced, so the capacity is saved first to
    // check that count.
    const uint32_t capacity = *outputSize;
    int32_t status = entry_->DecodeData(handle_, output, outputSize);
    if (*outputSize > capacity) {
        *outputSize = 0;  // a module that claims more than it was given is not believed
        status = -1;
    }
    *inputLength = inputUsed_;
    input_ = nullptr;
    inputLength_ = 0;
    return status;
}

Status CodecChannel::Encode(const uint8_t* bytes, uint32_t length) {
    if (!IsEncoder() || CreateHandle() == nullptr || entry_->EncodeData == nullptr) {
        return -1;
    }
    // Only -1 from the module counts as failure; any other value becomes 0.
    return entry_->EncodeData(handle_, bytes, length) == -1 ? -1 : 0;
}

Status CodecChannel::FinishEncoding() {
    // CreateHandle makes the encoder even if Encode was never called, so empty data still reaches
    // Encode_EOD.
    if (!IsEncoder() || CreateHandle() == nullptr || entry_->Encode_EOD == nullptr) {
        return -1;
    }
    return entry_->Encode_EOD(handle_) == -1 ? -1 : 0;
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
    // With 100 bytes offered and requests of 64, the first call delivers 64 and returns 1; the
    // second delivers the remaining 36 and returns 0. Decode then reports 100 bytes taken.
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
    CodecChannel* channel =
        context != nullptr ? static_cast<CallbackContext*>(context)->owner : nullptr;
    if (count == 0 || channel == nullptr) {
        return 0;
    }
    // Output is all or nothing: a missing sink or a nonzero result leaves *written at 0 and
    // returns 0. The sink's own value goes no further, since the module sees only that 0.
    if (!channel->sink_ || channel->sink_(bytes, count) != 0) {
        return 0;
    }
    if (written != nullptr) {
        *written = count;
    }
    return 1;
}

}  // namespace velpra
