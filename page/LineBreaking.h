#pragma once
// Keeps the lines of emitted PostScript within the length DSC readers
// accept. A long line is broken only where the interpreter ignores the
// break: white space between tokens (or next to a delimiter), a
// backslash-newline inside a literal string, a newline inside hexadecimal
// or ASCII85 text. Text whose lines are all short enough is left untouched.
#include <cstddef>
#include <string>
#include <vector>

namespace velpra {

// Characters of one line of output, not counting its end-of-line.
inline constexpr size_t kMaxOutputLineLength = 255;

// Breaks the lines of text that are longer than maxLength. text is
// PostScript that starts at the beginning of a line. pieceEnds, when given,
// holds the offsets (ascending) where the pieces of text that are written
// one by one end; they are moved along with the inserted bytes. Returns true
// when text was changed.
bool BreakLongLines(std::string& text, std::vector<size_t>* pieceEnds = nullptr,
                    size_t maxLength = kMaxOutputLineLength);

}  // namespace velpra
