#include "ducto/Decoders.h"

#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace velpra::ducto {
namespace {

// Bounds for hostile files: the data libjpeg may have to look back over,
// and the coefficient memory of progressive images.
constexpr size_t kMaxBufferedInput = 8u << 20;
constexpr size_t kFeedPiece = 16384;
constexpr long kMaxLibjpegMemory = 512L << 20;
constexpr unsigned long long kMaxBufferedSamples = 1ull << 28;

// Splits the input into JPEG marker segments and entropy-coded data so that
// it can be read exactly up to the EOI marker and no further: segments are
// read by their length, entropy-coded data a byte at a time.
class JpegFramer {
public:
    // Appends up to `limit` bytes of the JPEG to out; returns how many.
    size_t read(DecoderInput& input, std::vector<uint8_t>& out, size_t limit) {
        size_t total = 0;
        while (total < limit && state_ != State::Done) {
            if (state_ == State::Segment) {
                const size_t want = std::min(limit - total, segmentLeft_);
                const size_t start = out.size();
                out.resize(start + want);
                const size_t got = input.read(out.data() + start, want);
                out.resize(start + got);
                total += got;
                segmentLeft_ -= got;
                if (got < want) {
                    break;
                }
                if (segmentLeft_ == 0) {
                    state_ = segmentIsScan_ ? State::Scan : State::Prefix;
                }
                continue;
            }
            uint8_t c = 0;
            if (!input.readByte(&c)) {
                break;
            }
            out.push_back(c);
            ++total;
            step(c);
        }
        return total;
    }

    bool done() const { return state_ == State::Done; }

private:
    enum class State { Prefix, Code, Length1, Length2, Segment, Scan, ScanFF, Done };

    void step(uint8_t c) {
        switch (state_) {
        case State::Prefix:
            // Anything but 0xFF here is garbage libjpeg will skip itself.
            if (c == 0xFF) {
                state_ = State::Code;
            }
            break;
        case State::Code:
        case State::ScanFF:
            markerCode(c);
            break;
        case State::Length1:
            length_ = static_cast<size_t>(c) << 8;
            state_ = State::Length2;
            break;
        case State::Length2:
            length_ |= c;
            segmentLeft_ = length_ > 2 ? length_ - 2 : 0;
            state_ = segmentLeft_ > 0 ? State::Segment : (segmentIsScan_ ? State::Scan : State::Prefix);
            break;
        case State::Scan:
            if (c == 0xFF) {
                state_ = State::ScanFF;
            }
            break;
        case State::Segment:
        case State::Done:
            break;
        }
    }

    void markerCode(uint8_t c) {
        const bool inScan = state_ == State::ScanFF;
        if (c == 0xFF) {
            return; // fill byte, still before the code
        }
        if (inScan && (c == 0x00 || (c >= 0xD0 && c <= 0xD7))) {
            state_ = State::Scan; // stuffed byte or restart marker
            return;
        }
        if (c == 0xD9) {
            state_ = State::Done;
            return;
        }
        if (c == 0xD8 || c == 0x01 || (c >= 0xD0 && c <= 0xD7) || c == 0x00) {
            state_ = State::Prefix; // markers without a length
            return;
        }
        segmentIsScan_ = c == 0xDA;
        state_ = State::Length1;
    }

    State state_ = State::Prefix;
    size_t length_ = 0;
    size_t segmentLeft_ = 0;
    bool segmentIsScan_ = false;
};

struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr) {}

const JOCTET kFakeEoi[2] = {0xFF, 0xD9};

// DCT decoding with libjpeg(-turbo), driven in suspending mode: libjpeg
// stops when its input buffer runs dry, and decoding resumes once the next
// call brings more bytes. Samples come out as the JPEG holds them (Adobe
// CMYK stays inverted); the colour transform follows the file's markers
// unless the parameter block overrides it.
class DctDecoder final : public Decoder {
public:
    DctDecoder(int32_t transform, void* context, DuctoRead read) : Decoder(context, read), transform_(transform) {
        std::memset(&info_, 0, sizeof info_);
        info_.err = jpeg_std_error(&error_.manager);
        error_.manager.error_exit = onError;
        error_.manager.output_message = onMessage;
        source_.init_source = [](j_decompress_ptr) {};
        source_.fill_input_buffer = fillInput;
        source_.skip_input_data = skipInput;
        source_.resync_to_restart = jpeg_resync_to_restart;
        source_.term_source = [](j_decompress_ptr) {};
        source_.next_input_byte = nullptr;
        source_.bytes_in_buffer = 0;
    }

