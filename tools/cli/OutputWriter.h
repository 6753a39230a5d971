#pragma once
// Buffered writer behind the converter's output function.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velpra::cli {

class OutputWriter {
public:
    static constexpr size_t kBufferSize = 64 * 1024;

    explicit OutputWriter(int fd);

    // Appends bytes, writing the buffer out when it is full. False once any
    // write has failed; the first failure's error number is kept.
    bool Write(const uint8_t* data, size_t length);
    // Writes out what is buffered.
    bool Flush();
    // Drops what is buffered and all further bytes: after a failure nothing
    // more reaches the output, least of all a trailer that would make a broken
    // document look complete.
    void Stop();

    bool failed() const { return error_ != 0; }
    int error() const { return error_; }

private:
    int fd_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t used_ = 0;
    int error_ = 0;
    bool stopped_ = false;
};

} // namespace velpra::cli
