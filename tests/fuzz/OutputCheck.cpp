/*
 * Scans converted PostScript once, front to back, and stops at the first problem. Run calls Step
 * until the text ends, and Step picks a routine by the character at the shared position at_; that
 * routine moves at_ past its token. Comment and Name also recognise the comments and operators
 * that announce raw data, and hand over to routines that jump those bytes so they are not read as
 * tokens. Procedure depth and the trailer and end marks are gathered on the way and judged by Run
 * after the loop.
 */
#include "OutputCheck.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace velpra::fuzz {

namespace {

// The structure comments the converter writes (the keyword up to ':' or the
// line end).
constexpr std::array<std::string_view, 47> kKnownComments = {
    "Version", "Creator", "BoundingBox", "HiResBoundingBox", "Title", "CreationDate", "LanguageLevel",
    "DocumentData", "DocumentMedia", "BeginProlog", "EndProlog", "BeginSetup", "BeginFeature", "EndFeature",
    "Pages", "EndComments", "BeginResource", "EndResource",
    "IncludeResource", "DocumentNeededResources", "BeginData", "EndData", "EndSetup", "Page",
    "BeginPageSetup", "EndPageSetup", "PlateColor", "PageTrailer", "EndPage", "Trailer", "EOF",
    "BeginOPI", "EndOPI", "BeginObject", "EndObject", "BeginIncludedImage", "EndIncludedImage",
    "ImageFileName", "ImageDimensions", "ImageCropRect", "IncludedImageDimensions",
    "IncludedImageQuality", "ImageInks", "MainImage", "ImageOverprint", "TIFFASCIITag", "+",
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool IsDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Holds the state of one scan. Nothing resets it, so each text needs a Checker of its own, and the
// viewed text must outlive it.
class Checker {
public:
    Checker(std::string_view text, bool wholeDocument, bool complete)
        : t_(text), wholeDocument_(wholeDocument), complete_(complete) {}

    OutputCheckResult Run() {
        while (ok() && at_ < t_.size()) Step();
        if (ok() && depth_ != 0 && complete_) Problem("procedure left open at the end");
        if (!wholeDocument_) {
            result_.ok = result_.problem.empty();
            return result_;
        }
        if (ok() && trailers_ != 1) Problem("not exactly one %%Trailer");
        if (ok() && eofs_ != 1) Problem("not exactly one %%EOF");
        if (ok() && !endsWithEof_) Problem("the output does not end with %%EOF");
        result_.ok = result_.problem.empty();
        return result_;
    }

private:
    // Goes by the problem text, not by result_.ok, which stays true until Run settles it at the
    // end.
    bool ok() const { return result_.problem.empty(); }
    // Keeps the first problem only. The offset is taken from at_, so a caller that wants to point
    // at the start of a token or at a bad byte must move at_ there first.
    void Problem(std::string what) {
        if (!ok()) return;
        result_.problem = std::move(what);
        result_.offset = at_;
    }
    bool LineStart(size_t i) const { return i == 0 || t_[i - 1] == '\n' || t_[i - 1] == '\r'; }
    // A structure comment inside data or a string: a DSC reader takes it for real.
    void CheckRegion(size_t from, size_t to) {
        // The byte at from is never tested itself, since it is the opening bracket or the byte
        // before the data. In a string of "(a", a line feed and "%%Page)" the problem is reported
        // at index 3.
        for (size_t i = from; i + 1 < to; ++i) {
            if (t_[i] == '%' && t_[i + 1] == '%' && LineStart(i) && i > from) {
                at_ = i;
                Problem("structure comment inside a string or data");
                return;
            }
        }
    }
    size_t LineEnd(size_t i) const {
        while (i < t_.size() && t_[i] != '\n' && t_[i] != '\r') ++i;
        return i;
    }

    void Step() {
        if (afterEof_ && !IsSpace(t_[at_])) {
            Problem("text after %%EOF");
            return;
        }
        const char c = t_[at_];
        if (IsSpace(c)) {
            ++at_;
            return;
        }
        switch (c) {
            case '%': Comment(); return;
            case '(': LiteralString(); return;
            case '<':
                // Dictionary marks are stepped over without counting, so they need not balance.
                // The <~ form must be told apart before HexString, which would refuse the tilde.
                if (at_ + 1 < t_.size() && t_[at_ + 1] == '<') {
                    at_ += 2;
                } else if (at_ + 1 < t_.size() && t_[at_ + 1] == '~') {
                    Ascii85String();
                } else {
                    HexString();
                }
                return;
            case '>':
                if (at_ + 1 < t_.size() && t_[at_ + 1] == '>') {
                    at_ += 2;
                } else {
                    Problem("stray >");
                }
                return;
            case ')': Problem("stray )"); return;
            case '{': ++depth_; ++at_; return;
            case '}':
                // After a failed conversion a closing brace at depth 0 is passed over, and the
                // unsigned depth_ stays at 0 instead of wrapping.
                if (depth_ == 0 && complete_) {
                    Problem("stray }");
                    return;
                }
                if (depth_ > 0) --depth_;
                ++at_;
                return;
            case '[':
            case ']': ++at_; return;
            // Every delimiter except the slash has its own case above, so Name takes at least one
            // byte and the scan cannot stand still.
            default: Name(); return;
        }
    }

    void Comment() {
        const size_t start = at_;
        const size_t end = LineEnd(at_);
        at_ = end;
        if (!LineStart(start) || end - start < 2 || t_[start + 1] != '%') return;
        std::string_view line = t_.substr(start + 2, end - start - 2);
        std::string_view keyword = line.substr(0, std::min(line.find(':'), line.size()));
        if (keyword.starts_with("+")) keyword = "+";
        // A new structure comment in the converter needs an entry in the table and a matching
        // array size. A size larger than the list would leave empty entries, and those would
        // accept a bare %%.
        if (std::find(kKnownComments.begin(), kKnownComments.end(), keyword) == kKnownComments.end()) {
            at_ = start;
            Problem("unknown structure comment %%" + std::string(keyword.substr(0, 40)));
            return;
        }
        if (keyword == "Page") ++result_.pageComments;
        if (keyword == "Trailer") ++trailers_;
        if (keyword == "EOF") {
            ++eofs_;
            afterEof_ = true;
            endsWithEof_ = t_.find_first_not_of(" \t\r\n", end) == std::string_view::npos;
        }
        // CountedData moves at_ past the closing %%EndData as well, so one that reaches the test
        // below has no partner.
        if (keyword == "BeginData") CountedData(end, line);
        if (keyword == "EndData") Problem("%%EndData without %%BeginData");
    }

    // "%%BeginData: N ... Bytes": after this line exactly N bytes (the line
    // of operators that reads the data, then the data), then "%%EndData" on
    // a line of its own.
    void CountedData(size_t lineEnd, std::string_view line) {
        // Without a colon, npos + 1 wraps to 0 and the whole line is taken; it starts with a
        // letter, so strtoull finds no digits and the count is refused.
        const std::string arguments(line.substr(std::min(line.find(':') + 1, line.size())));
        const char* digits = arguments.c_str();
        char* stop = nullptr;
        const unsigned long long count = std::strtoull(digits, &stop, 10);
        if (stop == digits || arguments.find("Lines") != std::string::npos) {
            Problem("%%BeginData without a byte count");
            return;
        }
        // The line end is taken as one byte; after CR LF the LF would already count as data. The
        // first test keeps the subtraction in the second from wrapping. Example: a 27-byte line at
        // offset 0 with a count of 5 gives dataStart 28 and dataEnd 33, where the line feed before
        // %%EndData must stand.
        const size_t dataStart = lineEnd + 1;
        if (dataStart > t_.size() || count > t_.size() - dataStart) {
            Problem("%%BeginData counts more bytes than follow");
            return;
        }
        const size_t dataEnd = dataStart + static_cast<size_t>(count);
        if (t_.compare(dataEnd, 10, "\n%%EndData") != 0) {
            Problem("%%BeginData not closed by %%EndData right after its count");
            return;
        }
        // The data is not given to CheckRegion: a DSC reader skips it by the count and takes no %%
        // inside it for a comment.
        at_ = LineEnd(dataEnd + 1);
    }

    void LiteralString() {
        const size_t start = at_++;
        int nesting = 1;
        while (at_ < t_.size() && nesting > 0) {
            const char c = t_[at_++];
            if (c == '\\') {
                ++at_;
            } else if (c == '(') {
                ++nesting;
            } else if (c == ')') {
                --nesting;
            }
        }
        if (nesting > 0) {
            at_ = start;
            Problem("string left open");
            return;
        }
        CheckRegion(start, at_);
    }

    void HexString() {
        const size_t start = at_++;
        while (at_ < t_.size() && t_[at_] != '>') {
            // A percent sign is refused here, which is why hexadecimal strings need no
            // CheckRegion.
            if (!IsHex(t_[at_]) && !IsSpace(t_[at_])) {
                Problem("bad byte in a hexadecimal string");
                return;
            }
            ++at_;
        }
        if (at_ >= t_.size()) {
            at_ = start;
            Problem("hexadecimal string left open");
            return;
        }
        ++at_;
    }

    void Ascii85String() {
        const size_t start = at_;
        at_ += 2;
        while (at_ < t_.size() && t_[at_] != '~') {
            const char c = t_[at_];
            // The percent sign lies between ! and u, so a wrapped line of valid digits can begin
            // with %%; hence the CheckRegion after the end mark.
            if (!IsSpace(c) && !(c >= '!' && c <= 'u') && c != 'z') {
                Problem("bad byte in an ASCII85 string");
                return;
            }
            ++at_;
        }
        if (at_ + 1 >= t_.size() || t_[at_ + 1] != '>') {
            at_ = start;
            Problem("ASCII85 string left open");
            return;
        }
        at_ += 2;
        CheckRegion(start, at_);
    }

    void Name() {
        const size_t start = at_;
        if (t_[at_] == '/') {
            ++at_;
            if (at_ < t_.size() && t_[at_] == '/') ++at_;
        }
        while (at_ < t_.size() && !IsSpace(t_[at_]) && !IsDelimiter(t_[at_])) ++at_;
        std::string_view token = t_.substr(start, at_ - start);
        if (token == "/DataLength") {
            pendingDataLength_ = true;
            return;
        }
        // The value is the next token to reach Name, at any procedure depth. Text that is not a
        // number gives 0, and InlineData then skips nothing.
        if (pendingDataLength_) {
            pendingDataLength_ = false;
            dataLength_ = std::strtoull(std::string(token).c_str(), nullptr, 10);
            return;
        }
        // Inside a procedure these words are only stored, not run, so no data follows them there.
        if (depth_ != 0) return;
        if (token == "ID") {
            InlineData();
        } else if (token == "PSX" || token == "T1Def") {
            // PostScript XObjects, and the encrypted part of a Type 1 font.
            HexData();
        } else if (token == "eexec") {
            EncryptedData();
        }
    }

    // "/DataLength N ... ID" and one newline: N bytes read by the image.
    void InlineData() {
        const uint64_t count = dataLength_;
        // One length serves one ID. A later ID without its own /DataLength finds 0 and leaves what
        // follows to the normal scan.
        dataLength_ = 0;
        if (count == 0) return;
        const size_t start = at_ + 1;
        if (start + count > t_.size()) {
            Problem("inline image data longer than the output");
            return;
        }
        at_ = start + static_cast<size_t>(count);
        // The region starts at the separator so that %% in the very first data bytes is still
        // found. If ID ends at offset 20 and the length is 3, the data is 21 to 23 and the scan
        // resumes at 24.
        CheckRegion(start - 1, at_);
    }

    // A filter on the current file up to ">".
    void HexData() {
        const size_t start = at_;
        const size_t end = t_.find('>', at_);
        if (end == std::string_view::npos) {
            Problem("PostScript code without its end");
            return;
        }
        for (size_t i = start; i < end; ++i) {
            if (!IsHex(t_[i]) && !IsSpace(t_[i])) {
                at_ = i;
                Problem("bad byte in hexadecimal PostScript code");
                return;
            }
        }
        at_ = end + 1;
    }

    // The encrypted part of a Type 1 font, up to the zeros before cleartomark.
    void EncryptedData() {
        const size_t start = at_;
        const size_t end = t_.find(std::string(64, '0'), at_);
        if (end == std::string_view::npos) {
            Problem("eexec section without its end");
            return;
        }
        // The zeros are left to the normal scan, which reads them as ordinary names on the way to
        // cleartomark.
        at_ = end;
        CheckRegion(start, end);
    }

    std::string_view t_;
    bool wholeDocument_ = true;
    bool complete_ = true;
    size_t at_ = 0;
    uint32_t depth_ = 0;
    uint32_t trailers_ = 0;
    uint32_t eofs_ = 0;
    bool afterEof_ = false;
    bool endsWithEof_ = false;
    bool pendingDataLength_ = false;
    uint64_t dataLength_ = 0;
    OutputCheckResult result_;
};

}  // namespace

OutputCheckResult CheckOutput(std::string_view text, bool wholeDocument, bool complete) {
    return Checker(text, wholeDocument, complete).Run();
}

}  // namespace velpra::fuzz
