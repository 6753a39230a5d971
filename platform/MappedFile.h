#pragma once
// A read-only view of a whole file. The file handle is closed right after
// mapping; the view stays valid until Unmap or destruction.
#include <cstdint>
#include <string>

namespace velpra {

class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    virtual ~MappedFile();

    // Maps path read-only. Returns false when the file cannot be opened,
    // sized or mapped, or is larger than 4 GiB - 1 (offsets are 32-bit).
    bool Map(const std::string& path);
    void Unmap();
    // Lets the system drop the view's pages from this process's resident
    // memory; they are read again from the file when next touched. A long
    // document's pages would otherwise stay resident once read.
    void ReleaseResident() const;

    const uint8_t* Data() const { return data_; }
    uint32_t Size() const { return size_; }
    bool IsMapped() const { return mapped_; }

private:
    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    bool mapped_ = false;
};

}  // namespace velpra
