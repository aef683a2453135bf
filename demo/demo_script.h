// A thin layer over the script assembler for the demo's programs: arguments pushed in the order
// the instruction tables list them, texts kept after the code, and words of the save-data area
// used as the programs' variables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tools/script_assembler.h"

namespace kve::demo {

// The save-data area: its first 1024 bytes are not written into save slots, the rest is.
inline constexpr std::int64_t kScratch = 0x2000;
inline constexpr std::int64_t kSaved = 0x2400;

class DemoScript {
 public:
  // Pushes each value as a 32-bit word.
  DemoScript& Values(std::initializer_list<std::int64_t> values);
  // Pushes a pointer to the text, which is stored after the code.
  DemoScript& Text(const std::string& text);
  // An instruction of a group that takes its arguments from the stack.
  DemoScript& Row(std::uint8_t group, std::uint8_t sub);
  // Pops the word on top of the stack into the variable.
  DemoScript& Store(std::int64_t variable);
  // Pushes the variable.
  DemoScript& Load(std::int64_t variable);
  // Drops the word on top of the stack.
  DemoScript& Discard() { return Store(kScratch); }
  // Jumps to the label when the variable holds the value.
  DemoScript& JumpIfEqual(std::int64_t variable, std::int64_t value, tools::Label label);
  DemoScript& Jump(tools::Label label);
  tools::Label NewLabel() { return a_.NewLabel(); }
  void Bind(tools::Label label) { a_.Bind(label); }
  tools::ScriptAssembler& assembler() { return a_; }
  // The program image, ending with a return.
  std::vector<std::uint8_t> Image();

 private:
  tools::ScriptAssembler a_;
  std::vector<std::pair<tools::Label, std::string>> texts_;
};

}  // namespace kve::demo
