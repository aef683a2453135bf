// Writes the bundled demo game into the folder given as the only argument: its start program
// "launcher._vk", assembled here.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/script_assembler.h"

namespace {

// The start program: it leaves at once, so the engine starts, finds no script thread left and
// shuts down in order.
std::vector<std::uint8_t> LauncherProgram() {
  kve::tools::ScriptAssembler assembler;
  assembler.Emit("push_i8", {std::int64_t{0}});
  assembler.Emit("ret");
  return kve::tools::MakeProgramImage(assembler.Finish());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo <output folder>\n");
    return 2;
  }
  std::string path = std::string(argv[1]) + "/launcher._vk";
  std::vector<std::uint8_t> image = LauncherProgram();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  if (!out) {
    std::fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
