#include "ducto/Encoder.h"

#include <array>

namespace velpra::ducto {
namespace {

constexpr int kClearCode = 256;
constexpr int kEodCode = 257;
constexpr int kFirstFreeCode = 258;
// The table is cleared when it would reach this code, so the decoder never
// sees a 13-bit width.
constexpr int kLastCode = 4095;
constexpr size_t kHashSize = 8192; // a power of two above 4096

// Width of the next code for EarlyChange 1 when `next` codes are defined.
int widthFor(int next) { return next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9; }

// LZW as PostScript's LZWDecode reads it by default (EarlyChange 1). Each
// run starts with a clear code and ends with EOD; whole bytes are written
// at the end of every call, so only the pending string and under eight bits
// stay behind.
class LzwEncoder final : public Encoder {
public:
    LzwEncoder(void* context, DuctoWrite write) : Encoder(context, write) { resetTable(); }

private:
    void consume(const uint8_t* bytes, size_t length) override {
        if (!runStarted_) {
            emit(kClearCode);
            runStarted_ = true;
        }
        for (size_t i = 0; i < length; ++i) {
            const int c = bytes[i];
            if (prefix_ < 0) {
                prefix_ = c;
                continue;
            }
            const uint32_t key = (static_cast<uint32_t>(prefix_) << 8) | static_cast<uint32_t>(c);
            size_t slot = hash(key);
            while (keys_[slot] != kEmpty && keys_[slot] != key) {
                slot = (slot + 1) & (kHashSize - 1);
            }
            if (keys_[slot] == key) {
                prefix_ = codes_[slot];
                continue;
            }
            emit(prefix_);
            keys_[slot] = key;
            codes_[slot] = static_cast<int16_t>(nextCode_++);
            width_ = widthFor(nextCode_);
            if (nextCode_ >= kLastCode) {
                emit(kClearCode);
                resetTable();
            }
            prefix_ = c;
        }
    }

    void finish() override {
        if (!runStarted_) {
            emit(kClearCode);
        }
        if (prefix_ >= 0) {
            emit(prefix_);
            // The decoder defines one more string on reading that code,
            // which may widen the EOD code.
            width_ = widthFor(nextCode_ + 1);
        }
        emit(kEodCode);
        if (bitCount_ > 0) {
            put(static_cast<uint8_t>(bits_ << (8 - bitCount_)));
        }
        bits_ = 0;
        bitCount_ = 0;
        runStarted_ = false;
        resetTable();
    }

    void emit(int code) {
        bits_ = (bits_ << width_) | static_cast<uint32_t>(code);
        bitCount_ += width_;
        while (bitCount_ >= 8) {
            bitCount_ -= 8;
            put(static_cast<uint8_t>(bits_ >> bitCount_));
        }
        bits_ &= (1u << bitCount_) - 1;
    }

    static size_t hash(uint32_t key) { return (key * 2654435761u >> 19) & (kHashSize - 1); }

    void resetTable() {
        keys_.fill(kEmpty);
        nextCode_ = kFirstFreeCode;
        width_ = 9;
        prefix_ = -1;
    }

    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    std::array<uint32_t, kHashSize> keys_{};
    std::array<int16_t, kHashSize> codes_{};
    int nextCode_ = kFirstFreeCode;
    int width_ = 9;
    int prefix_ = -1;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
    bool runStarted_ = false;
};

} // namespace

std::unique_ptr<Encoder> makeLzwEncoder(void* context, DuctoWrite write) {
    return std::make_unique<LzwEncoder>(context, write);
}

} // namespace velpra::ducto
