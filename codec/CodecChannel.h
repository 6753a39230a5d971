#pragma once
// One decoder or encoder of the codec module, fed and drained through the
// module's callbacks.
#include <cstdint>
#include <vector>

#include "codec/CodecLibrary.h"
#include "pdf/PdfObject.h"

namespace velpra {

// Filter kinds. Decoders 1..7, the matching encoders 16 higher.
enum FilterKind : uint32_t {
    kNoFilterKind = 0,
    kAsciiHexDecoder = 1,
    kAscii85Decoder = 2,
    kLzwDecoder = 3,
    kFlateDecoder = 4,
    kRunLengthDecoder = 5,
    kCcittFaxDecoder = 6,
    kDctDecoder = 7,
    kAsciiHexEncoder = 17,
    kAscii85Encoder = 18,
    kLzwEncoder = 19,
    kFlateEncoder = 20,
    kRunLengthEncoder = 21,
    kCcittFaxEncoder = 22,
    kDctEncoder = 23,
};
inline constexpr uint32_t kEncoderKindOffset = 16;

// Decoder kind of a full filter name (ASCIIHexDecode ... DCTDecode); 0 for any other name.
uint32_t DecoderKindOfFilter(NameId filterName);
// Codec type of a kind; -1 when the kind has none.
int32_t CodecTypeOfKind(uint32_t kind);

class CodecChannel {
public:
    static constexpr uint32_t kTableSize = 2;

    // parameters: the filter's parameter object (DecodeParms entry), or null.
    CodecChannel(uint32_t channelId, uint32_t kind, PdfObject parameters);
    CodecChannel(const CodecChannel&) = delete;
    CodecChannel& operator=(const CodecChannel&) = delete;
    virtual ~CodecChannel();

    // Offers *inputLength bytes of input and decodes into output (capacity
    // *outputSize). On return *inputLength is the number of bytes taken and
    // *outputSize the number produced. Status: -1 error (also when there is
    // no decoder), 0 finished, anything else: call again.
    int32_t Decode(const uint8_t* input, uint32_t* inputLength, uint8_t* output,
                   uint32_t* outputSize);
    // Encoded output goes straight to WriteOutput. 0 or -1.
    int32_t Encode(const uint8_t* bytes, uint32_t length);
    // Writes what the encoder holds back and its end marker. 0 or -1.
    int32_t FinishEncoding();

    uint32_t Id() const { return context_.id; }
    uint32_t Kind() const { return kind_; }
    int32_t CodecType() const { return codecType_; }
    bool IsEncoder() const { return kind_ > kEncoderKindOffset; }
    // The parameter block handed to the codec module; empty means none.
    const std::vector<int32_t>& ParameterBlock() const { return parameters_; }

    // The live channel with channel id (the most recently created one when
    // channels with the same id are nested), or nullptr.
    static CodecChannel* Find(uint32_t channelId);

    // Test hook: entry points used instead of the Session's codec module
    // (nullptr restores the module's).
    static void OverrideEntryPoints(const CodecEntryPoints* entryPoints);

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

    void BuildParameters(PdfObject parameters);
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
    CodecChannel* previousWithId_ = nullptr;  // the table entry this one shadows
};

}  // namespace velpra
