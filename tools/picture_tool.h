// The command-line picture tool: loads a picture the way the engine does and shows the bitmap,
// writes it as a compressed picture, or saves it as a common image file. The current folder is
// the data folder; NAME and IN are data file names (in ARC when given), or Linux paths of image
// files with --image; OUT is a Linux path.
//
//   picture dump [--archive ARC] [--image FLAG] NAME OUT
//       prints "W H FORMAT DX DY" ("none none" without a draw offset) and writes the bitmap's
//       rows, top first, without padding, at the format's bytes per pixel, to OUT
//   picture encode [--archive ARC] [--image FLAG] IN OUT
//       writes the bitmap (format 1 or 2) as a version-1 compressed picture
//   picture save --type T [--quality Q] [--archive ARC] [--image FLAG] IN OUT
//       saves the bitmap as an image file of type T (0 BMP, 1 JPEG, 2 GIF, 3 TIFF, 4 PNG; JPEG
//       quality Q, 90 when not given) and prints the result as 0x%08X
//
// A load that fails prints "error 0x%08X" with the loader's result.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kve::tools {

// Runs one command (args without the program name); returns the exit code: 0 done, 1 failed,
// 2 bad usage.
int RunPictureTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kve::tools
