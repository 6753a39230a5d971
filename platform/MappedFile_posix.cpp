#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velpra {

namespace {
// An empty file maps to this byte, so that Data() is never null once mapped.
const uint8_t kEmptyView[1] = {0};
}  // namespace

MappedFile::~MappedFile() { Unmap(); }

bool MappedFile::Map(const std::string& path) {
    Unmap();
    // Only a regular file can be mapped. Opening a FIFO for reading waits for
    // a writer (and a device may wait too), so the open must not block: the
    // type is checked on the descriptor, whatever the path named when it was
    // looked at, and anything else is refused before a byte is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) > 0xFFFFFFFFull) {
        ::close(fd);
        return false;
    }
    size_t size = static_cast<size_t>(info.st_size);
    if (size == 0) {
        ::close(fd);
        data_ = kEmptyView;
        size_ = 0;
        mapped_ = true;
        return true;
    }
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) {
        return false;
    }
    data_ = static_cast<const uint8_t*>(view);
    size_ = static_cast<uint32_t>(size);
    mapped_ = true;
    return true;
}

void MappedFile::ReleaseResident() const {
    // The view is read-only and private, never written: dropping its pages
    // loses nothing.
    if (mapped_ && size_ > 0) {
        (void)::madvise(const_cast<uint8_t*>(data_), size_, MADV_DONTNEED);
    }
}

void MappedFile::Unmap() {
    if (mapped_ && size_ > 0) {
        ::munmap(const_cast<uint8_t*>(data_), size_);
    }
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

}  // namespace velpra
