/*
 * Runs the subclass hooks consume() and finish(), whose output gathers in a queue and goes to the
 * write callback, and turns a failed write into a lasting -1.
 */
#include "ducto/Encoder.h"

#include <cstring>

namespace velpra::ducto {

int32_t Encoder::encode(const uint8_t* bytes, size_t length) {
    if (failed_ || (bytes == nullptr && length > 0)) {
        return -1;
    }
    if (length > 0) {
        consume(bytes, length);
    }
    flushQueue();
    return failed_ ? -1 : 0;
}

int32_t Encoder::endOfData() {
    if (failed_) {
        return -1;
    }
    finish();
    flushQueue();
    return failed_ ? -1 : 0;
}

void Encoder::put(const char* text) {
    for (; *text != '\0'; ++text) {
        put(static_cast<uint8_t>(*text));
    }
}

void Encoder::flushQueue() {
    if (queued_ == 0) {
        return;
    }
    if (!failed_) {
        uint32_t written = 0;
        if (write_ == nullptr ||
            write_(context_, queue_, static_cast<uint32_t>(queued_), &written) != 1) {
            failed_ = true;
        }
    }
    // Emptied after a failure too, so that put() finds room again and the bytes of a failed write
    // are not sent twice.
    queued_ = 0;
}

} // namespace velpra::ducto
