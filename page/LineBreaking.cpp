#include "page/LineBreaking.h"

#include <cstdint>
#include <string_view>

namespace velpra {

namespace {

bool IsEndOfLine(char ch) { return ch == '\n' || ch == '\r'; }

bool IsOctalDigit(char ch) { return ch >= '0' && ch <= '7'; }

bool HasLongLine(std::string_view text, size_t maxLength) {
    size_t column = 0;
    for (char ch : text) {
        if (IsEndOfLine(ch)) {
            column = 0;
        } else if (++column > maxLength) {
            return true;
        }
    }
    return false;
}

// How a line may be broken at a recorded place.
enum class Break : uint8_t {
    None,
    ReplaceBlank,        // the blank at the place becomes a newline
    InsertNewline,       // a newline goes before the byte at the place
    InsertContinuation,  // backslash-newline goes before the byte (literal strings)
};

bool OneOf(char ch, std::string_view set) { return set.find(ch) != std::string_view::npos; }

// Rebuilds the text byte by byte, remembering the latest place in the
// current line where a break is allowed, and using it when the line would
// grow too long.
class Breaker {
public:
    explicit Breaker(size_t maxLength) : max_(maxLength) {}

    void Run(std::string_view in, std::vector<size_t>* pieceEnds) {
        out_.reserve(in.size() + in.size() / 64 + 8);
        size_t nextPiece = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            while (pieceEnds != nullptr && nextPiece < pieceEnds->size() && (*pieceEnds)[nextPiece] <= i) {
                mappedEnds_.push_back(out_.size());
                ++nextPiece;
            }
            Step(in[i], i + 1 < in.size() ? in[i + 1] : '\0');
        }
        if (pieceEnds != nullptr) {
            while (mappedEnds_.size() < pieceEnds->size()) {
                mappedEnds_.push_back(out_.size());
            }
            *pieceEnds = mappedEnds_;
        }
    }

    std::string& Output() { return out_; }

private:
    enum class State : uint8_t { Code, Comment, Literal, Hex, Ascii85 };

    // Where a break may go before ch, and the scan state after it.
    Break Classify(char ch, char next, bool endsLine) {
        Break before = Break::None;
        switch (state_) {
            case State::Code:
                if (pairedAngle_) {
                    // Second byte of "<<", ">>" or the closing "~>".
                    pairedAngle_ = false;
                    afterDelimiter_ = true;
                    break;
                }
                if (!endsLine && ch != ' ' && ch != '\t' &&
                    (afterDelimiter_ || OneOf(ch, "([]{}/<") || (ch == '>' && next == '>'))) {
                    before = Break::InsertNewline;
                }
                afterDelimiter_ = OneOf(ch, "[]{}");
                if (ch == '%') {
                    state_ = State::Comment;
                    before = Break::None;
                } else if (ch == '(') {
                    state_ = State::Literal;
                    depth_ = 1;
                } else if (ch == '<' && next == '<') {
                    pairedAngle_ = true;
                } else if (ch == '<' && next == '~') {
                    state_ = State::Ascii85;
                    pairedAngle_ = true;
                } else if (ch == '<') {
                    state_ = State::Hex;
                } else if (ch == '>' && next == '>') {
                    pairedAngle_ = true;
                }
                break;
            case State::Comment:
                if (endsLine) {
                    state_ = State::Code;
                }
                break;
            case State::Literal:
                if (escape_ == 1) {
                    // The byte after a backslash: one escaped byte, or the
                    // first of up to three octal digits.
                    escape_ = IsOctalDigit(ch) ? 2 : 0;
                    break;
                }
                if (escape_ >= 2) {
                    if (IsOctalDigit(ch) && escape_ < 4) {
                        ++escape_;
                        break;
                    }
                    escape_ = 0;
                }
                if (!endsLine) {
                    before = Break::InsertContinuation;
                }
                if (ch == '\\') {
                    escape_ = 1;
                } else if (ch == '(') {
                    ++depth_;
                } else if (ch == ')' && --depth_ == 0) {
                    state_ = State::Code;
                    afterDelimiter_ = true;
                }
                break;
            case State::Hex:
            case State::Ascii85:
                if (pairedAngle_) {
                    pairedAngle_ = false;  // the "~" of "<~"
                    break;
                }
                if (!endsLine) {
                    before = Break::InsertNewline;
                }
                if (state_ == State::Hex && ch == '>') {
                    state_ = State::Code;
                    afterDelimiter_ = true;
                } else if (state_ == State::Ascii85 && ch == '~' && next == '>') {
                    state_ = State::Code;
                    pairedAngle_ = true;
                }
                break;
        }
        return before;
    }

    void Step(char ch, char next) {
        const bool endsLine = IsEndOfLine(ch);
        const bool code = state_ == State::Code && !pairedAngle_;
        const Break before = Classify(ch, next, endsLine);
        if (endsLine) {
            out_.push_back(ch);
            lineStart_ = out_.size();
            place_ = Break::None;
            return;
        }
        if (before != Break::None && out_.size() > lineStart_) {
            // A continuation adds its backslash to this line: it must fit.
            if (before != Break::InsertContinuation || out_.size() - lineStart_ + 1 <= max_) {
                place_ = before;
                placeAt_ = out_.size();
            }
        }
        if (out_.size() - lineStart_ + 1 > max_) {
            ApplyBreak();
        }
        out_.push_back(ch);
        if (code && (ch == ' ' || ch == '\t')) {
            place_ = Break::ReplaceBlank;
            placeAt_ = out_.size() - 1;
        }
    }

    void ApplyBreak() {
        if (place_ == Break::None || placeAt_ <= lineStart_) {
            return;  // nowhere to break: the line stays long
        }
        switch (place_) {
            case Break::ReplaceBlank:
                out_[placeAt_] = '\n';
                lineStart_ = placeAt_ + 1;
                break;
            case Break::InsertNewline:
                Insert(placeAt_, "\n");
                lineStart_ = placeAt_ + 1;
                break;
            case Break::InsertContinuation:
                Insert(placeAt_, "\\\n");
                lineStart_ = placeAt_ + 2;
                break;
            case Break::None:
                break;
        }
        place_ = Break::None;
    }

    void Insert(size_t at, std::string_view bytes) {
        out_.insert(at, bytes);
        // A piece that ends exactly at the insertion leaves the new bytes to
        // the next piece.
        for (size_t& end : mappedEnds_) {
            if (end > at) {
                end += bytes.size();
            }
        }
    }

    size_t max_;
    std::string out_;
    std::vector<size_t> mappedEnds_;
    size_t lineStart_ = 0;
    Break place_ = Break::None;
    size_t placeAt_ = 0;
    State state_ = State::Code;
    uint32_t depth_ = 0;
    uint32_t escape_ = 0;  // 1 after a backslash, 2..4 inside octal digits
    bool afterDelimiter_ = false;
    bool pairedAngle_ = false;
};

}  // namespace

bool BreakLongLines(std::string& text, std::vector<size_t>* pieceEnds, size_t maxLength) {
    if (maxLength < 2 || !HasLongLine(text, maxLength)) {
        return false;
    }
    Breaker breaker(maxLength);
    breaker.Run(text, pieceEnds);
    const bool changed = breaker.Output() != text;
    text.swap(breaker.Output());
    return changed;
}

}  // namespace velpra
