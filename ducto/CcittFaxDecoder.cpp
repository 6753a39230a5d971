#include "ducto/CcittTables.h"
#include "ducto/Decoders.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velpra::ducto {
namespace {

// Widest row accepted: keeps the row buffers and changing-element lists
// bounded whatever the parameter block says.
constexpr int32_t kMaxColumns = 1 << 20;

// Group 3 (one- and two-dimensional) and Group 4 fax decoding.
//
// Each row is decoded as a transaction over the bytes read so far: when the
// input of the current call runs out in the middle of a row, the row is
// abandoned and decoded again from its first bit in the next call. Bytes
// are taken from the caller one at a time as the codes need them, so the
// decoder stops right after the last row or the end-of-block codes.
class CcittFaxDecoder final : public Decoder {
public:
    CcittFaxDecoder(const DuctoCcittParameters& p, void* context, DuctoRead read)
        : Decoder(context, read), k_(p.k), endOfLine_(p.endOfLine != 0),
          byteAlign_(p.encodedByteAlign != 0), columns_(p.columns), rows_(std::max(p.rows, 0)),
          endOfBlock_(p.endOfBlock != 0), blackIs1_(p.blackIs1 != 0),
          rowBytes_((static_cast<size_t>(columns_) + 7) / 8) {
        setReference({});
        row_.resize(rowBytes_);
        coding_.reserve(static_cast<size_t>(columns_) + 8);
    }

private:
    struct Starve {}; // thrown when a row needs bytes the current call lacks

    enum class RowResult { Row, LastRow, End, Invalid };
    enum class CodeResult { Ok, Truncated, Invalid };

    Progress produce(uint8_t* output, size_t capacity, size_t& produced) override {
        while (true) {
            const size_t n = std::min(rowLength_ - rowOffset_, capacity - produced);
            std::copy_n(row_.data() + rowOffset_, n, output + produced);
            produced += n;
            rowOffset_ += n;
            if (rowOffset_ < rowLength_) {
                return Progress::OutputFull;
            }
            if (ended_) {
                return Progress::Finished;
            }
            if (produced == capacity) {
                return Progress::OutputFull;
            }
            const size_t rowStart = bitPos_;
            RowResult result = RowResult::Invalid;
            try {
                result = decodeRow();
            } catch (const Starve&) {
                bitPos_ = rowStart;
                return Progress::Starved;
            }
            switch (result) {
            case RowResult::Invalid:
                return Progress::Failed;
            case RowResult::End:
                ended_ = true;
                return Progress::Finished;
            case RowResult::LastRow:
                ended_ = true;
                [[fallthrough]];
            case RowResult::Row:
                finishRow();
                break;
            }
        }
    }

    // ---- bit access over the bytes read so far ----

    size_t bitsAvailable() const { return data_.size() * 8 - bitPos_; }

    // Takes one more byte from the caller. False at the end of the input;
    // throws Starve when the input is merely dry for this call.
    bool fetchByte() {
        uint8_t byte = 0;
        if (input_.readByte(&byte)) {
            data_.push_back(byte);
            return true;
        }
        if (input_.ended()) {
            return false;
        }
        throw Starve{};
    }

    // Makes at least n bits available if the input has them; returns how
    // many are (fewer only at the end of the input).
    size_t ensure(size_t n) {
        while (bitsAvailable() < n && fetchByte()) {
        }
        return std::min(bitsAvailable(), n);
    }

    // The next 13 bits, zeros past the end of what was read.
    unsigned peek13() const {
        const size_t index = bitPos_ >> 3;
        uint32_t window = 0;
        for (size_t i = 0; i < 3; ++i) {
            window = (window << 8) | (index + i < data_.size() ? data_[index + i] : 0u);
        }
        const unsigned shift = 24 - kCcittLookupBits - static_cast<unsigned>(bitPos_ & 7);
        return (window >> shift) & ((1u << kCcittLookupBits) - 1);
    }

    // Codes are prefix-free, so a code that fits in the bits already read
    // is the right one even though the lookup pads with zeros; only when it
    // does not fit is another byte taken.
    CodeResult decodeCode(const CcittCode* table, int& value) {
        while (true) {
            const CcittCode code = table[peek13()];
            const size_t available = bitsAvailable();
            if (code.length != 0 && code.length <= available) {
                bitPos_ += code.length;
                value = code.value;
                return CodeResult::Ok;
            }
            if (available >= static_cast<size_t>(kCcittLookupBits)) {
                return CodeResult::Invalid;
            }
            if (!fetchByte()) {
                return CodeResult::Truncated;
            }
        }
    }

    bool eolAhead() { return ensure(12) == 12 && (peek13() >> 1) == 1; }

