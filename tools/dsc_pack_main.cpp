// dsc_pack: packs a file into a "DSC FORMAT 1.00" container.
// Usage: dsc_pack INPUT OUTPUT [SEED]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/dsc_encoder.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: dsc_pack INPUT OUTPUT [SEED]\n");
    return 2;
  }
  try {
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
      std::fprintf(stderr, "dsc_pack: cannot open %s\n", argv[1]);
      return 1;
    }
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(input)),
                                         std::istreambuf_iterator<char>());
    const auto seed = argc == 4 ? static_cast<std::uint32_t>(std::stoul(argv[3], nullptr, 0)) : 0u;
    const std::vector<std::uint8_t> container = kve::tools::DscEncode(data, seed);
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output.write(reinterpret_cast<const char*>(container.data()),
                 static_cast<std::streamsize>(container.size()));
    if (!output) {
      std::fprintf(stderr, "dsc_pack: cannot write %s\n", argv[2]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dsc_pack: %s\n", e.what());
    return 1;
  }
  return 0;
}
