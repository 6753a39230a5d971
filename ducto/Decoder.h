#pragma once

#include "ducto/DecoderInput.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velpra::ducto {

// What one production step ended with.
enum class Progress {
    OutputFull, // the output space is used up; more may follow
    Starved,    // needs input that the current call cannot give
    Finished,   // the data is complete (or ended early) and everything was produced
    Failed      // corrupt data; what was produced before the fault is valid
};

// Common driver of all decoders: keeps the DecodeData status contract (see
// ducto.h) so that each algorithm only has to produce bytes.
class Decoder {
public:
    Decoder(void* context, DuctoRead read) : input_(context, read) {}
    virtual ~Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    int32_t decode(uint8_t* output, uint32_t* size);

protected:
    // Writes at most `capacity` bytes at `output` and adds their number to
    // `produced`. Reads input only through input_.
    virtual Progress produce(uint8_t* output, size_t capacity, size_t& produced) = 0;

    DecoderInput input_;

private:
    enum class State { Running, Finished, Failed };
    State state_ = State::Running;
};

} // namespace velpra::ducto
