#pragma once
// A Session: everything that lives from VELJOB_Begin to VELJOB_End (or for
// the life of a Converter), with at most one open file.
#include <cstdint>
#include <memory>

#include "base/ErrorInfo.h"
#include "codec/CodecLibrary.h"
#include "codec/FlattenLibrary.h"
#include "pdf/NameTable.h"
#include "pdf/Document.h"
#include "pdf/ObjectPool.h"

namespace velpra {

class FileJob;

class Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    virtual ~Session();

    ErrorInfo errorInfo;
    ObjectPool objectPool;
    NameTable nameTable;
    CodecLibrary codecLibrary;
    FlattenLibrary flattenLibrary;
    std::unique_ptr<FileJob> fileJob;
    uint32_t functionSerial = 0x8FFFF;
    // A call is running on the session (see SessionCall).
    bool busy = false;

    SessionServices Services() {
        return SessionServices{&errorInfo, &nameTable, &objectPool, &codecLibrary, &functionSerial,
                               flattenLibrary.IsLoaded() ? &flattenLibrary : nullptr};
    }
};

}  // namespace velpra
