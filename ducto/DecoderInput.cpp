/*
 * Pulls bytes from the read callback and tells a pause in the input from its end, with any byte
 * that probeEnded() took early handed out first by the next read().
 */
#include "ducto/DecoderInput.h"

#include <algorithm>
#include <limits>

namespace velpra::ducto {

size_t DecoderInput::read(uint8_t* destination, size_t n) {
    if (n == 0) {
        return 0;
    }
    size_t total = 0;
    if (hasLookahead_) {
        destination[0] = lookahead_;
        hasLookahead_ = false;
        total = 1;
    }
    if (dry_ || ended_ || read_ == nullptr) {
        return total;
    }
    while (total < n) {
        const auto request = static_cast<uint32_t>(
            std::min<size_t>(n - total, std::numeric_limits<uint32_t>::max()));
        uint32_t delivered = 0;
        const int32_t complete = read_(context_, destination + total, request, &delivered);
        // A callback that claims more than it was asked for is not trusted.
        delivered = std::min(delivered, request);
        total += delivered;
        deliveredThisCall_ += delivered;
        totalDelivered_ += delivered;
        if (complete != 1 || delivered < request) {
            dry_ = true;
            // deliveredThisCall_ counts over all reads since beginCall(): 10 bytes and then 0 only
            // pause the input until the next call, while 0 with nothing before it sets ended_,
            // which beginCall() does not clear.
            if (deliveredThisCall_ == 0) {
                ended_ = true;
            }
            break;
        }
    }
    return total;
}

bool DecoderInput::probeEnded() {
    if (hasLookahead_) {
        return false;
    }
    uint8_t byte = 0;
    if (read(&byte, 1) == 1) {
        lookahead_ = byte;
        hasLookahead_ = true;
        return false;
    }
    return ended_;
}

} // namespace velpra::ducto
