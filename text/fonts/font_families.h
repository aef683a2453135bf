// The installed font families of a character set as scripts see them: names in the engine's
// current text code page, with the two default faces added for charset 128 when the system did
// not list them. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kve::fonts {

// The names in the order listed; names that the text code page cannot hold are left out.
std::vector<std::string> ListFontFaces(std::uint32_t charset);
// With a buffer: writes the names, each followed by a NUL, as long as they fit in capacity bytes,
// and returns how many it wrote. Without one (null): the bytes that all of them need.
std::uint32_t EnumFontFaces(char* buffer, std::size_t capacity, std::uint32_t charset);

}  // namespace kve::fonts
