/*
 * Copies a descriptor's bytes into a temporary file that lives as long as its owning object or
 * until the next copy. The path is the shared state: non-empty means there is a file to delete and
 * a cleanup slot to release.
 */
#include "tools/cli/TemporaryInput.h"

#include <cstdint>
#include <memory>

#include "tools/cli/Platform.h"

namespace velpra::cli {
namespace {
constexpr int kCleanupSlot = 0;
constexpr size_t kChunkSize = 64 * 1024;
} // namespace

TemporaryInput::~TemporaryInput() { Remove(); }

void TemporaryInput::Remove() {
    if (!path_.empty()) {
        // The slot is released after the deletion, so the path stays registered while the file may
        // still exist.
        RemoveFile(path_);
        ClearCleanupPath(kCleanupSlot);
        path_.clear();
    }
}

std::string TemporaryInput::CopyFrom(int fd) {
    Remove();
    int error = 0;
    std::string path;
    const int copy = CreatePrivateTemporaryFile(path, error);
    if (copy < 0) {
        return "cannot create a temporary file for standard input: " + SystemErrorText(error);
    }
    path_ = path;
    SetCleanupPath(kCleanupSlot, path_);

    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kChunkSize]);
    std::string failure;
    for (;;) {
        const long got = ReadSome(fd, chunk.get(), kChunkSize, error);
        if (got < 0) {
            failure = "cannot read standard input: " + SystemErrorText(error);
            break;
        }
        if (got == 0) {
            break;
        }
        error = WriteAll(copy, chunk.get(), static_cast<size_t>(got));
        if (error != 0) {
            failure = "cannot copy standard input to " + path_ + ": " + SystemErrorText(error);
            break;
        }
    }
    // The close runs on failure too, and its error counts only if nothing failed earlier, so the
    // first cause is reported.
    error = CloseFile(copy);
    if (failure.empty() && error != 0) {
        failure = "cannot copy standard input to " + path_ + ": " + SystemErrorText(error);
    }
    if (!failure.empty()) {
        Remove();
    }
    return failure;
}

} // namespace velpra::cli
