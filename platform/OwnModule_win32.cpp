#include "platform/OwnModule_win32.h"

namespace velpra {

HMODULE OwnModule() {
    HMODULE module = nullptr;
    // Any address inside this module names it; the reference count is left alone.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnModule), &module)) {
        return nullptr;
    }
    return module;
}

}  // namespace velpra
