// The text assembler for game programs: one instruction or directive a line, labels ("name:"),
// numbers in decimal, $hex or 0xhex, strings in double quotes, and ';' comments. Instructions are
// written by the script assembler's mnemonics and group rows by the names the engine registers.
//
//   mnemonic operand, ...   code-stream operands: numbers; a label (or a displacement) for a
//                           code-relative operand; wN:value for a typed operand; local(wN, d)
//                           for a local and [local(wN, d), ...] for a list of them; the
//                           conditional jump takes a mode and a label
//   .string "text"          the text's UTF-8 bytes and a NUL (escapes \n \t \r \" \\ \xHH)
//   .sjis "text"            the text in Shift-JIS and a NUL
//   .byte / .u16 / .u32 n, ...   little-endian data
//   .align n                zero bytes up to a multiple of n
//   .header n               the program header's size (16 when not given)
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kasm/instruction_reference.h"

namespace kve::tools {

// A fault in a source, where it is: "FILE:LINE:COLUMN: MESSAGE".
class SourceError : public std::runtime_error {
 public:
  SourceError(std::string file, int line, int column, const std::string& message);
  int line() const { return line_; }
  int column() const { return column_; }

 private:
  int line_;
  int column_;
};

// The program image the source describes; SourceError for the first fault.
std::vector<std::uint8_t> AssembleSource(std::string_view source, const std::string& file_name,
                                         const GroupRowNames& names);

}  // namespace kve::tools
