// The window procedure's input calls answered by the virtual buttons and the pointer: the part
// of the shell services that keyboard and mouse input owns. The engine's services derive from it.
#pragma once

#include "shell/pointer_input.h"
#include "shell/shell_services.h"
#include "shell/virtual_buttons.h"

namespace kve {

class InputServices : public ShellServices {
 public:
  void CountInputEvent() override { kve::CountInputEvent(); }
  bool KeyHasUserValue(std::uint32_t key) override {
    return key < kVirtualButtonCount && GetVirtualButton(key).user_value != 0;
  }
  bool OnVirtualButtonDown(std::uint32_t key) override {
    return key < kVirtualButtonCount && kve::OnVirtualButtonDown(key) != 0;
  }
  void OnVirtualButtonUp(std::uint32_t key) override {
    if (key < kVirtualButtonCount) kve::OnVirtualButtonUp(key);
  }
  void OnMouseMessage(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override {
    kve::OnMouseMessage(message, wparam, lparam);
  }
};

}  // namespace kve
