// Copying a finished text into a caller's fixed-size buffer: either the whole text and its
// terminator fit, or nothing is written.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

namespace kve {

template <typename Unit>
bool CopyWithTerminator(std::span<Unit> dest, std::basic_string_view<Unit> text) {
  if (text.size() >= dest.size()) return false;
  std::copy(text.begin(), text.end(), dest.begin());
  dest[text.size()] = Unit{0};
  return true;
}

}  // namespace kve
