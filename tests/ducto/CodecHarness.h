#pragma once

#include "ducto/ducto.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ductotest {

using Bytes = std::vector<uint8_t>;

// How a decoding run cuts its input and output: each DecodeData call gets at
// most maxPiece new input bytes (at least one while any remain) and an output
// buffer of 1..maxOutput bytes, both drawn at random from the seed.
struct Split {
    uint32_t seed = 1;
    size_t maxPiece = SIZE_MAX;
    size_t maxOutput = 65536;
};

struct DecodeResult {
    Bytes output;
    int32_t status = 1;   // the last status: 0 finished, -1 error
    size_t consumed = 0;  // input bytes taken through the read callback
    bool created = false; // CreateDecoder gave a handle
    bool stalled = false; // the decoder neither finished nor made progress
};

DecodeResult decode(uint8_t codecType, const void* parameters, const Bytes& input, const Split& split);

// Encodes with the given EncodeData piece sizes (cycled), then Encode_EOD.
// `written` gets every write as it happened.
struct EncodeResult {
    Bytes output;
    std::vector<size_t> writeSizes;
    int32_t status = 0;
};
EncodeResult encode(uint8_t codecType, const Bytes& input, size_t pieceSize);

// Ghostscript as the independent oracle.
bool haveGhostscript();
// Runs `input <filter setup> filter` over the bytes: `filterExpression` is
// PostScript that turns the file on the stack into a filtered file, e.g.
// "<< /K -1 >> /CCITTFaxEncode filter". For encoders the filter writes, for
// decoders it reads.
std::optional<Bytes> ghostscriptEncode(const Bytes& input, const std::string& filterExpression);
std::optional<Bytes> ghostscriptDecode(const Bytes& input, const std::string& filterExpression);
// Runs a program that finds /infile, /outfile and a 64K /buf defined.
std::optional<Bytes> ghostscriptProgram(const Bytes& input, const std::string& program);

Bytes randomBytes(size_t n, uint32_t seed);
// Bytes with runs and repeats, like image rows.
Bytes patternedBytes(size_t n, uint32_t seed);

} // namespace ductotest
