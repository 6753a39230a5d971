#pragma once
// Loading a shared library by path and looking up its entry points.
#include <string>

namespace velpra {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    virtual ~DynamicLibrary();

    bool Load(const std::string& path);
    void* Symbol(const char* name) const;
    void Free();
    bool IsLoaded() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

// The platform's file name of the codec module.
const char* CodecModuleFileName();
// The platform's file name of the optional flattening module.
const char* FlattenModuleFileName();

}  // namespace velpra
