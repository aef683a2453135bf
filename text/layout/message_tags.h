// Where the inline tags of a message text are: a tag is "<", a body of at least one character
// and ">". Without the closing ">", or with an empty body, the "<" is an ordinary character.
#pragma once

#include <cstddef>
#include <string_view>

namespace kve::layout {

// The length of the tag that starts at the position (in code units of the text); 0 for none.
template <typename Char>
std::size_t TagLengthAt(std::basic_string_view<Char> text, std::size_t position) {
  if (position + 2 >= text.size() || text[position] != Char('<')) return 0;
  const std::size_t close = text.find(Char('>'), position + 2);
  return close == std::basic_string_view<Char>::npos ? 0 : close - position + 1;
}

}  // namespace kve::layout
