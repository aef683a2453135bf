// Single instructions and short runs of them in a small, fully described thread state: where the
// code lies in how large a code area, what the evaluation stack holds, the stack area's size,
// contents and SP, and how many instructions run. A case prints as one line of text, and so does
// everything a run leaves behind (the handler result or the fatal report, IP, SP, the ring, the
// call trace and digests of the code area, stack area and local heap), so that the outcome of
// one dispatch loop can be recorded and compared with another's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/vm/vm_thread.h"

namespace kve::testing {

struct DispatchCase {
  std::vector<std::uint8_t> code;  // written at offset `at`, cut at the code area's end
  std::uint32_t at = 0;
  std::uint32_t code_size = 256;
  std::uint32_t evaluation_words = 8;
  std::vector<std::uint32_t> pushes;  // onto the evaluation stack, in order
  std::uint32_t stack_size = 128;
  std::uint32_t sp = 0;
  std::uint32_t stack_seed = 0;  // picks the stack area's words (FillStackArea)
  std::uint32_t limit = 1;
  // Runs of `limit` instructions, one after the other while each ends with kHandlerNext.
  std::uint32_t runs = 1;
};

using DispatchLoop = std::uint32_t (*)(CThread&, std::uint32_t);

std::string FormatDispatchCase(const DispatchCase& c);
std::optional<DispatchCase> ParseDispatchCase(std::string_view text);

// Runs the case in a fresh thread through the loop and describes the outcome.
std::string RunDispatchCase(const DispatchCase& c, DispatchLoop loop);

// A fixed, varied set: every instruction that stays inside its thread with many operand and
// stack variants, cut short at the code area's end, every undefined opcode, and short runs.
std::vector<DispatchCase> MakeDispatchCases(std::uint32_t seed, std::uint32_t variants);
// The sequences the loop fuses (a local stored, pushed again and tested by a conditional jump),
// with their operands varied so that some do not fuse, and slices that end inside them.
std::vector<DispatchCase> MakeFusedSequenceCases(std::uint32_t seed, std::uint32_t count);

// Appends a 16- or 32-bit value in little-endian order, as operands stand in the code.
void AppendU16(std::vector<std::uint8_t>& out, std::uint32_t value);
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace kve::testing
