// Flate (zlib) encoding, for image data the converter makes itself.
#include "ducto/Encoder.h"

#include <zlib.h>

#include <new>

namespace velpra::ducto {

namespace {

class FlateEncoder final : public Encoder {
public:
    FlateEncoder(void* context, DuctoWrite write) : Encoder(context, write) {
        // A fast level: the default one makes rendered pages a tenth smaller
        // at twice the time.
        ready_ = deflateInit(&stream_, 3) == Z_OK;
    }
    ~FlateEncoder() override {
        if (ready_) deflateEnd(&stream_);
    }
    bool ready() const { return ready_; }

protected:
    void consume(const uint8_t* bytes, size_t length) override {
        while (length > 0 && ready_) {
            const uInt n = static_cast<uInt>(length > (1u << 30) ? (1u << 30) : length);
            stream_.next_in = const_cast<Bytef*>(bytes);
            stream_.avail_in = n;
            run(Z_NO_FLUSH);
            bytes += n;
            length -= n;
        }
    }
    void finish() override {
        if (!ready_) return;
        stream_.next_in = nullptr;
        stream_.avail_in = 0;
        run(Z_FINISH);
    }

private:
    void run(int flush) {
        int result;
        do {
            stream_.next_out = out_;
            stream_.avail_out = sizeof out_;
            result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR) {
                ready_ = false;
                return;
            }
            for (size_t i = 0; i < sizeof out_ - stream_.avail_out; ++i) put(out_[i]);
        } while (stream_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }

    z_stream stream_{};
    bool ready_ = false;
    uint8_t out_[16384] = {};
};

}  // namespace

std::unique_ptr<Encoder> makeFlateEncoder(void* context, DuctoWrite write) {
    auto encoder = std::unique_ptr<FlateEncoder>(new (std::nothrow) FlateEncoder(context, write));
    if (!encoder || !encoder->ready()) return nullptr;
    return encoder;
}

}  // namespace velpra::ducto
