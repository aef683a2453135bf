// The picture tool over a folder of pictures made by our writers: dump, encode and save, loads
// from archives and image files, and its failures.
#include "tools/picture_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "graphics/pictures/compressed_picture.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"
#include "tools/picture_writer.h"

namespace kve::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Runs the tool in the folder, the current folder while it runs.
class PictureToolTest : public ::testing::Test {
 protected:
  // Relative names in the arguments resolve in the folder, and messages repeat them without the
  // temporary path. The old directory is restored afterwards, so tests must read results through
  // folder_.path().
  int Run(std::vector<std::string> args) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    out_.str("");
    err_.str("");
    const int code = RunPictureTool(args, out_, err_);
    std::filesystem::current_path(previous);
    return code;
  }

  testing::TempFolder folder_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(PictureToolTest, DumpEncodeAndDumpAgain) {
  // Three 24-bit pixels make a row of 9 bytes, which the BMP format pads to 12. The padding must
  // not turn up in the dumped rows.
  Bytes bgr(18);
  for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<std::uint8_t>(i * 11);
  folder_.Write("a.bmp", MakeBmp(BmpFieldsOf(3, 2, 24), bgr));
  ASSERT_EQ(Run({"dump", "a.bmp", "a.rows"}), 0) << err_.str();
  // Width, height, format and the two offsets, which read "none" for a picture that carries none.
  EXPECT_EQ(out_.str(), "3 2 1 none none\n");
  Bytes expected;
  for (std::size_t i = 0; i < 18; i += 3)
    expected.insert(expected.end(), {bgr[i], bgr[i + 1], bgr[i + 2], 0});
  // A dump of a 24-bit picture has 4 bytes a pixel, the fourth being 0.
  EXPECT_EQ(ReadFile(folder_.path() / "a.rows"), expected);

  ASSERT_EQ(Run({"encode", "a.bmp", "a.cbg"}), 0) << err_.str();
  const Bytes file = ReadFile(folder_.path() / "a.cbg");
  ASSERT_GE(file.size(), 48u);
  // The version is at byte 46, which is why the size is checked first.
  EXPECT_EQ(file[46], 1);
  EXPECT_EQ(out_.str(), "picture: wrote a.cbg, a compressed picture of version 1 (" +
                            std::to_string(file.size()) + " bytes)\n");
  ASSERT_EQ(Run({"dump", "a.cbg", "b.rows"}), 0);
  EXPECT_EQ(out_.str(), "3 2 1 none none\n");
  // Without --quality the encoding loses nothing: the rows equal those dumped from the bitmap.
  EXPECT_EQ(ReadFile(folder_.path() / "b.rows"), expected);
}

