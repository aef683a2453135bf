// The `imageop` test tool: runs image operations on numbered bitmaps step by step, to make and
// check fixtures for tests and benchmarks.
//
//   imageop [-w N] STEP...
//     new N WIDTH HEIGHT FORMAT   makes bitmap N (zeroed pixels)
//     run NAME ARG...             runs the operation NAME with its arguments in the order the
//                                 operation takes them (see image_op_arguments.h; out arguments
//                                 are left out) and prints "NAME = 0x%08X" of its result when
//                                 it has one
//     save N FILE                 writes bitmap N's pixels: formats 0-3 packed as
//                                 ReadBitmapPixels packs them, other formats as rows of
//                                 width x bytes per pixel
//   -w N installs an image job pool of N workers, so that band-capable operations split their
//   work; without it nothing is split.
//
// Paths are Linux paths. Steps run in order until one fails.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kve::tools {

// Runs the steps (args without the program name): 0 when every step ran, 2 with a message on
// err for a bad step.
int RunImageOpTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kve::tools
