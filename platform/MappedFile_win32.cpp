/*
 * Maps a disk file read-only and exposes it as a pointer and a 32-bit size. Map first drops any
 * earlier view and sets the members only on success, so a failed Map leaves the object unmapped.
 * An empty file counts as mapped but has no system view, which is why ReleaseResident and Unmap
 * test the size too.
 */
#include "platform/MappedFile.h"

#include <windows.h>

#include "platform/WideText_win32.h"

namespace velpra {

namespace {
// Windows refuses to map a file of length zero; this byte keeps Data() from being null then.
const uint8_t kEmptyView[1] = {0};
}  // namespace

MappedFile::~MappedFile() { Unmap(); }

bool MappedFile::Map(const std::string& path) {
    Unmap();
    std::wstring widePath;
    if (path.empty() || !Utf8ToWide(path, widePath)) {
        return false;
    }
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size;
    // Pipes and consoles are refused by type. A size of 4294967295 still fits size_, one more does
    // not.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
        size.QuadPart > 0xFFFFFFFFll) {
        CloseHandle(file);
        return false;
    }
    if (size.QuadPart == 0) {
        CloseHandle(file);
        data_ = kEmptyView;
        size_ = 0;
        mapped_ = true;
        return true;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
        CloseHandle(file);
        return false;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    // The view itself keeps the mapping alive, so both handles can go now, even if mapping the
    // view failed.
    CloseHandle(mapping);
    CloseHandle(file);
    if (view == nullptr) {
        return false;
    }
    data_ = static_cast<const uint8_t*>(view);
    size_ = static_cast<uint32_t>(size.QuadPart);
    mapped_ = true;
    return true;
}

void MappedFile::ReleaseResident() const {
    // Unlocking pages that are not locked takes them out of the working set.
    if (mapped_ && size_ > 0) {
        (void)VirtualUnlock(const_cast<uint8_t*>(data_), size_);
    }
}

void MappedFile::Unmap() {
    if (mapped_ && size_ > 0) {
        UnmapViewOfFile(data_);
    }
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

}  // namespace velpra
