/*
 * Wraps one dlopen handle, where null means that nothing is loaded; Symbol then gives null as
 * well.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace velpra {

DynamicLibrary::~DynamicLibrary() { Free(); }

bool DynamicLibrary::Load(const std::string& path) {
    // The old module is closed first, so a failed Load leaves none loaded.
    Free();
    // RTLD_LOCAL keeps the module's symbols out of the host's namespace.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Free() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        // Makes a repeated Free, such as the destructor's, do nothing.
        handle_ = nullptr;
    }
}

const char* CodecModuleFileName() { return "libducto.so"; }
const char* FlattenModuleFileName() { return "libvelpra-flatten.so"; }

}  // namespace velpra
