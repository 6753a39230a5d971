#pragma once
// Resources compiled into the library: the prolog procedure sets, looked up by
// type and id as the module's own resources.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velpra {

struct EmbeddedResource {
    uint32_t id;
    const unsigned char* bytes;
    size_t size;
};

extern const EmbeddedResource kPrologResources[];
extern const unsigned kPrologResourceCount;

// Bytes of the resource of type ("PSPROLOG") and id; empty when absent.
std::span<const uint8_t> FindModuleResource(std::string_view type, uint32_t id);
// Whether the module carries the prolog at all.
bool HasPrologResources();

}  // namespace velpra
