// The demo's programs as kasm sources beside the demo: each assembles to exactly the program the
// demo's build writes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/build_paths.h"
#include "tools/kasm/instruction_reference.h"
#include "tools/kasm/kasm_assembler.h"

namespace kve {
namespace {

// A file that cannot be opened yields an empty vector, not an error, so callers check for
// emptiness. Binary mode keeps the bytes unchanged for the exact comparison.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

TEST(DemoSourcesTest, DemoSourcesAssembleToTheDemosPrograms) {
  const tools::GroupRowNames names(tools::EngineInstructionRows());
  for (const std::string program : {"launcher", "scene"}) {
    const std::vector<std::uint8_t> source =
        FileBytes(std::string(KVE_SOURCE_DIR) + "/demo/" + program + ".kasm");
    // An empty result means a missing or empty source. The assertion ends the whole test, so if
    // launcher fails here, scene is not tried.
    ASSERT_FALSE(source.empty()) << program;
    const std::vector<std::uint8_t> built =
        FileBytes(std::string(KVE_DEMO_DIR) + "/data/" + program + "._vk");
    ASSERT_FALSE(built.empty()) << program;
    // A mismatch is only recorded, so a differing launcher still lets scene be compared.
    EXPECT_EQ(tools::AssembleSource(std::string(source.begin(), source.end()), program, names),
              built)
        << program << ": write it again with kasm --disassemble";
  }
}

}  // namespace
}  // namespace kve
