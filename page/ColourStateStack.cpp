/*
 * Duplicates the top entry on q and drops it on Q, which undoes changes made between.
 */
#include "page/ColourStateStack.h"

namespace velpra {

ColourStateStack::ColourStateStack() { Reset(); }

void ColourStateStack::Reset() {
    entries_.clear();
    entries_.reserve(4);
    entries_.push_back(ColourState{});
}

void ColourStateStack::Save() { entries_.push_back(entries_.back()); }

void ColourStateStack::Restore() {
    // With one entry left, a surplus Q changes nothing, so back() stays valid.
    if (entries_.size() > 1) {
        entries_.pop_back();
    }
}

}  // namespace velpra
