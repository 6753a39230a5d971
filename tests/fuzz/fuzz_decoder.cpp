// Fuzz target for one decoder of the codec module (FUZZ_DECODER picks the
// algorithm). The first bytes choose the decoder's parameters and how the
// input and the output space are cut into pieces; the rest is the encoded
// data. The data is decoded twice, once whole into a large buffer and once
// in pieces into a small one, and the decoder's promises are checked: the
// same bytes and the same end for any split, no byte read past the end of
// the data (Flate: see below), no output beyond the space given, no call that returns "again"
// without progress, and an end or error that stays.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzFail.h"
#include "ducto/ducto.h"

#ifndef FUZZ_DECODER
#error "FUZZ_DECODER must name the algorithm"
#endif

namespace {

using velpra::fuzz::Fail;

constexpr size_t kOutputCap = size_t{1} << 20;

struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    size_t piece = 0;      // bytes handed out per DecodeData call (0: all)
    size_t givenInCall = 0;
};

int32_t ReadInput(void* context, uint8_t* buffer, uint32_t count, uint32_t* delivered) {
    auto* in = static_cast<Input*>(context);
    size_t n = std::min<size_t>(count, in->size - in->position);
    if (in->piece != 0) n = std::min(n, in->piece - std::min(in->piece, in->givenInCall));
    if (n > 0) std::memcpy(buffer, in->data + in->position, n);
    in->position += n;
    in->givenInCall += n;
    *delivered = static_cast<uint32_t>(n);
    return n == count ? 1 : 0;
}

struct Decoded {
    std::vector<uint8_t> bytes;
    int32_t status = 1;
    size_t consumed = 0;
    bool capped = false;
};

Decoded Decode(const void* parameters, const uint8_t* data, size_t size, size_t piece, uint32_t space) {
    Decoded result;
    Input in{data, size, 0, piece, 0};
    void* decoder = CreateDecoder(DUCTO_DECODER_TYPE(FUZZ_DECODER), parameters, &in, ReadInput);
    if (decoder == nullptr) {
        result.status = -2;
        return result;
    }
    std::vector<uint8_t> buffer(space);
    uint32_t idle = 0;
    for (;;) {
        in.givenInCall = 0;
        const size_t before = in.position;
        uint32_t produced = space;
        const int32_t status = DecodeData(decoder, buffer.data(), &produced);
        if (produced > space) Fail("decoder wrote more than the space given");
        if (status == -1 && produced != 0) Fail("decoder reported an error with bytes");
        if (status != -1) result.bytes.insert(result.bytes.end(), buffer.data(), buffer.data() + produced);
        if (status == 1) {
            // "Again" with nothing taken and nothing given, over and over, is a hang.
            idle = produced == 0 && in.position == before ? idle + 1 : 0;
            if (idle > 64) Fail("decoder returns again without progress");
            if (result.bytes.size() > kOutputCap) {
                result.capped = true;
                break;
            }
            continue;
        }
        result.status = status;
        uint32_t again = space;
        const int32_t next = DecodeData(decoder, buffer.data(), &again);
        if (next != status || again != 0) Fail("decoder did not stay at its end or error");
        break;
    }
    result.consumed = in.position;
    DestroyDecoder(decoder);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    const uint8_t shape = data[0];
    const size_t piece = 1 + data[1] % 97;
    const uint32_t space = 1 + (shape % 16) * 37;
    data += 2;
    size -= 2;

    DuctoCcittParameters ccitt{};
    DuctoDctParameters dct{};
    const void* parameters = nullptr;
#if FUZZ_DECODER == 1
    if (size < 6) return 0;
    ccitt.k = static_cast<int8_t>(data[0]) % 4;
    ccitt.endOfLine = data[1] & 1;
    ccitt.encodedByteAlign = (data[1] >> 1) & 1;
    ccitt.endOfBlock = (data[1] >> 2) & 1;
    ccitt.blackIs1 = (data[1] >> 3) & 1;
    ccitt.columns = 1 + ((data[2] << 8) | data[3]) % 4096;
    ccitt.rows = data[4];
    parameters = (shape & 0x80) ? nullptr : &ccitt;
    data += 5;
    size -= 5;
#elif FUZZ_DECODER == 0
    dct.colorTransform = shape % 3;
    parameters = &dct;
#elif FUZZ_DECODER == 7
    // The first byte cuts the rest into JBIG2Globals and the page's data.
    struct {
        DuctoJbig2Parameters header;
        uint8_t globals[256];
    } jbig2{};
    if (size < 1) return 0;
    const size_t globals = std::min<size_t>(data[0], size - 1);
    jbig2.header.globalsLength = static_cast<int32_t>(globals);
    std::memcpy(jbig2.globals, data + 1, globals);
    parameters = (shape & 0x80) ? nullptr : &jbig2;
    data += 1 + globals;
    size -= 1 + globals;
#elif FUZZ_DECODER == 8
    // A small budget keeps each run fast and reaches the reduced levels.
    DuctoJpxParameters jpx{(shape >> 4) % 5, shape % 3, 1 << 18, (shape & 0x80) ? 8 : 0};
    parameters = &jpx;
#endif
    (void)ccitt;
    (void)dct;

    const Decoded whole = Decode(parameters, data, size, 0, 65536);
    const Decoded pieces = Decode(parameters, data, size, piece, space);
    if (whole.capped || pieces.capped) return 0;
    if (whole.status != pieces.status) {
        Fail(("decoder ended differently for another split: " + std::to_string(whole.status) + " and " +
              std::to_string(pieces.status)).c_str());
    }
    if (whole.status == 0 && whole.bytes != pieces.bytes) Fail("decoder gave other bytes for another split");
    // Flate reads larger pieces inside a block that is not the last one, and
    // the stream may end inside such a piece: its end is exact only to that.
    constexpr bool kExactEnd = FUZZ_DECODER != 2;
    if (kExactEnd && whole.status == 0 && whole.consumed != pieces.consumed) {
        Fail(("decoder read a different amount for another split: " + std::to_string(whole.consumed) + " and " +
              std::to_string(pieces.consumed)).c_str());
    }
    return 0;
}
