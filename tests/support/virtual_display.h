// An X display of our own for the tests that need a real window system: an Xvfb server started
// for the object's lifetime, and what a player would see on it, read back from the server: which
// windows are mapped and their pixels. Tests skip when Xvfb is not installed.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kve::testing {

// A window's pixels as the X server holds them: rows from the top, 8-bit red, green and blue.
struct WindowPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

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

  // The titles of every window on the display, as the window system shows them to the user
  // (UTF-8 names first, then the plain ones); empty when the display cannot be reached.
  std::vector<std::string> WindowTitles() const;
  // The first window (in the tree, from the root) whose title starts with the text and that is
  // mapped and viewable; waits for one until the deadline. 0 when none came.
  std::uint64_t WaitForViewableWindow(const std::string& title_start,
                                      std::chrono::milliseconds deadline) const;
  // Whether the window is mapped and viewable now (false for a window that is gone).
  bool IsShown(std::uint64_t window) const;
  // The window's inside as the server shows it on the screen; nothing when the window is gone or
  // not viewable. The server's visual is TrueColor of 24 bits, so every pixel reads back exactly.
  std::optional<WindowPixels> ReadWindowPixels(std::uint64_t window) const;
  // Asks the window to close as a window manager does when the user clicks its close button
  // (WM_DELETE_WINDOW); false when the window does not take that request.
  bool RequestClose(std::uint64_t window) const;
  // Minimises or restores the window as a window manager would (the server has none): the
  // window's _NET_WM_STATE gains or loses _NET_WM_STATE_HIDDEN. False when the display cannot be
  // reached.
  bool SetMinimised(std::uint64_t window, bool minimised) const;

 private:
  int pid_ = -1;
  std::string name_;
};

}  // namespace kve::testing
