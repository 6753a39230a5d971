#include "ducto/Decoder.h"

#include <new>

namespace velpra::ducto {

int32_t Decoder::decode(uint8_t* output, uint32_t* size) {
    if (size == nullptr) {
        return -1;
    }
    const size_t capacity = output == nullptr ? 0 : *size;
    *size = 0;
    if (state_ == State::Failed) {
        return -1;
    }
    if (state_ == State::Finished) {
        return 0;
    }
    input_.beginCall();
    if (capacity == 0) {
        // Without output space nothing can be produced, but an empty input
        // must still be seen to end, or a caller with a zero-sized buffer for
        // an empty stream would call again forever.
        if (input_.totalDelivered() == 0 && input_.probeEnded()) {
            state_ = State::Finished;
            return 0;
        }
        return 1;
    }
    size_t produced = 0;
    Progress progress = Progress::Failed;
    try {
        progress = produce(output, capacity, produced);
    } catch (const std::bad_alloc&) {
        progress = Progress::Failed;
    }
    *size = static_cast<uint32_t>(produced);
    switch (progress) {
    case Progress::Finished:
        state_ = State::Finished;
        return 0;
    case Progress::Failed:
        state_ = State::Failed;
        // The good bytes before the fault go out first; the error follows.
        return produced > 0 ? 1 : -1;
    case Progress::OutputFull:
    case Progress::Starved:
        break;
    }
    return 1;
}

} // namespace velpra::ducto