    // Skips zero fill bits that stand before an EOL (never more than the
    // zeros that no row code can start with).
    void skipFill() {
        while (ensure(12) == 12 && (peek13() >> 1) == 0) {
            ++bitPos_;
        }
    }

    void alignToByte() { bitPos_ = (bitPos_ + 7) & ~static_cast<size_t>(7); }

    // True when what is left of the input is only zero padding.
    bool onlyPaddingLeft() {
        const size_t available = ensure(kCcittLookupBits);
        return available < static_cast<size_t>(kCcittLookupBits) &&
               (available == 0 || (peek13() >> (kCcittLookupBits - available)) == 0);
    }

    // Consumes the EOLs before a row; returns how many there were (with
    // the tag bits of Group 3 two-dimensional data between them).
    int consumeEols() {
        // EOFB is two EOLs and RTC six; looking past them would take bytes
        // that follow the data.
        const int most = k_ < 0 ? 2 : 6;
        int count = 0;
        while (count < most) {
            if (k_ >= 0) {
                skipFill();
            }
            if (!eolAhead()) {
                break;
            }
            bitPos_ += 12;
            ++count;
            if (k_ > 0 && count < most) {
                // RTC in two-dimensional data is EOL+1 repeated; a tag bit
                // followed by another EOL belongs to it.
                if (ensure(13) == 13 && (peek13() & 0xFFF) == 1) {
                    bitPos_ += 1;
                    continue;
                }
                break;
            }
        }
        return count;
    }

    // ---- rows ----

    RowResult decodeRow() {
        if (rows_ > 0 && rowsDone_ >= rows_) {
            if (endOfBlock_) {
                if (byteAlign_ && !(endOfLine_ && k_ >= 0)) {
                    alignToByte();
                }
                consumeEols();
            }
            return RowResult::End;
        }
        if (byteAlign_ && !(endOfLine_ && k_ >= 0)) {
            // Lines start on byte boundaries; with EOLs the fill stands
            // before the EOL instead and skipFill() takes it.
            alignToByte();
        }
        const int eols = consumeEols();
        // Two EOLs in a row cannot precede a row: it is RTC or EOFB. A
        // Group 4 stream has no EOLs except in EOFB.
        if (eols >= 2 || (k_ < 0 && eols >= 1)) {
            return RowResult::End;
        }
        if (onlyPaddingLeft()) {
            return RowResult::End;
        }
        bool twoDimensional = k_ < 0;
        if (k_ > 0) {
            if (eols > 0) {
                // The tag bit after an EOL says how the row is coded.
                if (ensure(1) == 0) {
                    return RowResult::End;
                }
                twoDimensional = (peek13() >> (kCcittLookupBits - 1)) == 0;
                ++bitPos_;
            } else {
                // Without EOLs there are no tag bits: every K-th row is
                // one-dimensional.
                twoDimensional = rowsDone_ % k_ != 0;
            }
        }
        coding_.clear();
        position_ = 0;
        const CodeResult result = twoDimensional ? decodeTwoDimensional() : decodeOneDimensional();
        if (result == CodeResult::Invalid) {
            return RowResult::Invalid;
        }
        if (result == CodeResult::Truncated) {
            if (coding_.empty() && position_ <= 0) {
                return RowResult::End;
            }
            // Keep the pixels decoded so far; the rest of the row is white.
            if (coding_.size() % 2 == 1) {
                coding_.push_back(std::max(position_, coding_.back()));
            }
            return RowResult::LastRow;
        }
        return RowResult::Row;
    }

    // A run of one colour: make-up codes followed by one terminating code.
    CodeResult decodeRun(bool black, int& run) {
        const CcittCode* table = black ? ccittTables().black : ccittTables().white;
        run = 0;
        while (true) {
            int value = 0;
            const CodeResult result = decodeCode(table, value);
            if (result != CodeResult::Ok) {
                return result;
            }
            run += value;
            if (value < 64) {
                return CodeResult::Ok;
            }
            if (run > columns_ + 2560) {
                return CodeResult::Invalid;
            }
        }
    }

    bool tooManyChanges() const { return coding_.size() > 2 * static_cast<size_t>(columns_) + 8; }

    void addChange(int at) { coding_.push_back(std::min(at, columns_)); }

    CodeResult decodeOneDimensional() {
        bool black = false;
        while (position_ < columns_) {
            int run = 0;
            const CodeResult result = decodeRun(black, run);
            if (result != CodeResult::Ok) {
                return result;
            }
            position_ = std::min(position_ + run, columns_);
            addChange(position_);
            black = !black;
            if (tooManyChanges()) {
                return CodeResult::Invalid;
            }
        }
        return CodeResult::Ok;
    }

