// The `imageop` command: see tools/imageop/image_op_tool.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/imageop/image_op_tool.h"

// Drops the program name and hands the other arguments to RunImageOpTool, whose result becomes the
// exit status.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kve::tools::RunImageOpTool(args, std::cout, std::cerr);
}
