/*
 * Expands run-length data into the caller's buffer as a state machine that can stop at any byte. A
 * pending literal or repeat run is served first, and a new length byte is read once neither is
 * left. The fields carry an unfinished run into the next call when the output fills up or the
 * input runs short.
 */
#include "ducto/Decoders.h"

#include <algorithm>
#include <cstring>

namespace velpra::ducto {
namespace {

// Reads exactly the bytes each run needs, so nothing past the EOD byte (128)
// is taken.
class RunLengthDecoder final : public Decoder {
public:
    using Decoder::Decoder;

private:
    Progress produce(uint8_t* output, size_t capacity, size_t& produced) override {
        while (produced < capacity) {
            if (literalLeft_ > 0) {
                const size_t want = std::min(literalLeft_, capacity - produced);
                const size_t got = input_.read(output + produced, want);
                produced += got;
                literalLeft_ -= got;
                // Input that ended inside a run still counts as finished; otherwise literalLeft_
                // keeps what is owed for the next call.
                if (got < want) {
                    return input_.ended() ? Progress::Finished : Progress::Starved;
                }
                continue;
            }
            if (repeatLeft_ > 0 && haveRepeatByte_) {
                const size_t n = std::min(repeatLeft_, capacity - produced);
                std::memset(output + produced, repeatByte_, n);
                produced += n;
                repeatLeft_ -= n;
                continue;
            }
            // The byte to repeat is fetched in its own step, because input may run out between it
            // and its length.
            if (repeatLeft_ > 0) {
                if (!input_.readByte(&repeatByte_)) {
                    return input_.ended() ? Progress::Finished : Progress::Starved;
                }
                haveRepeatByte_ = true;
                continue;
            }
            uint8_t length = 0;
            if (!input_.readByte(&length)) {
                return input_.ended() ? Progress::Finished : Progress::Starved;
            }
            if (length == 128) {
                return Progress::Finished;
            }
            if (length < 128) {
                // Length 0 means 1 literal byte, 127 means 128.
                literalLeft_ = static_cast<size_t>(length) + 1;
            } else {
                // Length 129 gives 128 copies, 255 gives 2.
                repeatLeft_ = 257 - static_cast<size_t>(length);
                haveRepeatByte_ = false;
            }
        }
        return Progress::OutputFull;
    }

    size_t literalLeft_ = 0;
    size_t repeatLeft_ = 0;
    uint8_t repeatByte_ = 0;
    bool haveRepeatByte_ = false;
};

} // namespace

std::unique_ptr<Decoder> makeRunLengthDecoder(void* context, DuctoRead read) {
    return std::make_unique<RunLengthDecoder>(context, read);
}

} // namespace velpra::ducto
