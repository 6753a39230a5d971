#pragma once
// The text of one procedure set as the output carries it: the module's
// resource without the comment and blank lines that the sources keep for
// their readers (DSC comments, "%%" and "%!", stay). The printer need not
// read what it would skip.
#include <cstdint>
#include <span>
#include <string>

namespace velpra {

// The procedure set with resource id; empty when the module has none.
std::string PrologSetText(uint32_t id);

// text without its comment lines and blank lines; line ends are kept as
// they are.
std::string WithoutCommentLines(std::span<const uint8_t> text);

}  // namespace velpra
