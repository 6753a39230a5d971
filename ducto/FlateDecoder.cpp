#include "ducto/Decoders.h"

#include <zlib.h>

#include <cstring>

namespace velpra::ducto {
namespace {

// zlib inflate, fed so that little or nothing past the end of the stream is
// taken from the caller: inside the last deflate block, at block boundaries
// and in the header and trailer input goes in one byte at a time; only
// inside earlier blocks larger pieces are read (Z_BLOCK stops inflate at the
// end of each block, so at most one piece can reach past the end).
class FlateDecoder final : public Decoder {
public:
    using Decoder::Decoder;

    ~FlateDecoder() override {
        if (initialized_) {
            inflateEnd(&stream_);
        }
    }

private:
    static constexpr size_t kPiece = 256;

    Progress produce(uint8_t* output, size_t capacity, size_t& produced) override {
        if (!initialized_) {
            const Progress start = startStream();
            if (start != Progress::OutputFull) {
                return start;
            }
        }
        while (produced < capacity) {
            bool inputOver = false;
            if (stream_.avail_in == 0) {
                const size_t got = input_.read(buffer_, nextReadSize());
                if (got == 0 && !input_.ended()) {
                    return Progress::Starved;
                }
                // Truncated data, common in real files: what was inflated
                // so far is the result, once inflate has worked through what
                // it still holds of the input it took (the rest of a copy
                // that did not fit the last output space, a block's end).
                inputOver = got == 0;
                stream_.next_in = buffer_;
                stream_.avail_in = static_cast<uInt>(got);
            }
            const size_t room = capacity - produced;
            stream_.next_out = output + produced;
            stream_.avail_out = static_cast<uInt>(room > 0x40000000u ? 0x40000000u : room);
            const uInt before = stream_.avail_out;
            const int result = inflate(&stream_, Z_BLOCK);
            produced += before - stream_.avail_out;
            // Without input, Z_BUF_ERROR means inflate can do nothing more;
            // Z_OK may still have moved it on (past the end of a block).
            if (result == Z_STREAM_END || (inputOver && result == Z_BUF_ERROR)) {
                return Progress::Finished;
            }
            if (result == Z_DATA_ERROR && stream_.msg != nullptr &&
                std::strcmp(stream_.msg, "incorrect data check") == 0) {
                // Every byte is out; only the checksum is wrong.
                return Progress::Finished;
            }
            if (result != Z_OK && result != Z_BUF_ERROR) {
                return Progress::Failed;
            }
        }
        return Progress::OutputFull;
    }

    size_t nextReadSize() const {
        const bool lastBlock = (stream_.data_type & 64) != 0;
        const bool atBoundary = (stream_.data_type & 128) != 0;
        return (lastBlock || atBoundary) ? 1 : kPiece;
    }

    // Looks at the first two bytes: a valid zlib header selects zlib
    // framing, anything else is taken as a raw deflate stream, which some
    // writers produce.
    Progress startStream() {
        while (headerLength_ < 2) {
            if (!input_.readByte(&buffer_[headerLength_])) {
                return input_.ended() ? Progress::Finished : Progress::Starved;
            }
            ++headerLength_;
        }
        const unsigned header = (static_cast<unsigned>(buffer_[0]) << 8) | buffer_[1];
        const bool zlibFraming = (buffer_[0] & 0x0F) == 8 && (buffer_[0] >> 4) <= 7 && header % 31 == 0;
        std::memset(&stream_, 0, sizeof stream_);
        if (inflateInit2(&stream_, zlibFraming ? 15 : -15) != Z_OK) {
            return Progress::Failed;
        }
        initialized_ = true;
        stream_.next_in = buffer_;
        stream_.avail_in = 2;
        // Until the first block header is read, data_type says nothing.
        stream_.data_type = 128;
        return Progress::OutputFull;
    }

    z_stream stream_{};
    bool initialized_ = false;
    size_t headerLength_ = 0;
    uint8_t buffer_[kPiece] = {};
};

} // namespace

std::unique_ptr<Decoder> makeFlateDecoder(void* context, DuctoRead read) {
    return std::make_unique<FlateDecoder>(context, read);
}

} // namespace velpra::ducto
