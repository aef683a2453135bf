// Where the inline tags of a message text are: a tag is "<", a body of at least one character
// and ">". Without the closing ">", with an empty body or with a body of more than 255 code
// units, the "<" is an ordinary character.
#pragma once

#include <cstddef>
#include <string_view>

namespace kve::layout {

inline constexpr std::size_t kMaxTagBody = 255;

// The length of the tag that starts at the position (in code units of the text); 0 for none.
template <typename Char>
std::size_t TagLengthAt(std::basic_string_view<Char> text, std::size_t position) {
  if (position + 2 >= text.size() || text[position] != Char('<')) return 0;
  // The body and its closing ">" lie within the next kMaxTagBody + 1 code units.
  const std::size_t close = text.substr(position + 1, kMaxTagBody + 1).find(Char('>'), 1);
  return close == std::basic_string_view<Char>::npos ? 0 : close + 2;
}

}  // namespace kve::layout
