#include "ducto/Decoders.h"

namespace velpra::ducto {
namespace {

int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads one character at a time so that nothing past ">" is taken.
class AsciiHexDecoder final : public Decoder {
public:
    using Decoder::Decoder;

private:
    Progress produce(uint8_t* output, size_t capacity, size_t& produced) override {
        while (produced < capacity) {
            uint8_t c = 0;
            if (!input_.readByte(&c)) {
                if (!input_.ended()) {
                    return Progress::Starved;
                }
                return finish(output, produced);
            }
            if (c == '>') {
                return finish(output, produced);
            }
            const int value = hexValue(c);
            if (value < 0) {
                // White space, and the stray bytes damaged files carry in
                // their hexadecimal data, are skipped rather than ending the
                // stream: what can be decoded still prints.
                continue;
            }
            if (high_ < 0) {
                high_ = value;
            } else {
                output[produced++] = static_cast<uint8_t>(high_ << 4 | value);
                high_ = -1;
            }
        }
        return Progress::OutputFull;
    }

    // An odd final digit stands for its high nibble; there is always room
    // for it because input is only read while output space is left.
    Progress finish(uint8_t* output, size_t& produced) {
        if (high_ >= 0) {
            output[produced++] = static_cast<uint8_t>(high_ << 4);
            high_ = -1;
        }
        return Progress::Finished;
    }

    int high_ = -1;
};

} // namespace

std::unique_ptr<Decoder> makeAsciiHexDecoder(void* context, DuctoRead read) {
    return std::make_unique<AsciiHexDecoder>(context, read);
}

} // namespace velpra::ducto
