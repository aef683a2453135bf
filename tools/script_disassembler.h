// Turns compiled script code back into readable text, one instruction a line, with the assembler's
// mnemonics; tests print it when a program does not behave as expected.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kve::tools {

// Lines "0010: push_code_offset -> 0020"; code-relative operands show their target. Bytes that
// do not decode (an unknown opcode, or an operand cut off by the end) are shown as ".byte".
std::string Disassemble(std::span<const std::uint8_t> code);

}  // namespace kve::tools
