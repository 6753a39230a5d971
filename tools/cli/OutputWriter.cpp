/*
 * Collects small writes in one buffer and passes them to WriteAll when the next piece does not
 * fit. The caller has to end with Flush, since destruction writes nothing out.
 */
#include "tools/cli/OutputWriter.h"

#include <cstring>

#include "tools/cli/Platform.h"

namespace velpra::cli {

OutputWriter::OutputWriter(int fd) : fd_(fd), buffer_(new uint8_t[kBufferSize]) {}

bool OutputWriter::Write(const uint8_t* data, size_t length) {
    if (failed()) {
        return false;
    }
    if (stopped_) {
        return true;
    }
    if (used_ + length > kBufferSize && !Flush()) {
        return false;
    }
    // The buffer is empty by now, so writing directly keeps the bytes in order.
    if (length >= kBufferSize) {
        error_ = WriteAll(fd_, data, length);
        return !failed();
    }
    std::memcpy(buffer_.get() + used_, data, length);
    used_ += length;
    return true;
}

bool OutputWriter::Flush() {
    if (failed()) {
        return false;
    }
    if (used_ > 0) {
        error_ = WriteAll(fd_, buffer_.get(), used_);
        used_ = 0;
    }
    return !failed();
}

void OutputWriter::Stop() {
    used_ = 0;
    stopped_ = true;
}

} // namespace velpra::cli
