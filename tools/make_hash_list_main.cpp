// The `make_hash_list` command: see tools/hash_list_tool.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/hash_list_tool.h"

// Hands the arguments after the program name to RunHashListTool and returns its result as the exit
// code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kve::tools::RunHashListTool(args, std::cout, std::cerr);
}
