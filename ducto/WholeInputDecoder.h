#pragma once
// Decoders of formats that need all their data before the first sample
// (JBIG2, JPEG 2000): the input is gathered up to a bound, decoded at once
// into a buffer, and handed out from there.
#include "ducto/Decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velpra::ducto {

class WholeInputDecoder : public Decoder {
public:
    WholeInputDecoder(void* context, DuctoRead read) : Decoder(context, read) {}

    // More encoded data than this is not read: the image decodes from what came.
    static constexpr size_t kMaxInput = size_t{256} << 20;

protected:
    // Decodes the whole input into out; false when nothing usable came of it
    // (what out holds then is still delivered before the error).
    virtual bool decodeAll(const std::vector<uint8_t>& input, std::vector<uint8_t>& out) = 0;

private:
    Progress produce(uint8_t* output, size_t capacity, size_t& produced) override;

    std::vector<uint8_t> input_bytes_;
    std::vector<uint8_t> decoded_;
    size_t handedOut_ = 0;
    bool decoded_once_ = false;
    bool failed_ = false;
};

} // namespace velpra::ducto
