// The dsc_pack and make_hash_list commands: help, argument errors that name the problem, the one
// line they print on success, and what they write read back by the engine's own readers; and
// the help of every other tool.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/containers/dsc_container.h"
#include "foundation/containers/hash_list.h"
#include "foundation/numeric/little_endian.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_tool.h"
#include "tools/dsc_pack_tool.h"
#include "tools/hash_list_tool.h"
#include "tools/imageop/image_op_tool.h"
#include "tools/kx/kx_tool.h"
#include "tools/picture_tool.h"

namespace kve::tools {
namespace {

using Tool = int (*)(std::span<const std::string>, std::ostream&, std::ostream&);

// What one run of a tool leaves behind: its exit code and the full text of both streams.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// The tools share one signature and write to the streams they are given, so they run in-process
// and nothing has to be captured from the real standard output.
Outcome RunTool(Tool tool, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = tool(args, out, err);
  return {code, out.str(), err.str()};
}

// Text without a line feed comes back whole, because find then returns npos and substr stops at
// the end.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(CommandLineTools, AnswerHelpAndNameArgumentErrors) {
  // Code 2 marks a bad command line and 1 a failure while working, such as an input that can't be
  // opened. The seed is a 32-bit number, so 4294967296, one above the largest, is refused just
  // like "abc".
  const struct {
    Tool tool;
    std::vector<std::string> args;
    int code;
    std::string first_line;  // of the standard error, or of the output for code 0
  } cases[] = {
      {RunDscPackTool, {"--help"}, 0, "usage: dsc_pack INPUT OUTPUT [SEED]"},
      {RunDscPackTool, {"in"}, 2, "dsc_pack: needs an INPUT and an OUTPUT"},
      {RunDscPackTool, {"a", "b", "c", "d"}, 2, "dsc_pack: takes at most INPUT, OUTPUT and SEED"},
      {RunDscPackTool,
       {"x", "y", "abc"},
       2,
       "dsc_pack: the seed \"abc\" is no number from 0 to 4294967295"},
      {RunDscPackTool,
       {"x", "y", "4294967296"},
       2,
       "dsc_pack: the seed \"4294967296\" is no number from 0 to 4294967295"},
      {RunDscPackTool, {"/no/such/input", "y"}, 1, "dsc_pack: cannot open /no/such/input"},
      {RunHashListTool, {"--help"}, 0, "usage: make_hash_list [--v1] OUTPUT FOLDER NAME..."},
      {RunArchiveTool,
       {"--help"},
       0,
       "usage: arc pack [--format packfile|arc20|dorapggefa10] FOLDER ARCHIVE"},
      {RunKxTool,
       {"--help"},
       0,
       "usage: kx pack-pcm16 [--rate R --channels C] [--loop-start N] IN OUT"},
      {RunPictureTool,
       {"--help"},
       0,
       "usage: picture dump [--archive ARC] [--image FLAG] NAME OUT"},
      {RunImageOpTool, {"--help"}, 0, "usage: imageop [-w N] STEP..."},
      {RunImageOpTool, {}, 2, "imageop: needs a STEP"},
      {RunHashListTool,
       {"--v2", "KVE.hvl", "game", "a.arc"},
       2,
       "make_hash_list: unknown option --v2"},
      {RunHashListTool,
       {"--v1", "KVE.hvl", "game"},
       2,
       "make_hash_list: needs an OUTPUT, a FOLDER and a NAME"},
      {RunHashListTool,
       {"KVE.hvl", "/no/such/game", "a.arc"},
       1,
       "make_hash_list: cannot read a.arc in /no/such/game"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunTool(c.tool, c.args);
    EXPECT_EQ(outcome.code, c.code) << c.first_line;
    // Help is expected on standard output and errors on the error stream, so the exit code decides
    // which one is compared.
    EXPECT_EQ(FirstLine(c.code == 0 ? outcome.out : outcome.err), c.first_line);
    // For a bad command line the usage text must follow the named problem; for code 1 it isn't
    // asked for.
    if (c.code == 2) {
      EXPECT_NE(outcome.err.find("usage: "), std::string::npos) << c.first_line;
    }
  }
}

TEST(CommandLineTools, DscPackWritesAContainerAndSaysSoInOneLine) {
  testing::TempFolder temp;
  // The repeated phrase gives the packer matches to find, so decoding has to restore copied
  // stretches as well as single characters.
  const std::string text = "a text, a text, a text that repeats";
  temp.Write("in.txt", text);
  const std::string in = (temp.path() / "in.txt").string();
  const std::string out = (temp.path() / "out.dsc").string();
  // The seed may be written in hexadecimal: 0x10 is stored as 16.
  const Outcome outcome = RunTool(RunDscPackTool, {in, out, "0x10"});
  ASSERT_EQ(outcome.code, 0) << outcome.err;
  std::ifstream file(out, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> container((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(outcome.out, "packed " + in + " (" + std::to_string(text.size()) + " bytes) into " +
                             out + " (" + std::to_string(container.size()) + " bytes)\n");
  EXPECT_EQ(outcome.err, "");
  // The seed is stored in the container as a little-endian 32-bit value at byte 16.
  EXPECT_EQ(ReadU32Le(container.data() + 16), 0x10u);
  // The decoder fills a buffer that already has its final size, so the size is read from the
  // container first.
  std::vector<std::uint8_t> decoded(DscDecodedSize(container));
  ASSERT_TRUE(DscDecompress(decoded, container));
  EXPECT_EQ(std::string(decoded.begin(), decoded.end()), text);
}

TEST(CommandLineTools, MakeHashListWritesTheListAndSaysSoInOneLine) {
  testing::TempFolder temp;
  temp.Write("game/data01.arc", "first");
  temp.Write("game/sub/data02.arc", "second");
  const std::string list = (temp.path() / "KVE.hvl").string();
  // File names are given relative to the folder argument, and one in a subfolder keeps its sub/
  // prefix. The list itself is written outside that folder.
  const Outcome outcome = RunTool(RunHashListTool, {"--v1", list, (temp.path() / "game").string(),
                                                    "data01.arc", "sub/data02.arc"});
  ASSERT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "wrote the hash list " + list + " of 2 files\n");
  // The engine's reader gets the engine form of the path. The file name is appended directly, so
  // that folder path must already end in a separator.
  ASSERT_EQ(ReadHashList((temp.EnginePath() + "KVE.hvl").c_str()), kResultOk);
  EXPECT_EQ(GetHashList().size(), 2u);
  // The list that was read is held outside this test, reached through GetHashList, so it is freed
  // here to keep it from carrying over into later tests.
  FreeHashList();
}

}  // namespace
}  // namespace kve::tools
