// Helpers shared by the engine string tests.
#pragma once

#include <string>

#include "foundation/text/text_mode.h"

namespace kve::testing {

// Sets the engine text mode for one test and restores Shift-JIS mode afterwards.
class TextModeScope {
 public:
  explicit TextModeScope(std::uint32_t mode) { SetTextMode(mode); }
  ~TextModeScope() { SetTextMode(0); }
  TextModeScope(const TextModeScope&) = delete;
  TextModeScope& operator=(const TextModeScope&) = delete;
};

// Makes byte strings readable in failure messages.
inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace kve::testing
