#pragma once
// How many components the current fill and stroke colours have, saved and
// restored with q and Q, so that sc, SC, scn and SCN know how many operands
// to take.
#include <cstdint>
#include <vector>

namespace velpra {

struct ColourState {
    uint32_t fillComponents = 1;
    uint32_t strokeComponents = 1;
};

class ColourStateStack {
public:
    ColourStateStack();

    // One entry: both colours DeviceGray (one component).
    void Reset();
    // q: the current state is saved.
    void Save();
    // Q: back to the saved state; the bottom entry is never removed.
    void Restore();
    ColourState& Current() { return entries_.back(); }
    const ColourState& Current() const { return entries_.back(); }
    uint32_t Depth() const { return static_cast<uint32_t>(entries_.size()); }

private:
    std::vector<ColourState> entries_;
};

}  // namespace velpra
