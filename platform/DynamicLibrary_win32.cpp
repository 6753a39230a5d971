#include "platform/DynamicLibrary.h"

#include <windows.h>

#include "platform/WideText_win32.h"

namespace velpra {

DynamicLibrary::~DynamicLibrary() { Free(); }

bool DynamicLibrary::Load(const std::string& path) {
    Free();
    std::wstring widePath;
    if (path.empty() || !Utf8ToWide(path, widePath)) {
        return false;
    }
    // A module that cannot be found or loaded is reported by the caller, not
    // by a message box of the system.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    handle_ = reinterpret_cast<void*>(LoadLibraryW(widePath.c_str()));
    SetErrorMode(previous);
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
