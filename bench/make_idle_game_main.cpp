// Writes the idle game into the folder given as the only argument: a start program whose one
// thread ends its turn every frame ($805F) and never ends, like a game waiting for input.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/script_assembler.h"

namespace {

std::vector<std::uint8_t> IdleProgram() {
  kve::tools::ScriptAssembler assembler;
  const kve::tools::Label loop = assembler.NewLabel();
  assembler.Bind(loop);
  assembler.EmitGroup(0x80, 0x5F);
  assembler.Emit("jump", {loop});
  return kve::tools::MakeProgramImage(assembler.Finish());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_idle_game <output folder>\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/launcher._vk";
  const std::vector<std::uint8_t> image = IdleProgram();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  if (!out) {
    std::fprintf(stderr, "make_idle_game: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("wrote %s\n", path.c_str());
  return 0;
}
