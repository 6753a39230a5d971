#pragma once
// The live codec channels of one owner (a document), by channel id, and the
// entry points its channels use instead of the codec module's, if any.
#include <cstdint>

namespace velpra {

class CodecChannel;
struct CodecEntryPoints;

class CodecChannelTable {
public:
    static constexpr uint32_t kSize = 2;

    CodecChannelTable() = default;
    CodecChannelTable(const CodecChannelTable&) = delete;
    CodecChannelTable& operator=(const CodecChannelTable&) = delete;
    virtual ~CodecChannelTable();

    // The live channel with channel id (the most recently created one when
    // channels with the same id are nested), or nullptr.
    CodecChannel* Find(uint32_t channelId) const {
        return channelId < kSize ? live_[channelId] : nullptr;
    }

    // Entry points for the owner's channels in place of the codec module's
    // (tests); nullptr gives the module's back.
    void OverrideEntryPoints(const CodecEntryPoints* entryPoints) { override_ = entryPoints; }
    const CodecEntryPoints* EntryPointsOverride() const { return override_; }

private:
    friend class CodecChannel;
    CodecChannel* live_[kSize] = {};
    const CodecEntryPoints* override_ = nullptr;
};

}  // namespace velpra
