#pragma once
// The binding to the optional flattening module: loaded at run time from a
// directory, its three entry points taken by name. A converter without it
// paints transparency as opaque.
#include <string>

#include "flatten/velpra_flatten.h"
#include "platform/DynamicLibrary.h"

namespace velpra {

struct FlattenEntryPoints {
    VelpraFlattenOpenFn Open = nullptr;
    VelpraFlattenRenderFn Render = nullptr;
    VelpraFlattenCloseFn Close = nullptr;
    VelpraFlattenBoundFn Bound = nullptr;  // optional: null in older modules
};

class FlattenLibrary {
public:
    FlattenLibrary() = default;
    FlattenLibrary(const FlattenLibrary&) = delete;
    FlattenLibrary& operator=(const FlattenLibrary&) = delete;
    virtual ~FlattenLibrary();

    // Loads <directory text><module file name>; false when the module is not
    // there or lacks an entry point (nothing is recorded: it is optional).
    bool Load(const std::string& directory);
    void Unload();
    bool IsLoaded() const { return loaded_; }
    const FlattenEntryPoints& Entry() const { return entry_; }

private:
    DynamicLibrary module_;
    FlattenEntryPoints entry_;
    bool loaded_ = false;
};

}  // namespace velpra
