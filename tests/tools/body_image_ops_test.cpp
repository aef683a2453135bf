// imageop runs the bodies of the bitmap instructions by name: their results and out values are
// printed, and the encoding body writes the file a decoder reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/raw_picture.h"
#include "tests/support/temp_folder.h"
#include "tools/imageop/image_op_tool.h"

namespace kve::tools {
namespace {

TEST(BodyImageOpsTest, BodiesRunByName) {
  testing::TempFolder folder;
  const std::string encoded = (folder.path() / "mirrored.cbg").string();
  // All steps share one set of bitmaps and run in order, so later ones depend on earlier ones:
  // bitmap 1 is made, coloured and mirrored into 2, which is then read, encoded and freed.
  const std::vector<std::string> steps = {
      "run", "CreateBitmap",        "1", "3",          "1",          "1",      //
      "run", "ClearBitmap",         "1", "0x00112233",                         //
      "run", "SetBitmapDrawOffset", "1", "7",          "-2",                   //
      "run", "ReplaceBitmapColor",  "1", "0x00112233", "0x00445566",           //
      "run", "MirrorBitmap",        "2", "1",          "1",                    //
      "run", "ReadBitmapPixel",     "2", "2",          "0",                    //
      "run", "GetBitmapDrawOffset", "1",                                       //
      "run", "EncodeBitmap",        "2", "0",          "0",          encoded,  //
      "run", "EncodeBitmap",        "2", "1",          "101",        encoded,  //
      "run", "FreeBitmap",          "2",                                       //
      "run", "MirrorBitmap",        "3", "2",          "0"};
  std::ostringstream out;
  std::ostringstream err;
  // The exit code is 0 although two of the bodies return error results; those are printed like the
  // others.
  ASSERT_EQ(RunImageOpTool(steps, out, err), 0) << err.str();
  std::istringstream lines(out.str());
  std::vector<std::string> printed;
  for (std::string line; std::getline(lines, line);) printed.push_back(line);
  // One line is printed per step, so the indices below are step numbers from 0.
  ASSERT_EQ(printed.size(), 11u) << out.str();
  EXPECT_EQ(printed[0], "CreateBitmap = 0x00000000");
  EXPECT_EQ(printed[4], "MirrorBitmap = 0x00000000");
  // The pixel read from bitmap 2 has the replaced colour, so the mirrored copy was taken after the
  // replacement. Out values print in decimal.
  EXPECT_EQ(printed[5], "ReadBitmapPixel = 0x00000000 4478310");  // 0x445566
  EXPECT_EQ(printed[6], "GetBitmapDrawOffset = 0x00000001 7 -2");
  // Three pixels of 3 bytes make 9. This failed encode names the same file as step 7, and the size
  // check below shows that step 7's output is still there.
  EXPECT_EQ(printed[8], "EncodeBitmap = 0x80000018 9");  // the pixel bytes
  // Bitmap 2 was freed one step earlier, so it can't serve as a source.
  EXPECT_EQ(printed[10], "MirrorBitmap = 0x8000000A");

  std::ifstream file(encoded, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
  EXPECT_EQ(printed[7], "EncodeBitmap = 0x00000000 " + std::to_string(bytes.size()));
  const std::optional<std::size_t> size = CompressedBGDecodedSize(bytes);
  ASSERT_TRUE(size);
  std::vector<std::uint8_t> raw(*size);
  ASSERT_EQ(DecodeCompressedBG(raw, bytes), kResultOk);
  // The first byte after the header is the lowest one of 0x445566, as blue is stored first.
  EXPECT_EQ(raw[kRawPictureHeaderSize], 0x66);
}

}  // namespace
}  // namespace kve::tools
