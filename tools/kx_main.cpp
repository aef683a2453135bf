// The `kx` command: see tools/kx/kx_tool.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/kx/kx_tool.h"

// Hands the arguments after the program name to RunKxTool and returns its exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kve::tools::RunKxTool(args, std::cout, std::cerr);
}
