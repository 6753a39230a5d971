#pragma once
// Every resource of the file, with how many pages use it and whether its
// definition is in effect.
#include <cstdint>

namespace velpra {

class ResourceRegistry {
public:
    ResourceRegistry() = default;
    virtual ~ResourceRegistry() = default;
    // Writes the definitions of the document-level resources.
    virtual int32_t WriteDocumentResources() { return 0; }
    virtual void ReleaseResources() {}
};

}  // namespace velpra
