/*
 * Decodes base-85 text into bytes as a stream that can pause whenever input runs dry or output
 * space is used up. produce() drains the small pending_ buffer into the caller's space and, once
 * it is empty, has decodeUntilBytes() read on until a group is complete or the data ends. The
 * partial group, the undelivered bytes and the marker flags live in members, so the next call
 * resumes exactly where the last one stopped.
 */
#include "ducto/Decoders.h"

#include <algorithm>

namespace velpra::ducto {
namespace {

// Reads one character at a time so that nothing past "~>" is taken. A
// leading "<~", which some writers leave in the stream data, is skipped.
class Ascii85Decoder final : public Decoder {
public:
    using Decoder::Decoder;

private:
    Progress produce(uint8_t* output, size_t capacity, size_t& produced) override {
        while (true) {
            const size_t n = std::min(pendingLength_ - pendingOffset_, capacity - produced);
            std::copy_n(pending_ + pendingOffset_, n, output + produced);
            produced += n;
            pendingOffset_ += n;
            if (pendingOffset_ < pendingLength_) {
                return Progress::OutputFull;
            }
            // Tested only after pending_ is drained, so the last bytes are delivered before
            // Finished is reported.
            if (finished_) {
                return Progress::Finished;
            }
            if (produced == capacity) {
                return Progress::OutputFull;
            }
            // Must come before decoding: groups are stored from pending_[0], and an end of data
            // without a partial group must leave the length at 0.
            pendingOffset_ = pendingLength_ = 0;
            const Progress step = decodeUntilBytes();
            if (step != Progress::OutputFull) {
                return step;
            }
        }
    }

    // Consumes input until some bytes are pending (returns OutputFull), the
    // data ends (pending holds the last bytes, finished_ set) or input runs out.
    Progress decodeUntilBytes() {
        while (true) {
            uint8_t c = 0;
            if (!input_.readByte(&c)) {
                if (!input_.ended()) {
                    return Progress::Starved;
                }
                return flushPartialGroup();
            }
            const bool atStart = !started_;
            started_ = true;
            if (sawTilde_) {
                if (c == '>') {
                    return flushPartialGroup();
                }
                if (isFilterWhitespace(c)) {
                    continue;
                }
                return Progress::Failed;
            }
            if (sawOpening_) {
                sawOpening_ = false;
                if (c == '~') {
                    continue;
                }
                return Progress::Failed;
            }
            if (isFilterWhitespace(c)) {
                // Leading blanks do not count as a start, so "<~" is still recognised after them.
                // Later on, '<' is an ordinary digit of value 27.
                started_ = !atStart;
                continue;
            }
            if (c == '~') {
                sawTilde_ = true;
                continue;
            }
            if (c == '<' && atStart) {
                sawOpening_ = true;
                continue;
            }
            // Only valid between groups; inside one, 'z' falls through to the range check and
            // fails.
            if (c == 'z' && groupLength_ == 0) {
                std::fill_n(pending_, 4, 0);
                pendingLength_ = 4;
                return Progress::OutputFull;
            }
            if (c < '!' || c > 'u') {
                return Progress::Failed;
            }
            group_[groupLength_++] = c;
            if (groupLength_ == 5) {
                if (!emitGroup(4)) {
                    return Progress::Failed;
                }
                return Progress::OutputFull;
            }
        }
    }

    Progress flushPartialGroup() {
        // One character cannot carry a whole byte, so at least two are needed.
        if (groupLength_ == 1) {
            return Progress::Failed;
        }
        if (groupLength_ > 1) {
            const size_t bytes = groupLength_ - 1;
            // Padding with the highest digit makes up for what was cut off. "!<" becomes 17195499,
            // whose top byte is 1; padding with '!' would give 16581375 and a top byte of 0.
            std::fill(group_ + groupLength_, group_ + 5, static_cast<uint8_t>('u'));
            if (!emitGroup(bytes)) {
                return Progress::Failed;
            }
        }
        finished_ = true;
        // The caller delivers pending_ and then reports Finished.
        return Progress::OutputFull;
    }

    bool emitGroup(size_t bytes) {
        uint64_t value = 0;
        for (uint8_t digit : group_) {
            value = value * 85 + static_cast<uint64_t>(digit - '!');
        }
        // Five digits can reach 4437053124, more than 32 bits hold, so the sum is kept in 64 bits
        // and a group such as "uuuuu" is rejected.
        if (value > 0xFFFFFFFFu) {
            return false;
        }
        for (size_t i = 0; i < bytes; ++i) {
            pending_[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        }
        pendingLength_ = bytes;
        groupLength_ = 0;
        return true;
    }

    uint8_t group_[5] = {};
    size_t groupLength_ = 0;
    // Bytes from pendingOffset_ up to pendingLength_ are decoded but not yet delivered; the length
    // never exceeds 4.
    uint8_t pending_[4] = {};
    size_t pendingLength_ = 0;
    size_t pendingOffset_ = 0;
    bool started_ = false;
    bool sawOpening_ = false;
    bool sawTilde_ = false;
    bool finished_ = false;
};

} // namespace

std::unique_ptr<Decoder> makeAscii85Decoder(void* context, DuctoRead read) {
    return std::make_unique<Ascii85Decoder>(context, read);
}

} // namespace velpra::ducto
