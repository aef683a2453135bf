// The command-line movie tool: writes ZEL movie files from pictures, for tests and game data made
// by our own tools. The current folder is the data folder; each IN is a data file name loaded as
// the engine loads pictures, one frame each, all of one size, 24-bit (format 1) or 32-bit
// (format 2). OUT is a Linux path.
//
//   movie zel [--version V] [--quality Q] [--format F] [--value N] OUT IN...
//       V 0 (the default): first-generation frames, frame 0 a key frame and every later one a
//       delta frame against the picture before it; V 0x10000 or 0x10001: block-transform key
//       frames at quality Q (0-100, 90 when not given). F: the header's pixel format (1 for
//       24-bit and 2 for 32-bit pictures when not given); N: the header's word at 36 (0).
//       Prints "W H BITS FORMAT FRAMES".
//
// Exit codes: 0 written; 1 with "error: ..." when a picture cannot be loaded, the pictures differ
// in size or depth, encoding fails or OUT cannot be written; 2 for a bad command line.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "tools/zel_writer.h"

namespace kve::tools {

// The loaded bitmap as a picture of 3 (format 1) or 4 (format 2) bytes per pixel (BGR, BGRA);
// nothing for another format or an empty bitmap.
std::optional<MoviePicture> TakeMoviePicture(std::uint32_t bitmap);

std::string_view MovieToolUsage();
// A number 0..0xFFFFFFFF in C notation (decimal, 0x hex, 0 octal).
std::optional<std::uint32_t> ParseToolNumber(const std::string& text);

int RunMovieTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kve::tools
