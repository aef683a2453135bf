// The command-line picture tool: loads a picture the way the engine does and shows the bitmap,
// writes it as a compressed picture, or saves it as a common image file. The current folder is
// the data folder; NAME and IN are data file names (in ARC when given), or Linux paths of image
// files with --image; OUT is a Linux path.
//
//   picture dump [--archive ARC] [--image FLAG] NAME OUT
//       prints "W H FORMAT DX DY" ("none none" without a draw offset) and writes the bitmap's
//       rows, top first, without padding, at the format's bytes per pixel, to OUT
//   picture encode [--quality Q] [--archive ARC] [--image FLAG] IN OUT
//       writes the bitmap (format 1 or 2) as a compressed picture: version 1 (lossless), or with
//       --quality (0-100) version 2 (lossy)
//   picture save --type T [--quality Q] [--archive ARC] [--image FLAG] IN OUT
//       saves the bitmap as an image file of type T (0 BMP, 1 JPEG, 2 GIF, 3 TIFF, 4 PNG; JPEG
//       quality Q, 90 when not given)
//
// FLAG is the image-file loader's: 2 with alpha, 1 without, 3 the indices of an indexed or grey
// image, -1 by the image's own kind. encode and save print one line of what they wrote. A
// failure prints "picture: cannot load|encode|save FILE: CAUSE (0x%08X)" on the error stream
// with the cause in words and the step's result code.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kve::tools {

// Runs one command (args without the program name); returns the exit code: 0 done, 1 failed,
// 2 bad usage.
int RunPictureTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kve::tools
