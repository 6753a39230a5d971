#pragma once

#include "ducto/ducto.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velpra::ducto {

// Common part of the encoders: pushes output through the write callback,
// remembering a failure so that every later call reports it too.
class Encoder {
public:
    Encoder(void* context, DuctoWrite write) : context_(context), write_(write) {}
    virtual ~Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    int32_t encode(const uint8_t* bytes, size_t length);
    int32_t endOfData();

protected:
    virtual void consume(const uint8_t* bytes, size_t length) = 0;
    virtual void finish() = 0;

    // Queues output; it is written out when the queue fills and at the end
    // of every encode() and endOfData() call, so nothing lingers between calls.
    void put(uint8_t byte) {
        if (queued_ == sizeof queue_) {
            flushQueue();
        }
        queue_[queued_++] = byte;
    }
    void put(const char* text);

private:
    void flushQueue();

    void* context_;
    DuctoWrite write_;
    bool failed_ = false;
    uint8_t queue_[4096] = {};
    size_t queued_ = 0;
};

std::unique_ptr<Encoder> makeAsciiHexEncoder(void* context, DuctoWrite write);
std::unique_ptr<Encoder> makeAscii85Encoder(void* context, DuctoWrite write);
std::unique_ptr<Encoder> makeLzwEncoder(void* context, DuctoWrite write);
std::unique_ptr<Encoder> makeFlateEncoder(void* context, DuctoWrite write);

} // namespace velpra::ducto