    ~DctDecoder() override {
        if (created_) {
            jpeg_destroy_decompress(&info_);
        }
    }

    bool create() {
        if (setjmp(error_.jump) != 0) {
            return false;
        }
        jpeg_create_decompress(&info_);
        created_ = true;
        info_.src = &source_;
        info_.client_data = this;
        info_.mem->max_memory_to_use = kMaxLibjpegMemory;
        return true;
    }

private:
    enum class Phase { Header, Start, Rows, Finish, Done };
    enum class StepResult { Progressed, Suspended, Failed };

    Progress produce(uint8_t* output, size_t capacity, size_t& produced) override {
        while (true) {
            const size_t n = std::min(rowLength_ - rowOffset_, capacity - produced);
            std::copy_n(row_.data() + rowOffset_, n, output + produced);
            produced += n;
            rowOffset_ += n;
            if (rowOffset_ < rowLength_) {
                return Progress::OutputFull;
            }
            if (phase_ == Phase::Done) {
                return drainToEnd();
            }
            if (produced == capacity) {
                return Progress::OutputFull;
            }
            const StepResult result = step();
            if (result == StepResult::Failed) {
                // Past the last row a broken tail loses nothing.
                if (phase_ != Phase::Finish) {
                    return Progress::Failed;
                }
                phase_ = Phase::Done;
                return drainToEnd();
            }
            if (result == StepResult::Suspended) {
                const Progress fed = feed();
                if (fed != Progress::OutputFull) {
                    return fed;
                }
            }
        }
    }

    // After the last row: the rest of the data up to its EOI marker is read
    // and dropped, so that where the data ends does not depend on how far
    // libjpeg had read when it stopped.
    Progress drainToEnd() {
        std::vector<uint8_t> dropped;
        while (!framer_.done()) {
            dropped.clear();
            if (framer_.read(input_, dropped, 4096) == 0) {
                return input_.ended() ? Progress::Finished : Progress::Starved;
            }
        }
        return Progress::Finished;
    }

    // One libjpeg call of the current phase. Nothing with a destructor may
    // live in this frame: errors leave it by longjmp.
    StepResult step() {
        if (setjmp(error_.jump) != 0) {
            return StepResult::Failed;
        }
        switch (phase_) {
        case Phase::Header: {
            const int status = jpeg_read_header(&info_, TRUE);
            if (status == JPEG_SUSPENDED) {
                return StepResult::Suspended;
            }
            if (status != JPEG_HEADER_OK || !configure()) {
                return StepResult::Failed;
            }
            phase_ = Phase::Start;
            return StepResult::Progressed;
        }
        case Phase::Start:
            if (!jpeg_start_decompress(&info_)) {
                return StepResult::Suspended;
            }
            rowBytes_ = static_cast<size_t>(info_.output_width) * static_cast<size_t>(info_.output_components);
            phase_ = Phase::Rows;
            return StepResult::Progressed;
        case Phase::Rows: {
            if (info_.output_scanline >= info_.output_height) {
                phase_ = Phase::Finish;
                return StepResult::Progressed;
            }
            if (row_.size() < rowBytes_) {
                return StepResult::Failed; // allocated in configure()
            }
            JSAMPROW rows[1] = {row_.data()};
            if (jpeg_read_scanlines(&info_, rows, 1) != 1) {
                return StepResult::Suspended;
            }
            rowLength_ = rowBytes_;
            rowOffset_ = 0;
            return StepResult::Progressed;
        }
        case Phase::Finish:
            if (!jpeg_finish_decompress(&info_)) {
                return StepResult::Suspended;
            }
            phase_ = Phase::Done;
            return StepResult::Progressed;
        case Phase::Done:
            break;
        }
        return StepResult::Progressed;
    }

    bool configure() {
        const int components = info_.num_components;
        if (components == 3) {
            if (transform_ == DUCTO_DCT_TRANSFORM_NONE) {
                info_.jpeg_color_space = JCS_RGB;
            } else if (transform_ == DUCTO_DCT_TRANSFORM_YCC) {
                info_.jpeg_color_space = JCS_YCbCr;
            }
            info_.out_color_space = JCS_RGB;
        } else if (components == 4) {
            if (transform_ == DUCTO_DCT_TRANSFORM_NONE) {
                info_.jpeg_color_space = JCS_CMYK;
            } else if (transform_ == DUCTO_DCT_TRANSFORM_YCC) {
                info_.jpeg_color_space = JCS_YCCK;
            }
            info_.out_color_space = JCS_CMYK;
        } else if (components == 1) {
            info_.out_color_space = JCS_GRAYSCALE;
        } else {
            info_.jpeg_color_space = JCS_UNKNOWN;
            info_.out_color_space = JCS_UNKNOWN;
        }
        const unsigned long long samples = static_cast<unsigned long long>(info_.image_width) *
                                           info_.image_height * static_cast<unsigned>(components);
        if ((info_.progressive_mode || jpeg_has_multiple_scans(&info_)) && samples > kMaxBufferedSamples) {
            return false;
        }
        // Width is bounded by libjpeg (65500), so one row is small.
        row_.resize(static_cast<size_t>(info_.image_width) * static_cast<size_t>(components));
        return true;
    }

