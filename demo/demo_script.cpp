/*
 * Builds a program by appending instructions to one assembler through chained calls. A text goes
 * in as a pointer to a fresh label, while its characters wait in a list until Image writes them
 * out, so Image has to come last.
 */
#include "demo/demo_script.h"

namespace kve::demo {

DemoScript& DemoScript::Values(std::initializer_list<std::int64_t> values) {
  for (std::int64_t value : values) a_.Emit("push_i32", {value});
  return *this;
}

DemoScript& DemoScript::Text(const std::string& text) {
  const tools::Label label = a_.NewLabel();
  a_.Emit("push_code_pointer", {label});
  texts_.emplace_back(label, text);
  return *this;
}

DemoScript& DemoScript::Row(std::uint8_t group, std::uint8_t sub) {
  a_.EmitGroup(group, sub);
  return *this;
}

DemoScript& DemoScript::Store(std::int64_t variable) {
  // The value is already on the stack, so the variable's address goes on top of it.
  a_.Emit("push_i32", {variable});
  a_.Emit("store_value_first", {std::int64_t{2}});
  return *this;
}

DemoScript& DemoScript::Load(std::int64_t variable) {
  a_.Emit("push_i32", {variable});
  a_.Emit("load", {std::int64_t{2}});
  return *this;
}

DemoScript& DemoScript::JumpIfEqual(std::int64_t variable, std::int64_t value, tools::Label label) {
  Load(variable).Values({value});
  a_.Emit("eq");
  a_.Emit("branch_if_to", {std::int64_t{0}, label});
  return *this;
}

DemoScript& DemoScript::Jump(tools::Label label) {
  a_.Emit("jump", {label});
  return *this;
}

std::vector<std::uint8_t> DemoScript::Image() {
  // Ends execution before it can run into the text bytes placed behind it.
  a_.Emit("ret");
  for (const auto& [label, text] : texts_) {
    a_.Bind(label);
    a_.String(text);
  }
  return tools::MakeProgramImage(a_.Finish());
}

}  // namespace kve::demo
