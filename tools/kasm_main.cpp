// The `kasm` command: see tools/kasm/kasm_tool.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/kasm/kasm_tool.h"

// The program's own name is dropped; the tool's result becomes the exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kve::tools::RunKasmTool(args, std::cout, std::cerr);
}
