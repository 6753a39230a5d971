#pragma once
// The resources one content stream can name.
#include <cstdint>

namespace velpra {

class ResourceScope {
public:
    virtual ~ResourceScope() = default;
    // Writes the definitions the page needs inside its set-up.
    virtual int32_t DefineResources() { return 0; }
    // Instantiates each pattern of the scope in the current coordinate system.
    virtual int32_t InstantiatePatterns() { return 0; }
};

}  // namespace velpra
