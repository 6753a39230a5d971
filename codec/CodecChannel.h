#pragma once
// One decoder or encoder of the codec module, fed and drained through the
// module's callbacks. A channel knows nothing of PDF: it gets the plain
// parameter block of its codec, the entry points to call, the table of live
// channels it belongs to and, for an encoder, where its output goes.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Status.h"
#include "codec/CodecChannelTable.h"
#include "codec/CodecLibrary.h"

namespace velpra {

// Filter kinds. Decoders 1..9, the matching encoders 16 higher. JBIG2 and
// JPX data is decoded for the printer, which need not know those formats.
enum FilterKind : uint32_t {
    kNoFilterKind = 0,
    kAsciiHexDecoder = 1,
    kAscii85Decoder = 2,
    kLzwDecoder = 3,
    kFlateDecoder = 4,
    kRunLengthDecoder = 5,
    kCcittFaxDecoder = 6,
    kDctDecoder = 7,
    kJbig2Decoder = 8,
    kJpxDecoder = 9,
    kAsciiHexEncoder = 17,
    kAscii85Encoder = 18,
    kLzwEncoder = 19,
    kFlateEncoder = 20,
    kRunLengthEncoder = 21,
    kCcittFaxEncoder = 22,
    kDctEncoder = 23,
};
inline constexpr uint32_t kEncoderKindOffset = 16;

// Codec type of a kind; -1 when the kind has none.
int32_t CodecTypeOfKind(uint32_t kind);

// Receives an encoder's output; 0, or the value that stops the encoder.
using CodecSink = std::function<int32_t(const uint8_t* bytes, uint32_t length)>;

class CodecChannel {
public:
    // parameters: the codec's parameter block (empty: none). table: where
    // the channel is listed while alive (nullptr: nowhere). entryPoints: the
    // codec module's functions (nullptr: no codec, every call fails). sink:
    // where an encoder's output goes.
    CodecChannel(uint32_t channelId, uint32_t kind, std::vector<int32_t> parameters,
                 CodecChannelTable* table, const CodecEntryPoints* entryPoints,
                 CodecSink sink = {});
    CodecChannel(const CodecChannel&) = delete;
    CodecChannel& operator=(const CodecChannel&) = delete;
    virtual ~CodecChannel();

    // Offers *inputLength bytes of input and decodes into output (capacity
    // *outputSize). On return *inputLength is the number of bytes taken and
    // *outputSize the number produced. Status: -1 error (also when there is
    // no decoder), 0 finished, anything else: call again.
    int32_t Decode(const uint8_t* input, uint32_t* inputLength, uint8_t* output,
                   uint32_t* outputSize);
    // Encoded output goes straight to the sink. 0 or -1.
    Status Encode(const uint8_t* bytes, uint32_t length);
    // Writes what the encoder holds back and its end marker. 0 or -1.
    Status FinishEncoding();

    uint32_t Id() const { return context_.id; }
    uint32_t Kind() const { return kind_; }
    int32_t CodecType() const { return codecType_; }
    bool IsEncoder() const { return kind_ > kEncoderKindOffset; }
    // The parameter block handed to the codec module; empty means none.
    const std::vector<int32_t>& ParameterBlock() const { return parameters_; }

    // Callbacks of the codec module; context is the address of a channel's id.
    static int32_t ReadCallback(void* context, uint8_t* buffer, uint32_t count,
                                uint32_t* delivered);
    static int32_t WriteCallback(void* context, const uint8_t* bytes, uint32_t count,
                                 uint32_t* written);

private:
    // What the codec module gets as context. The id comes first, so the
    // context's address is the address of the channel id; the owner lets a
    // callback reach its own channel even when another channel with the same
    // id is live (nested stream readers).
    struct CallbackContext {
        uint32_t id;
        CodecChannel* owner;
    };

    void* CreateHandle();

    CallbackContext context_;
    uint32_t kind_;
    int32_t codecType_;
    const uint8_t* input_ = nullptr;
    uint32_t inputLength_ = 0;
    uint32_t inputUsed_ = 0;
    void* handle_ = nullptr;
    bool creationFailed_ = false;
    std::vector<int32_t> parameters_;
    CodecChannelTable* table_ = nullptr;
    const CodecEntryPoints* entry_ = nullptr;
    CodecSink sink_;
    CodecChannel* previousWithId_ = nullptr;  // the table entry this one shadows
};

}  // namespace velpra
