// An X display of our own for the tests that need a real window system: an Xvfb server started
// for the object's lifetime. Tests skip when Xvfb is not installed.
#pragma once

#include <string>

namespace kve::testing {

class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // False when the server could not be started (for example, Xvfb is not installed).
  bool available() const { return !name_.empty(); }
  // The value for DISPLAY, such as ":3".
  const std::string& name() const { return name_; }

 private:
  int pid_ = -1;
  std::string name_;
};

}  // namespace kve::testing
