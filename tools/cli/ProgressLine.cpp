/*
 * Draws a page counter that overwrites itself on one terminal line by starting with a carriage
 * return and sending no newline. Show records how wide the text was, Clear uses that width to
 * blank it, and the destructor clears whatever is still visible.
 */
#include "tools/cli/ProgressLine.h"

#include <cstdio>
#include <string>

#include "tools/cli/Platform.h"

namespace velpra::cli {

ProgressLine::ProgressLine(int fd, bool enabled, uint64_t total)
    : fd_(fd), enabled_(enabled && total > 1), total_(total) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Show(uint64_t done) {
    if (!enabled_) {
        return;
    }
    char line[64];
    const int length = std::snprintf(line, sizeof line, "\rpage %llu/%llu",
                                     static_cast<unsigned long long>(done),
                                     static_cast<unsigned long long>(total_));
    if (length <= 0) {
        return;
    }
    WriteAll(fd_, reinterpret_cast<const uint8_t*>(line), static_cast<size_t>(length));
    visible_ = true;
    // The carriage return takes no column: "\rpage 3/10" has length 10 but covers 9.
    width_ = length - 1;
}

void ProgressLine::Clear() {
    if (!visible_) {
        return;
    }
    const std::string blank = "\r" + std::string(static_cast<size_t>(width_), ' ') + "\r";
    WriteAll(fd_, reinterpret_cast<const uint8_t*>(blank.data()), blank.size());
    visible_ = false;
}

} // namespace velpra::cli
