/*
 * Binds the flattening module at run time: Load starts from the unloaded state, opens the module
 * and takes its entry points by name, and Unload undoes all of it.
 */
#include "codec/FlattenLibrary.h"

namespace velpra {

FlattenLibrary::~FlattenLibrary() { Unload(); }

bool FlattenLibrary::Load(const std::string& directory) {
    Unload();
    if (!module_.Load(directory + FlattenModuleFileName())) {
        return false;
    }
    entry_.Open = reinterpret_cast<VelpraFlattenOpenFn>(module_.Symbol("VelpraFlattenOpen"));
    entry_.Render = reinterpret_cast<VelpraFlattenRenderFn>(module_.Symbol("VelpraFlattenRender"));
    entry_.Close = reinterpret_cast<VelpraFlattenCloseFn>(module_.Symbol("VelpraFlattenClose"));
    entry_.Bound = reinterpret_cast<VelpraFlattenBoundFn>(module_.Symbol("VelpraFlattenBound"));
    // Bound is not tested, so a successful Load can leave it null and callers must check it before
    // calling.
    if (entry_.Open == nullptr || entry_.Render == nullptr || entry_.Close == nullptr) {
        Unload();
        return false;
    }
    loaded_ = true;
    return true;
}

void FlattenLibrary::Unload() {
    entry_ = FlattenEntryPoints{};
    module_.Free();
    loaded_ = false;
}

}  // namespace velpra
