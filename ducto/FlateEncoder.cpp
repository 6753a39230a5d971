#include "ducto/Encoder.h"

#include <zlib.h>

#include <cstring>

namespace velpra::ducto {
namespace {

// zlib data as PostScript's FlateDecode reads it. Each run is one zlib
// stream ending at Encode_EOD; output is pushed as deflate produces it, so
// only what deflate holds back for its window stays behind between calls.
class FlateEncoder final : public Encoder {
public:
    FlateEncoder(void* context, DuctoWrite write) : Encoder(context, write) {}
    ~FlateEncoder() override {
        if (started_) {
            deflateEnd(&stream_);
        }
    }

    bool start() {
        std::memset(&stream_, 0, sizeof stream_);
        started_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK;
        return started_;
    }

private:
    void consume(const uint8_t* bytes, size_t length) override {
        if (!started_ && !start()) {
            return;
        }
        while (length > 0) {
            // deflate takes at most 4 GiB at a time.
            const uInt piece = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
            stream_.next_in = const_cast<Bytef*>(bytes);
            stream_.avail_in = piece;
            pump(Z_NO_FLUSH);
            bytes += piece;
            length -= piece;
        }
    }

    void finish() override {
        if (!started_ && !start()) {
            return;
        }
        stream_.next_in = nullptr;
        stream_.avail_in = 0;
        pump(Z_FINISH);
        deflateEnd(&stream_);
        started_ = false;
    }

    void pump(int flush) {
        uint8_t out[16384];
        for (;;) {
            stream_.next_out = out;
            stream_.avail_out = sizeof out;
            const int status = deflate(&stream_, flush);
            const size_t produced = sizeof out - stream_.avail_out;
            for (size_t i = 0; i < produced; ++i) {
                put(out[i]);
            }
            if (status == Z_STREAM_END || status == Z_STREAM_ERROR) {
                return;
            }
            if (flush == Z_NO_FLUSH && stream_.avail_in == 0 && stream_.avail_out != 0) {
                return;
            }
        }
    }

    z_stream stream_{};
    bool started_ = false;
};

} // namespace

std::unique_ptr<Encoder> makeFlateEncoder(void* context, DuctoWrite write) {
    return std::make_unique<FlateEncoder>(context, write);
}

} // namespace velpra::ducto
