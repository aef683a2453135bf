// A program image as kasm source: AssembleSource turns the text back into the same bytes.
// Instructions are shown by mnemonic and row name, the targets of code-relative operands as
// labels, texts that pointers refer to as strings, and bytes that do not decode as .byte.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "tools/kasm/instruction_reference.h"

namespace kve::tools {

class ListingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ListingError when the image's header does not describe its bytes.
std::string DisassembleProgram(std::span<const std::uint8_t> image, const GroupRowNames& names);

}  // namespace kve::tools
