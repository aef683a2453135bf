// The `dsc_pack` command: see tools/dsc_pack_tool.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/dsc_pack_tool.h"

// Drops the program name; the exit code is whatever RunDscPackTool returns, usage errors included.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kve::tools::RunDscPackTool(args, std::cout, std::cerr);
}
