#include "platform/DynamicLibrary.h"

#include <windows.h>

namespace velpra {

DynamicLibrary::~DynamicLibrary() { Free(); }

bool DynamicLibrary::Load(const std::string& path) {
    Free();
    handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
    return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name))
                   : nullptr;
}

void DynamicLibrary::Free() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

const char* CodecModuleFileName() { return "Ducto.dll"; }
const char* FlattenModuleFileName() { return "VelpraFlatten.dll"; }

}  // namespace velpra
