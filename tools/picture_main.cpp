// The `picture` command: see tools/picture_tool.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/picture_tool.h"

// Passes the arguments after the program name to RunPictureTool and returns its exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kve::tools::RunPictureTool(args, std::cout, std::cerr);
}