TEST_F(PictureToolTest, EncodeWithAQualityWritesVersionTwo) {
  Bytes bgra(16 * 8 * 4);
  // Runs from 60 to 156, away from both ends of the byte range, and gives the fourth byte varying
  // values as well.
  for (std::size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<std::uint8_t>(60 + i % 97);
  folder_.Write("b.bmp", MakeBmp(BmpFieldsOf(16, 8, 32), bgra));
  ASSERT_EQ(Run({"encode", "--quality", "100", "b.bmp", "b.cbg"}), 0) << err_.str();
  const Bytes file = ReadFile(folder_.path() / "b.cbg");
  ASSERT_GE(file.size(), 180u);
  EXPECT_EQ(file[46], 2);
  EXPECT_NE(out_.str().find("a compressed picture of version 2"), std::string::npos);
  ASSERT_EQ(Run({"dump", "b.cbg", "b.rows"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "16 8 2 none none\n");
  const Bytes rows = ReadFile(folder_.path() / "b.rows");
  // The bitmap goes through the same dump, so both sides have the same layout and only the
  // encoding can make them differ.
  ASSERT_EQ(Run({"dump", "b.bmp", "source.rows"}), 0);
  const Bytes source = ReadFile(folder_.path() / "source.rows");
  ASSERT_EQ(rows.size(), source.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Colour bytes may be off by up to 6 at quality 100, while every fourth byte has to match
    // exactly.
    ASSERT_LE(std::abs(rows[i] - source[i]), i % 4 == 3 ? 0 : 6) << i;
  }
  // A quality above 100, and a quality given to dump at all, are usage errors and answer 2.
  EXPECT_EQ(Run({"encode", "--quality", "101", "b.bmp", "c.cbg"}), 2);
  EXPECT_EQ(Run({"dump", "--quality", "50", "b.bmp", "c.rows"}), 2);
}

TEST_F(PictureToolTest, ArchivesOffsetsAndImageFiles) {
  RawPictureHeader header;
  header.width = 2;
  header.height = 1;
  header.bits_per_pixel = 8;
  // With the flag set, the dump line below shows 5 and 6 where other pictures show "none none".
  header.offset_flag = 1;
  header.offset_x = 5;
  header.offset_y = 6;
  ArchiveWriter writer(ArchiveFormat::kArc20);
  const Bytes raw = MakeRawPicture(header, Bytes{7, 8});
  ASSERT_TRUE(writer.Add("face.bg", raw));
  // The name is appended without a separator, so EnginePath has to end in one; the tool then finds
  // the archive by its bare name.
  ASSERT_TRUE(writer.WriteFile(folder_.EnginePath() + "pictures.arc"));
  ASSERT_EQ(Run({"dump", "--archive", "pictures.arc", "face.bg", "face.rows"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "2 1 3 5 6\n");
  // Format 3 keeps one byte a pixel: the 8-bit values come out as stored and are not widened to
  // four bytes.
  EXPECT_EQ(ReadFile(folder_.path() / "face.rows"), (Bytes{7, 8}));
  // An 8-bit bitmap cannot be encoded.
  EXPECT_EQ(Run({"encode", "--archive", "pictures.arc", "face.bg", "face.cbg"}), 1);
  EXPECT_EQ(err_.str(),
            "picture: cannot encode face.bg: only pictures of format 1 or 2 (24 or 32 bits) "
            "encode\n");

  folder_.Write("b.bmp", MakeBmp(BmpFieldsOf(1, 1, 24), Bytes{1, 2, 3}));
  ASSERT_EQ(Run({"save", "--type", "4", "b.bmp", "b.png"}), 0);
  EXPECT_EQ(out_.str(), "picture: wrote b.png, a PNG file\n");
  ASSERT_EQ(Run({"dump", "--image", "2", "b.png", "b.rows"}), 0);
  EXPECT_EQ(out_.str(), "1 1 2 none none\n");
  // The source has no alpha, so asking for it with --image 2 fills in 255, whereas the direct dump
  // of a 24-bit bitmap has 0 there.
  EXPECT_EQ(ReadFile(folder_.path() / "b.rows"), (Bytes{1, 2, 3, 255}));
  // Here 101 gets as far as the encoder and answers 1, a failure. The encode command refuses the
  // same value as bad usage with 2.
  EXPECT_EQ(Run({"save", "--type", "1", "--quality", "101", "b.bmp", "b.jpg"}), 1);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(),
            "picture: cannot save b.jpg: the encoder refused it or the file could not be written "
            "(0x80000005)\n");
}

TEST_F(PictureToolTest, FailuresAndUsage) {
  // The code depends on how the picture was to be loaded: a missing file gives 0x80000019 by the
  // plain and archive ways, but 0x80000001 or 0xFFFFFFFF with --image.
  const std::pair<std::vector<std::string>, std::string> failures[] = {
      {{"dump", "missing.bg", "x"}, "cannot load missing.bg: no such file (0x80000019)"},
      {{"dump", "--archive", "none.arc", "missing.bg", "x"},
       "cannot load missing.bg from none.arc: no such file (0x80000019)"},
      {{"dump", "--image", "-1", "missing.png", "x"},
       "cannot load missing.png: no such file (0x80000001)"},
      {{"dump", "--image", "2", "missing.png", "x"},
       "cannot load missing.png: no such file, or its pixels cannot be had as this --image "
       "value asks (0xFFFFFFFF)"},
      {{"encode", "flat.bmp", "x"},
       "cannot load flat.bmp: a picture without pixels, or cut short (0x80000006)"},
  };
  // A width of 0 leaves no pixels. The file has to exist before the loop, or its row would get the
  // message for a missing one.
  folder_.Write("flat.bmp", MakeBmp(BmpFieldsOf(0, 1, 24), Bytes{}));
  for (const auto& [args, message] : failures) {
    EXPECT_EQ(Run(args), 1) << message;
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "picture: " + message + "\n");
  }
  // Too few names, an unknown command, save without --type, an option that belongs to another
  // command, a value that is no number and an option without its value. None of the named files
  // exists, so code 2 rather than 1 shows that the arguments are checked before loading.
  const std::vector<std::vector<std::string>> usage = {
      {},
      {"dump", "a"},
      {"show", "a", "b"},
      {"save", "a", "b"},
      {"dump", "--type", "1", "a", "b"},
      {"dump", "--image", "x", "a", "b"},
      {"dump", "a", "b", "--archive"},
  };
  for (const auto& args : usage) {
    EXPECT_EQ(Run(args), 2) << args.size();
    EXPECT_NE(err_.str().find("--image FLAG"), std::string::npos);
  }
  // Help that was asked for is a success and goes to the output; after a usage error the same kind
  // of text goes to the error stream.
  ASSERT_EQ(Run({"--help"}), 0);
  // The usage names the values of --image.
  for (const char* value : {"2 with alpha", "1 without", "3 the indices", "-1 by the image's"}) {
    EXPECT_NE(out_.str().find(value), std::string::npos) << value;
  }
}

}  // namespace
}  // namespace kve::tools