    // Gives libjpeg more bytes after a suspension: the bytes it has not
    // consumed stay in front (it backs up to them), new ones follow.
    Progress feed() {
        if (inputEnded_) {
            return Progress::Failed; // libjpeg suspended despite the fake EOI
        }
        const size_t unread = source_.bytes_in_buffer;
        const size_t from = buffer_.size() - std::min(unread, buffer_.size());
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(from));
        size_t got = 0;
        if (!framer_.done()) {
            // Data that libjpeg asked to skip is read and dropped.
            while (skip_ > 0) {
                const size_t before = buffer_.size();
                const size_t n = framer_.read(input_, buffer_, std::min<size_t>(skip_, kFeedPiece));
                buffer_.resize(before);
                skip_ -= n;
                got += n;
                if (n == 0) {
                    break;
                }
            }
            if (skip_ == 0) {
                got += framer_.read(input_, buffer_, kFeedPiece);
            }
        }
        // The buffer may have moved: libjpeg resumes from its new start.
        source_.next_input_byte = buffer_.data();
        source_.bytes_in_buffer = buffer_.size();
        if (got == 0) {
            if (!framer_.done() && !input_.ended()) {
                return Progress::Starved;
            }
            if (input_.totalDelivered() == 0) {
                return Progress::Finished; // an empty stream decodes to nothing
            }
            // The JPEG is complete or cut short: a fake EOI lets libjpeg
            // finish with what it has.
            inputEnded_ = true;
        }
        if (buffer_.size() > kMaxBufferedInput) {
            return Progress::Failed;
        }
        return Progress::OutputFull;
    }

    static boolean fillInput(j_decompress_ptr info) {
        auto* self = static_cast<DctDecoder*>(info->client_data);
        if (!self->inputEnded_) {
            return FALSE; // suspend; feed() appends more
        }
        self->buffer_.clear();
        info->src->next_input_byte = kFakeEoi;
        info->src->bytes_in_buffer = sizeof kFakeEoi;
        return TRUE;
    }

    static void skipInput(j_decompress_ptr info, long count) {
        if (count <= 0) {
            return;
        }
        auto* self = static_cast<DctDecoder*>(info->client_data);
        jpeg_source_mgr* source = info->src;
        const auto n = static_cast<size_t>(count);
        if (n <= source->bytes_in_buffer) {
            source->next_input_byte += n;
            source->bytes_in_buffer -= n;
            return;
        }
        self->skip_ += n - source->bytes_in_buffer;
        source->next_input_byte += source->bytes_in_buffer;
        source->bytes_in_buffer = 0;
    }

    const int32_t transform_;
    jpeg_decompress_struct info_;
    ErrorManager error_{};
    jpeg_source_mgr source_{};
    bool created_ = false;
    Phase phase_ = Phase::Header;
    JpegFramer framer_;
    std::vector<uint8_t> buffer_;
    size_t skip_ = 0;
    bool inputEnded_ = false;
    std::vector<uint8_t> row_;
    size_t rowBytes_ = 0;
    size_t rowLength_ = 0;
    size_t rowOffset_ = 0;
};

} // namespace

std::unique_ptr<Decoder> makeDctDecoder(const DuctoDctParameters* parameters, void* context, DuctoRead read) {
    int32_t transform = DUCTO_DCT_TRANSFORM_FROM_FILE;
    if (parameters != nullptr && (parameters->colorTransform == DUCTO_DCT_TRANSFORM_NONE ||
                                  parameters->colorTransform == DUCTO_DCT_TRANSFORM_YCC)) {
        transform = parameters->colorTransform;
    }
    auto decoder = std::make_unique<DctDecoder>(transform, context, read);
    if (!decoder->create()) {
        return nullptr;
    }
    return decoder;
}

} // namespace velpra::ducto
