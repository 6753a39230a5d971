/*
 * Runs the codecs over byte vectors in memory and Ghostscript over temporary files, so that tests
 * can compare the two. Decoding pulls its input through a callback that hands out a limited number
 * of bytes per call, which forces the decoder to stop and resume at arbitrary places. Encoding
 * pushes pieces in and collects the bytes and the size of each write. The Ghostscript helpers wrap
 * a short PostScript program around one shared runner, and the generators give repeatable data
 * from a seed.
 */
#include "CodecHarness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

// The tests drive the codecs through the entry points the module exports
// (ducto_core is linked in; the module itself is not loaded).

namespace ductotest {
namespace {

struct Source {
    const Bytes* data;
    size_t position = 0;
    size_t allowance = 0; // bytes this call may still deliver
};

// Returns 1 only for a full read. A short one returns 0 but still reports its bytes: a request for
// 10 with an allowance of 3 delivers 3.
int32_t readFromSource(void* context, uint8_t* buffer, uint32_t count, uint32_t* delivered) {
    auto* source = static_cast<Source*>(context);
    const size_t left = source->data->size() - source->position;
    const size_t n = std::min({static_cast<size_t>(count), left, source->allowance});
    std::copy_n(source->data->data() + source->position, n, buffer);
    source->position += n;
    source->allowance -= n;
    *delivered = static_cast<uint32_t>(n);
    return n == count ? 1 : 0;
}

struct Sink {
    Bytes bytes;
    std::vector<size_t> sizes;
};

int32_t writeToSink(void* context, const uint8_t* bytes, uint32_t count, uint32_t* written) {
    auto* sink = static_cast<Sink*>(context);
    // An empty write is answered with 0 and leaves no entry among the sizes.
    if (count == 0) {
        return 0;
    }
    sink->bytes.insert(sink->bytes.end(), bytes, bytes + count);
    sink->sizes.push_back(count);
    *written = count;
    return 1;
}

// The process id keeps parallel test runs apart, the counter the calls within one run.
std::string tempDirectory() {
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("ducto-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Gives nothing when gs exits with an error, and an empty vector when it succeeds without writing
// any bytes.
std::optional<Bytes> runGhostscript(const Bytes& input, const std::string& program) {
    const std::string dir = tempDirectory();
    const std::string inPath = dir + "/in.bin";
    const std::string outPath = dir + "/out.bin";
    const std::string psPath = dir + "/job.ps";
    {
        // Both streams close at the end of this block, which flushes the files before gs opens
        // them.
        std::ofstream in(inPath, std::ios::binary);
        in.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        std::ofstream ps(psPath);
        ps << "/infile (" << inPath << ") (r) file def\n"
           << "/outfile (" << outPath << ") (w) file def\n"
           << "/buf 65536 string def\n"
           << program << "\n";
    }
    // Recent Ghostscript versions refuse to open files by path unless NOSAFER is given.
    const std::string command = "gs -q -dNOSAFER -dBATCH -dNODISPLAY -dNOPAUSE " + psPath + " > " + dir +
                                "/log.txt 2>&1";
    const int status = std::system(command.c_str());
    std::optional<Bytes> result;
    if (status == 0) {
        std::ifstream out(outPath, std::ios::binary);
        result = Bytes(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(dir);
    return result;
}

} // namespace

DecodeResult decode(uint8_t codecType, const void* parameters, const Bytes& input, const Split& split) {
    DecodeResult result;
    Source source{&input};
    void* handle = CreateDecoder(codecType, parameters, &source, readFromSource);
    if (handle == nullptr) {
        result.status = -1;
        return result;
    }
    result.created = true;
    std::mt19937 random(split.seed);
    Bytes buffer(std::max<size_t>(split.maxOutput, 1));
    size_t idleCalls = 0;
    while (true) {
        const size_t left = input.size() - source.position;
        // Renewed before each call and never 0 while input remains, so the decoder can always
        // advance. With maxPiece 3 a call gets 1 to 3 bytes, or fewer at the end.
        source.allowance = split.maxPiece == SIZE_MAX
                               ? left
                               : std::min(left, 1 + random() % std::max<size_t>(split.maxPiece, 1));
        // Holds the buffer's capacity going in and the number of bytes produced coming out.
        auto size = static_cast<uint32_t>(1 + random() % buffer.size());
        const size_t before = source.position;
        result.status = DecodeData(handle, buffer.data(), &size);
        if (result.status != -1) {
            result.output.insert(result.output.end(), buffer.data(), buffer.data() + size);
        }
        if (result.status == 0 || result.status == -1) {
            break;
        }
        // Only calls that neither take input nor give output count, and any progress starts the
        // count again. The fourth in a row ends the run as stalled, so a stuck decoder cannot hang
        // the test.
        idleCalls = (size == 0 && source.position == before) ? idleCalls + 1 : 0;
        if (idleCalls > 3) {
            result.stalled = true;
            break;
        }
    }
    result.consumed = source.position;
    DestroyDecoder(handle);
    return result;
}

EncodeResult encode(uint8_t codecType, const Bytes& input, size_t pieceSize) {
    EncodeResult result;
    Sink sink;
    void* handle = CreateEncoder(codecType, nullptr, &sink, writeToSink);
    if (handle == nullptr) {
        result.status = -1;
        return result;
    }
    // Ten bytes in pieces of four go in as 4, 4 and 2. Empty input skips the loop but still gets
    // its end of data. pieceSize must be above 0 or the loop would not advance.
    for (size_t at = 0; at < input.size() && result.status == 0; at += pieceSize) {
        const size_t n = std::min(pieceSize, input.size() - at);
        result.status = EncodeData(handle, input.data() + at, static_cast<uint32_t>(n));
    }
    if (result.status == 0) {
        result.status = Encode_EOD(handle);
    }
    DestroyEncoder(handle);
    // Taken after the encoder is destroyed, because it holds the address of the sink until then.
    result.output = std::move(sink.bytes);
    result.writeSizes = std::move(sink.sizes);
    return result;
}

bool haveGhostscript() {
    static const bool present = std::system("gs --version > /dev/null 2>&1") == 0;
    return present;
}

std::optional<Bytes> ghostscriptEncode(const Bytes& input, const std::string& filterExpression) {
    // The last, short string is written before the loop tests readstring's flag. Closing enc first
    // lets the filter write its end of data while outfile is still open.
    return runGhostscript(input, "/enc outfile " + filterExpression + " def\n"
                                 "{ infile buf readstring exch enc exch writestring not {exit} if } loop\n"
                                 "enc closefile outfile closefile\n");
}

std::optional<Bytes> ghostscriptDecode(const Bytes& input, const std::string& filterExpression) {
    return runGhostscript(input, "/dec infile " + filterExpression + " def\n"
                                 "{ dec buf readstring exch outfile exch writestring not {exit} if } loop\n"
                                 "outfile closefile\n");
}

std::optional<Bytes> ghostscriptProgram(const Bytes& input, const std::string& program) {
    return runGhostscript(input, program);
}

Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

Bytes patternedBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes;
    bytes.reserve(n);
    while (bytes.size() < n) {
        const size_t run = 1 + random() % 300;
        switch (random() % 4) {
        case 0: // a run of one value
            bytes.insert(bytes.end(), run, static_cast<uint8_t>(random()));
            break;
        case 1: // noise
            for (size_t i = 0; i < run; ++i) {
                bytes.push_back(static_cast<uint8_t>(random()));
            }
            break;
        default: // a repeat of earlier data
            // While nothing has been written there is nothing to repeat, and the loop draws again.
            if (!bytes.empty()) {
                const size_t from = random() % bytes.size();
                for (size_t i = 0; i < run; ++i) {
                    // The vector grows with each byte, so a long run reads on into its own copy:
                    // from index 1 of "abc" it appends b, c, b, c.
                    bytes.push_back(bytes[from + i % (bytes.size() - from)]);
                }
            }
            break;
        }
    }
    // The last piece may go past n by up to 299 bytes.
    bytes.resize(n);
    return bytes;
}

} // namespace ductotest
