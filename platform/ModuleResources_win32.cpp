// The prolog procedure sets are resources of type "PSPROLOG" of the module
// that holds this code: velpra.dll, or the program the converter is linked into.
#include "platform/ModuleResources.h"

#include <windows.h>

#include <string>

#include "platform/OwnModule_win32.h"

namespace velpra {

std::span<const uint8_t> FindModuleResource(std::string_view type, uint32_t id) {
    HMODULE module = OwnModule();
    if (module == nullptr || id > 0xFFFF) {
        return {};
    }
    const std::string typeName(type);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), typeName.c_str());
    if (found == nullptr) {
        return {};
    }
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) {
        return {};
    }
    return {static_cast<const uint8_t*>(bytes), size};
}

bool HasPrologResources() {
    HMODULE module = OwnModule();
    return module != nullptr && FindResourceA(module, MAKEINTRESOURCEA(7003), "PSPROLOG") != nullptr;
}

}  // namespace velpra
