// The `arc` command: see tools/archive_tool.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/archive_tool.h"

// Passes the arguments without the program name to RunArchiveTool and returns its exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kve::tools::RunArchiveTool(args, std::cout, std::cerr);
}
