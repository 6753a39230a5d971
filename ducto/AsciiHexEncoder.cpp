#include "ducto/Encoder.h"

namespace velpra::ducto {
namespace {

constexpr int kLineLength = 64;

// Two digits per byte; nothing is held back, so callers may write text of
// their own right after the digits.
class AsciiHexEncoder final : public Encoder {
public:
    using Encoder::Encoder;

private:
    void consume(const uint8_t* bytes, size_t length) override {
        static const char kDigits[] = "0123456789abcdef";
        for (size_t i = 0; i < length; ++i) {
            // The break comes before the next digits, never after the last
            // ones, so no line ends in a stray newline.
            if (column_ >= kLineLength) {
                put('\n');
                column_ = 0;
            }
            put(static_cast<uint8_t>(kDigits[bytes[i] >> 4]));
            put(static_cast<uint8_t>(kDigits[bytes[i] & 15]));
            column_ += 2;
        }
    }

    void finish() override {
        put('>');
        column_ = 0;
    }

    int column_ = 0;
};

} // namespace

std::unique_ptr<Encoder> makeAsciiHexEncoder(void* context, DuctoWrite write) {
    return std::make_unique<AsciiHexEncoder>(context, write);
}

} // namespace velpra::ducto
