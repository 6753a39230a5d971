#pragma once
// A private copy of standard input: the converter maps a file by its path.
#include <string>

namespace velpra::cli {

class TemporaryInput {
public:
    TemporaryInput() = default;
    ~TemporaryInput();
    TemporaryInput(const TemporaryInput&) = delete;
    TemporaryInput& operator=(const TemporaryInput&) = delete;

    // Copies everything readable from fd into a new file of mode 0600.
    // Returns "" or the reason it failed (the file is gone then).
    std::string CopyFrom(int fd);
    const std::string& path() const { return path_; }

private:
    void Remove();

    std::string path_;
};

} // namespace velpra::cli
