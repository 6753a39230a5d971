/*
 * Gathers the encoded input over as many calls as it takes, decodes it once, then hands the result
 * out in pieces of the caller's capacity. A starved call leaves its bytes in input_bytes_, so the
 * next call resumes where it stopped.
 */
#include "ducto/WholeInputDecoder.h"

#include <algorithm>
#include <cstring>

namespace velpra::ducto {

namespace {
constexpr size_t kReadPiece = 65536;
}

Progress WholeInputDecoder::produce(uint8_t* output, size_t capacity, size_t& produced) {
    if (!decoded_once_) {
        while (input_bytes_.size() < kMaxInput) {
            const size_t want = std::min(kReadPiece, kMaxInput - input_bytes_.size());
            const size_t start = input_bytes_.size();
            // Grown first so that the read lands in place, then cut back to the bytes that came.
            input_bytes_.resize(start + want);
            const size_t got = input_.read(input_bytes_.data() + start, want);
            input_bytes_.resize(start + got);
            if (got < want) {
                if (!input_.ended()) {
                    return Progress::Starved;
                }
                break;
            }
        }
        decoded_once_ = true;
        // No data is an empty image, as for every other decoder.
        failed_ = !input_bytes_.empty() && !decodeAll(input_bytes_, decoded_);
        // Swapping with an empty vector gives the memory back, which clear() need not do.
        std::vector<uint8_t>().swap(input_bytes_);
    }
    const size_t n = std::min(capacity, decoded_.size() - handedOut_);
    if (n > 0) {
        std::memcpy(output, decoded_.data() + handedOut_, n);
        handedOut_ += n;
        produced += n;
    }
    if (handedOut_ < decoded_.size()) {
        return Progress::OutputFull;
    }
    return failed_ ? Progress::Failed : Progress::Finished;
}

} // namespace velpra::ducto
