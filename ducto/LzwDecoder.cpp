#include "ducto/Decoders.h"

#include <algorithm>
#include <array>

namespace velpra::ducto {
namespace {

constexpr int kClearCode = 256;
constexpr int kEodCode = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kTableSize = 4096;

// LZW with EarlyChange 1 (code width grows one code early), the variant
// PDF and PostScript use by default. Input is read a byte at a time so that
// nothing past the byte holding the EOD code is taken.
class LzwDecoder final : public Decoder {
public:
    LzwDecoder(void* context, DuctoRead read) : Decoder(context, read) {
        for (int i = 0; i < 256; ++i) {
            prefix_[i] = -1;
            suffix_[i] = static_cast<uint8_t>(i);
            first_[i] = static_cast<uint8_t>(i);
            length_[i] = 1;
        }
        resetTable();
    }

private:
    Progress produce(uint8_t* output, size_t capacity, size_t& produced) override {
        while (true) {
            const size_t n = std::min(pendingLength_ - pendingOffset_, capacity - produced);
            std::copy_n(string_.data() + pendingOffset_, n, output + produced);
            produced += n;
            pendingOffset_ += n;
            if (pendingOffset_ < pendingLength_ || produced == capacity) {
                return Progress::OutputFull;
            }
            while (bitCount_ < width_) {
                uint8_t byte = 0;
                if (!input_.readByte(&byte)) {
                    // Ending without EOD is tolerated: leftover bits are padding.
                    return input_.ended() ? Progress::Finished : Progress::Starved;
                }
                bits_ = (bits_ << 8) | byte;
                bitCount_ += 8;
            }
            bitCount_ -= width_;
            const int code = static_cast<int>((bits_ >> bitCount_) & ((1u << width_) - 1));
            bits_ &= (1u << bitCount_) - 1;
            if (code == kClearCode) {
                resetTable();
                continue;
            }
            if (code == kEodCode) {
                return Progress::Finished;
            }
            if (!expand(code)) {
                return Progress::Failed;
            }
        }
    }

    // Puts the string of `code` into string_ and extends the table.
    bool expand(int code) {
        if (previous_ < 0) {
            if (code > 255) {
                return false;
            }
            string_[0] = static_cast<uint8_t>(code);
            pendingLength_ = 1;
            pendingOffset_ = 0;
            previous_ = code;
            return true;
        }
        if (code > nextCode_ || (code == nextCode_ && nextCode_ >= kTableSize)) {
            return false;
        }
        if (nextCode_ < kTableSize) {
            // For code == nextCode_ (the string just being defined) its
            // first byte is the previous string's first byte.
            const uint8_t firstByte = code < nextCode_ ? first_[code] : first_[previous_];
            prefix_[nextCode_] = static_cast<int16_t>(previous_);
            suffix_[nextCode_] = firstByte;
            first_[nextCode_] = first_[previous_];
            length_[nextCode_] = static_cast<uint16_t>(length_[previous_] + 1);
            ++nextCode_;
            const int next = nextCode_ + 1; // EarlyChange 1
            width_ = next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
        }
        const size_t length = length_[code];
        int walk = code;
        for (size_t i = length; i > 0; --i) {
            string_[i - 1] = suffix_[walk];
            walk = prefix_[walk];
        }
        pendingLength_ = length;
        pendingOffset_ = 0;
        previous_ = code;
        return true;
    }

    void resetTable() {
        nextCode_ = kFirstFreeCode;
        width_ = 9;
        previous_ = -1;
    }

    std::array<int16_t, kTableSize> prefix_{};
    std::array<uint8_t, kTableSize> suffix_{};
    std::array<uint8_t, kTableSize> first_{};
    std::array<uint16_t, kTableSize> length_{};
    std::array<uint8_t, kTableSize> string_{};
    size_t pendingLength_ = 0;
    size_t pendingOffset_ = 0;
    int nextCode_ = kFirstFreeCode;
    int width_ = 9;
    int previous_ = -1;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
};

} // namespace

std::unique_ptr<Decoder> makeLzwDecoder(void* context, DuctoRead read) {
    return std::make_unique<LzwDecoder>(context, read);
}

} // namespace velpra::ducto
