#pragma once

#include "ducto/ducto.h"

#include <cstddef>
#include <cstdint>

namespace velpra::ducto {

// The decoder's side of the read callback. It keeps the rule of one
// DecodeData call: after a short read nothing more is asked for until the
// next call, and a call whose first read brings nothing means the input has
// ended (sticky from then on).
class DecoderInput {
public:
    DecoderInput(void* context, DuctoRead callback) : context_(context), read_(callback) {}

    void beginCall() {
        deliveredThisCall_ = 0;
        dry_ = false;
    }

    // Reads up to n bytes; fewer when the input is dry for this call or ended.
    size_t read(uint8_t* destination, size_t n);

    // Reads one byte into *byte; false when none is available now.
    bool readByte(uint8_t* byte) { return read(byte, 1) == 1; }

    // True once the input has ended; only meaningful after a read came back short.
    bool ended() const { return ended_; }

    // Looks one byte ahead (kept for the next read) to learn whether the
    // input has ended; used when a call brings no output space.
    bool probeEnded();

    // Bytes taken from the callback since creation.
    size_t totalDelivered() const { return totalDelivered_; }

private:
    void* context_;
    DuctoRead read_;
    size_t deliveredThisCall_ = 0;
    size_t totalDelivered_ = 0;
    bool dry_ = false;
    bool ended_ = false;
    bool hasLookahead_ = false;
    uint8_t lookahead_ = 0;
};

} // namespace velpra::ducto