    CodeResult decodeTwoDimensional() {
        const CcittCode* modes = ccittTables().mode;
        int a0 = -1; // imaginary position before the first pixel
        bool black = false;
        size_t cursor = 0; // first reference element right of a0
        while (a0 < columns_) {
            position_ = std::max(a0, 0);
            int mode = 0;
            const CodeResult result = decodeCode(modes, mode);
            if (result != CodeResult::Ok) {
                return result;
            }
            while (reference_[cursor] <= a0) {
                ++cursor;
            }
            // b1 has the colour opposite to a0's: even elements start black runs.
            const size_t b1 = cursor + (((cursor & 1) != 0) != black ? 1 : 0);
            if (mode == kModePass) {
                a0 = reference_[b1 + 1];
            } else if (mode == kModeHorizontal) {
                int run1 = 0;
                int run2 = 0;
                CodeResult runResult = decodeRun(black, run1);
                if (runResult == CodeResult::Ok) {
                    addChange(std::max(a0, 0) + run1);
                    position_ = coding_.back();
                    runResult = decodeRun(!black, run2);
                }
                if (runResult != CodeResult::Ok) {
                    return runResult;
                }
                addChange(coding_.back() + run2);
                a0 = coding_.back();
            } else if (mode >= kModeVertical0 - 3 && mode <= kModeVertical0 + 3) {
                const int a1 = reference_[b1] + (mode - kModeVertical0);
                if (a1 < std::max(a0, 0) || a1 > columns_) {
                    return CodeResult::Invalid;
                }
                addChange(a1);
                a0 = a1;
                black = !black;
            } else {
                return CodeResult::Invalid; // extensions are not supported
            }
            if (tooManyChanges()) {
                return CodeResult::Invalid;
            }
        }
        position_ = columns_;
        return CodeResult::Ok;
    }

    // Turns the changing elements into packed pixels and makes them the
    // reference for the next row.
    void finishRow() {
        std::vector<int> changes;
        changes.reserve(coding_.size());
        for (int at : coding_) {
            if (at >= columns_) {
                continue;
            }
            if (!changes.empty() && changes.back() == at) {
                changes.pop_back(); // two changes at one place cancel
            } else {
                changes.push_back(at);
            }
        }
        std::memset(row_.data(), blackIs1_ ? 0x00 : 0xFF, rowBytes_);
        for (size_t i = 0; i < changes.size(); i += 2) {
            const int end = i + 1 < changes.size() ? changes[i + 1] : columns_;
            paintBlack(changes[i], end);
        }
        rowLength_ = rowBytes_;
        rowOffset_ = 0;
        ++rowsDone_;
        setReference(std::move(changes));
        // Forget the bytes of finished rows.
        const size_t consumedBytes = bitPos_ >> 3;
        if (consumedBytes >= 4096 || consumedBytes == data_.size()) {
            data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(consumedBytes));
            bitPos_ -= consumedBytes * 8;
        }
    }

    void paintBlack(int from, int to) {
        for (int x = from; x < to;) {
            uint8_t& byte = row_[static_cast<size_t>(x) >> 3];
            const int bit = x & 7;
            if (bit == 0 && to - x >= 8) {
                byte = blackIs1_ ? 0xFF : 0x00;
                x += 8;
                continue;
            }
            const auto mask = static_cast<uint8_t>(0x80u >> bit);
            byte = blackIs1_ ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
            ++x;
        }
    }

    void setReference(std::vector<int> changes) {
        reference_ = std::move(changes);
        // Sentinels at the right edge so that b1 and b2 always exist.
        reference_.insert(reference_.end(), 4, columns_);
    }

    const int32_t k_;
    const bool endOfLine_;
    const bool byteAlign_;
    const int columns_;
    const int32_t rows_;
    const bool endOfBlock_;
    const bool blackIs1_;
    const size_t rowBytes_;

    std::vector<uint8_t> data_; // input read and not yet forgotten
    size_t bitPos_ = 0;         // next bit within data_
    std::vector<int> reference_;
    std::vector<int> coding_;
    int position_ = 0; // how far the current row got, for truncated rows
    std::vector<uint8_t> row_;
    size_t rowLength_ = 0;
    size_t rowOffset_ = 0;
    int32_t rowsDone_ = 0;
    bool ended_ = false;
};

} // namespace

std::unique_ptr<Decoder> makeCcittFaxDecoder(const DuctoCcittParameters* parameters, void* context,
                                             DuctoRead read) {
    DuctoCcittParameters p{0, 0, 0, 0, 1728, 0, 1, 0};
    if (parameters != nullptr) {
        p = *parameters;
    }
    if (p.columns < 1 || p.columns > kMaxColumns || !ccittTables().consistent) {
        return nullptr;
    }
    return std::make_unique<CcittFaxDecoder>(p, context, read);
}

} // namespace velpra::ducto
