// The module's C entry points. No exception leaves them: failures become the
// null handle or -1 of the contract in ducto.h.
#include "ducto/Decoders.h"
#include "ducto/Encoder.h"

#include <memory>

using velpra::ducto::Decoder;
using velpra::ducto::Encoder;

namespace {

// Decoder types are odd numbers, twice the codec id plus one: 7 stands for id 3, while 6 is
// refused. The parameters pointer is cast without any check, so it must point to the structure
// that belongs to the chosen codec.
std::unique_ptr<Decoder> makeDecoder(uint8_t codecType, const void* parameters, void* context, DuctoRead read) {
    using namespace velpra::ducto;
    if (codecType % 2 != 1) {
        return nullptr;
    }
    switch (codecType / 2) {
    case DUCTO_DCT:
        return makeDctDecoder(static_cast<const DuctoDctParameters*>(parameters), context, read);
    case DUCTO_CCITTFAX:
        return makeCcittFaxDecoder(static_cast<const DuctoCcittParameters*>(parameters), context, read);
    case DUCTO_FLATE:
        return makeFlateDecoder(context, read);
    case DUCTO_LZW:
        return makeLzwDecoder(context, read);
    case DUCTO_RUNLENGTH:
        return makeRunLengthDecoder(context, read);
    case DUCTO_ASCII85:
        return makeAscii85Decoder(context, read);
    case DUCTO_ASCIIHEX:
        return makeAsciiHexDecoder(context, read);
    case DUCTO_JBIG2:
        return makeJbig2Decoder(static_cast<const DuctoJbig2Parameters*>(parameters), context, read);
    case DUCTO_JPX:
        return makeJpxDecoder(static_cast<const DuctoJpxParameters*>(parameters), context, read);
    default:
        return nullptr;
    }
}

std::unique_ptr<Encoder> makeEncoder(uint8_t codecType, void* context, DuctoWrite write) {
    using namespace velpra::ducto;
    switch (codecType) {
    case DUCTO_ENCODER_TYPE(DUCTO_ASCIIHEX):
        return makeAsciiHexEncoder(context, write);
    case DUCTO_ENCODER_TYPE(DUCTO_ASCII85):
        return makeAscii85Encoder(context, write);
    case DUCTO_ENCODER_TYPE(DUCTO_LZW):
        return makeLzwEncoder(context, write);
    case DUCTO_ENCODER_TYPE(DUCTO_FLATE):
        return makeFlateEncoder(context, write);
    default:
        return nullptr;
    }
}

} // namespace

extern "C" {

// The caller owns the handle and gives it back through DestroyDecoder. It is a Decoder* turned
// into void*, not a pointer to the derived class, because the other entry points cast it straight
// back to Decoder*.
DUCTO_EXPORT void* CreateDecoder(uint8_t codecType, const void* parameters, void* context, DuctoRead read) {
    try {
        return makeDecoder(codecType, parameters, context, read).release();
    } catch (...) {
        return nullptr;
    }
}

DUCTO_EXPORT int32_t DecodeData(void* handle, uint8_t* output, uint32_t* size) {
    if (handle == nullptr) {
        return -1;
    }
    try {
        return static_cast<Decoder*>(handle)->decode(output, size);
    } catch (...) {
        // decode() turns std::bad_alloc into a failed state itself; any other exception ends up
        // here, after *size was set to 0.
        return -1;
    }
}

// Null is fine, as delete ignores it. The virtual destructor lets the concrete decoder free its
// library state.
DUCTO_EXPORT void DestroyDecoder(void* handle) { delete static_cast<Decoder*>(handle); }

DUCTO_EXPORT void* CreateEncoder(uint8_t codecType, const void* /*parameters*/, void* context, DuctoWrite write) {
    try {
        return makeEncoder(codecType, context, write).release();
    } catch (...) {
        return nullptr;
    }
}

// A length of 0 is accepted even with null bytes and returns 0, unless an earlier write has
// failed.
DUCTO_EXPORT int32_t EncodeData(void* handle, const uint8_t* bytes, uint32_t length) {
    if (handle == nullptr) {
        return -1;
    }
    try {
        return static_cast<Encoder*>(handle)->encode(bytes, length);
    } catch (...) {
        return -1;
    }
}

// Lets the encoder write its ending. The handle stays allocated and still has to go to
// DestroyEncoder.
DUCTO_EXPORT int32_t Encode_EOD(void* handle) {
    if (handle == nullptr) {
        return -1;
    }
    try {
        return static_cast<Encoder*>(handle)->endOfData();
    } catch (...) {
        return -1;
    }
}

DUCTO_EXPORT void DestroyEncoder(void* handle) { delete static_cast<Encoder*>(handle); }

// Has nothing to write: encode() and endOfData() empty the queue before they return.
DUCTO_EXPORT void Flush(void) {}

} // extern "C"
