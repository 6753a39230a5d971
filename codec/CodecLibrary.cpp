/*
 * Binds the codec module at run time: Load opens it from a directory and fills the entry table by
 * symbol name, all or nothing. Unload, run by the destructor and at the start of each Load, goes
 * back to the empty state, so a failed reload does not keep the previous module.
 */
#include "codec/CodecLibrary.h"

#include "base/ErrorInfo.h"

namespace velpra {

namespace {

template <typename Fn>
bool Take(const DynamicLibrary& module, const char* name, Fn& slot) {
    void* address = module.Symbol(name);
    slot = reinterpret_cast<Fn>(address);
    return address != nullptr;
}

}  // namespace

CodecLibrary::~CodecLibrary() { Unload(); }

Status CodecLibrary::Load(const std::string& directory, ErrorInfo& errors) {
    Unload();
    if (!module_.Load(directory + CodecModuleFileName())) {
        errors.Record(kErrLoadLibrary);
        return kErrLoadLibrary;
    }
    bool all = true;
    all &= Take(module_, "CreateDecoder", entry_.CreateDecoder);
    all &= Take(module_, "DecodeData", entry_.DecodeData);
    all &= Take(module_, "DestroyDecoder", entry_.DestroyDecoder);
    all &= Take(module_, "CreateEncoder", entry_.CreateEncoder);
    all &= Take(module_, "EncodeData", entry_.EncodeData);
    all &= Take(module_, "Encode_EOD", entry_.Encode_EOD);
    all &= Take(module_, "DestroyEncoder", entry_.DestroyEncoder);
    all &= Take(module_, "Flush", entry_.Flush);
    // One missing symbol rejects the whole module. Slots already filled are cleared too, since
    // their addresses mean nothing once it is freed.
    if (!all) {
        entry_ = CodecEntryPoints{};
        module_.Free();
        errors.Record(kErrCodecEntryPoint);
        return kErrCodecEntryPoint;
    }
    loaded_ = true;
    return 0;
}

void CodecLibrary::Unload() {
    entry_ = CodecEntryPoints{};
    module_.Free();
    loaded_ = false;
}

}  // namespace velpra
