/*
 * Searches the compiled-in prolog table by id. The returned span points into the table itself, so
 * nothing is copied.
 */
#include "platform/ModuleResources.h"

namespace velpra {

std::span<const uint8_t> FindModuleResource(std::string_view type, uint32_t id) {
    if (type != "PSPROLOG") {
        return {};
    }
    for (unsigned i = 0; i < kPrologResourceCount; ++i) {
        // An entry with null bytes counts as absent, here and in HasPrologResources.
        if (kPrologResources[i].bytes != nullptr && kPrologResources[i].id == id) {
            return {kPrologResources[i].bytes, kPrologResources[i].size};
        }
    }
    return {};
}

bool HasPrologResources() {
    for (unsigned i = 0; i < kPrologResourceCount; ++i) {
        if (kPrologResources[i].bytes != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace velpra
