/*
 * Stands in for the document's output while a definition is written. The constructor puts Collect
 * in the output's place, Collect gathers the bytes, and then either Release sends them on or the
 * destructor drops them.
 */
#include "resources/HeldDefinition.h"

#include <utility>

namespace velpra {

HeldDefinition::HeldDefinition(Document& doc) : doc_(doc), saved_(std::move(doc.output)) {
    doc.output = [this](const uint8_t* bytes, uint32_t length) { return Collect(bytes, length); };
}

HeldDefinition::~HeldDefinition() {
    if (!released_) doc_.output = std::move(saved_);
}

Status HeldDefinition::Collect(const uint8_t* bytes, uint32_t length) {
    if (streaming_) {
        return saved_ ? Status(saved_(bytes, length)) : Status(0);
    }
    held_.insert(held_.end(), bytes, bytes + length);
    if (held_.size() <= kHeldBytes) {
        return 0;
    }
    // From here on a failure can no longer withdraw the definition, since its beginning is out.
    streaming_ = true;
    std::vector<uint8_t> out;
    out.swap(held_);
    return saved_ ? Status(saved_(out.data(), static_cast<uint32_t>(out.size()))) : Status(0);
}

Status HeldDefinition::Release() {
    // The output comes back first; otherwise the held bytes would be written into Collect again.
    doc_.output = std::move(saved_);
    released_ = true;
    std::vector<uint8_t> out;
    out.swap(held_);
    if (out.empty() || !doc_.output) {
        return 0;
    }
    return doc_.output(out.data(), static_cast<uint32_t>(out.size()));
}

}  // namespace velpra
