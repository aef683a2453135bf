// The start programs of the game tests: scripts whose instructions can name texts kept in their
// own code and that gather their results in the save-data area, which they write to files the
// tests read back.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/script_assembler.h"

namespace kve::testing {

// Where the scripts gather their results: the save-data area.
inline constexpr std::int64_t kResults = 0x2000;

class Script {
 public:
  // Pushes a pointer to the text (stored after the code).
  void Text(const std::string& text) {
    const tools::Label label = a_.NewLabel();
    a_.Emit("push_code_pointer", {label});
    texts_.push_back({label, text});
  }
  void Value(std::int64_t value) { a_.Emit("push_i32", {value}); }
  void Values(std::initializer_list<std::int64_t> values) {
    for (std::int64_t value : values) Value(value);
  }
  // An instruction of a graphics group ($90, $91, $92).
  void Graphics(std::uint8_t group, std::uint8_t sub) { a_.EmitGroup(group, sub); }
  void System(std::uint8_t sub) { a_.EmitGroup(0x80, sub); }
  void System81(std::uint8_t sub) { a_.EmitGroup(0x81, sub); }
  // Stores the value on top of the stack at results + offset.
  void Keep(std::int64_t offset) {
    Value(kResults + offset);
    a_.Emit("store_value_first", {std::int64_t{2}});
  }
  tools::ScriptAssembler& assembler() { return a_; }
  std::vector<std::uint8_t> Image() {
    a_.Emit("ret");
    for (const auto& [label, text] : texts_) {
      a_.Bind(label);
      a_.String(text);
    }
    return tools::MakeProgramImage(a_.Finish());
  }

 private:
  tools::ScriptAssembler a_;
  std::vector<std::pair<tools::Label, std::string>> texts_;
};

inline std::vector<std::uint32_t> ReadWords(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

}  // namespace kve::testing
