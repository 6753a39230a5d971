#include "ducto/Encoder.h"

namespace velpra::ducto {
namespace {

constexpr int kLineLength = 75;

// Base-85 groups of four bytes; only an incomplete group waits, until more
// bytes or the end of data come.
class Ascii85Encoder final : public Encoder {
public:
    using Encoder::Encoder;

private:
    void consume(const uint8_t* bytes, size_t length) override {
        for (size_t i = 0; i < length; ++i) {
            group_[groupLength_++] = bytes[i];
            if (groupLength_ == 4) {
                emitGroup(4);
            }
        }
    }

    void finish() override {
        if (groupLength_ > 0) {
            emitGroup(groupLength_);
        }
        put("~>");
        column_ = 0;
    }

    // A group of n bytes (1..4) gives n + 1 characters; "z" stands for a
    // whole group of zeros.
    void emitGroup(size_t n) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) {
            value = (value << 8) | (i < n ? group_[i] : 0u);
        }
        groupLength_ = 0;
        if (n == 4 && value == 0) {
            emitCharacter('z');
            return;
        }
        char digits[5];
        for (int i = 4; i >= 0; --i) {
            digits[i] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        for (size_t i = 0; i <= n; ++i) {
            emitCharacter(digits[i]);
        }
    }

    void emitCharacter(char c) {
        if (column_ >= kLineLength) {
            put('\n');
            column_ = 0;
            // A line must not start with '%': in the PostScript text it
            // would read as a (DSC) comment line. The decoder skips the blank.
            if (c == '%') {
                put(' ');
                ++column_;
            }
        }
        put(static_cast<uint8_t>(c));
        ++column_;
    }

    uint8_t group_[4] = {};
    size_t groupLength_ = 0;
    int column_ = 0;
};

} // namespace

std::unique_ptr<Encoder> makeAscii85Encoder(void* context, DuctoWrite write) {
    return std::make_unique<Ascii85Encoder>(context, write);
}

} // namespace velpra::ducto
