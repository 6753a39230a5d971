#pragma once
// "page 3/10" on a terminal's standard error while pages are written.
#include <cstdint>

namespace velpra::cli {

class ProgressLine {
public:
    // Shown only when enabled and there is more than one page to write.
    ProgressLine(int fd, bool enabled, uint64_t total);
    ~ProgressLine();

    void Show(uint64_t done);
    // Blanks the line so that a message or the shell prompt starts clean.
    void Clear();

private:
    int fd_;
    bool enabled_;
    uint64_t total_;
    bool visible_ = false;
    int width_ = 0;
};

} // namespace velpra::cli
