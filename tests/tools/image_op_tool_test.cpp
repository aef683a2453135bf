// The imageop tool: steps that make, fill, process and save bitmaps, the same bytes with a job
// pool, results printed in hex, windows and tables as arguments, and bad steps refused.
#include "tools/imageop/image_op_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/filters/filter_image.h"
#include "graphics/image_descriptor.h"
#include "tests/support/temp_folder.h"
#include "tools/imageop/image_op_arguments.h"
#include "tools/picture_writer.h"

namespace kve::tools {
namespace {

using testing::TempFolder;

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Runs the tool inside the test process with string streams in place of the console, so the exit
// code, the results and the error text can be checked separately.
ToolRun RunTool(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunImageOpTool(args, out, err);
  return {code, out.str(), err.str()};
}

// Binary mode keeps the bytes free of newline translation. A file that cannot be opened gives an
// empty vector, so comparing it with expected pixels fails.
std::vector<std::uint8_t> Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A table file of u32 values.
std::string WriteTable(const TempFolder& folder, const std::string& name,
                       const std::vector<std::uint32_t>& values) {
  std::string bytes(values.size() * 4, '\0');
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<char>(values[i] >> (8 * b));
  }
  // The leading @ marks the argument as a table to be read from a file.
  return "@" + folder.Write(name, bytes).string();
}

// Each test gets a new folder and table file. pixels_ and the file behind table_ hold the same
// values, so a test can hand one to the library and the other to the tool and compare the results.
class ImageOpToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 40 x 80 32-bit picture with alpha, as the fixture of the runs below.
    for (std::uint32_t i = 0; i < 40 * 80; ++i) pixels_.push_back(i * 2654435761u);
    table_ = WriteTable(folder_, "pixels.bin", pixels_);
  }

  // The steps depend on their order. Bitmap 2 is made first as the target, WriteBitmapPixels then
  // makes bitmap 1 from the table without a new step of its own, and FilterImage reads bitmap 1
  // into bitmap 2 before the save. Format 2 has four bytes per pixel, so the saved file has 40 x
  // 80 x 4 = 12800 bytes.
  std::vector<std::string> FilterSteps(const std::string& saved) {
    return {"new", "2",           "40", "80", "2",    "run",      "WriteBitmapPixels",
            "1",   "40",          "80", "2",  table_, "none",     "0",
            "run", "FilterImage", "2",  "1",  "2",    "0xC0FFEE", "200",
            "1",   "save",        "2",  saved};
  }

  TempFolder folder_;
  std::vector<std::uint32_t> pixels_;
  std::string table_;
};

TEST_F(ImageOpToolTest, StepsGiveTheLibrarysPixels) {
  const std::string saved = (folder_.path() / "filtered.raw").string();
  const ToolRun run = RunTool(FilterSteps(saved));
  ASSERT_EQ(run.code, 0) << run.err;
  // Results are printed as the operations return them, and success differs between them:
  // WriteBitmapPixels gives 1, while FilterImage gives 0.
  EXPECT_EQ(run.out, "WriteBitmapPixels = 0x00000001\nFilterImage = 0x00000000\nwrote " + saved +
                         ", bitmap 2 (40 x 80, 12800 bytes)\n");

  std::vector<std::uint8_t> expected(40 * 80 * 4);
  // The descriptor takes a pointer to writable bytes, so it gets a copy and pixels_ stays as the
  // table file has it. A row is 40 x 4 = 160 bytes.
  std::vector<std::uint32_t> source = pixels_;
  const ImageDescriptor from{
      reinterpret_cast<std::uint8_t*>(source.data()), 160, 40, 80, kPixel32, 4};
  const ImageDescriptor to{expected.data(), 160, 40, 80, kPixel32, 4};
  ASSERT_EQ(FilterImage(to, from, 2, 0xC0FFEE, 200, false), 0u);
  EXPECT_EQ(Contents(saved), expected);

  // Split over a pool of four workers, the bytes are the same.
  const std::string banded = (folder_.path() / "banded.raw").string();
  // The worker count goes in front of the first step.
  std::vector<std::string> args = {"-w", "4"};
  for (const std::string& arg : FilterSteps(banded)) args.push_back(arg);
  ASSERT_EQ(RunTool(args).code, 0);
  EXPECT_EQ(Contents(banded), expected);
}

TEST_F(ImageOpToolTest, WindowsPackingAndResults) {
  const std::string mask = (folder_.path() / "mask.raw").string();
  const std::string rgb = (folder_.path() / "rgb.raw").string();
  const std::string vectors = (folder_.path() / "vectors.raw").string();
  // Bitmap 1 has one byte per pixel and starts as zeros, so inverted pixels show as 255. Its
  // window, 1:1,1,2,5, asks for five rows from row 1, but only two are left. Bitmap 2 has three
  // bytes per pixel and bitmap 3 has four. The last step inverts a mask in the 24-bit bitmap 2,
  // which the operation turns down.
  const ToolRun run = RunTool({"new",
                               "1",
                               "4",
                               "3",
                               "3",
                               "run",
                               "InvertMask8",
                               "1:1,1,2,5",
                               "save",
                               "1",
                               mask,
                               "new",
                               "2",
                               "2",
                               "1",
                               "1",
                               "run",
                               "FillBitmap",
                               "2",
                               "0x7F123456",
                               "save",
                               "2",
                               rgb,
                               "new",
                               "3",
                               "2",
                               "1",
                               "4",
                               "save",
                               "3",
                               vectors,
                               "run",
                               "GradationBlur",
                               "2",
                               "2",
                               "6",
                               "1",
                               "run",
                               "InvertMask8",
                               "2"});
  // An operation that returns 0 does not fail the run: the last InvertMask8 prints 0x00000000 and
  // the exit code is still 0. Only a step that cannot be carried out gives code 2, as the tests
  // below show.
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "InvertMask8 = 0x00000001\nwrote " + mask + ", bitmap 1 (4 x 3, 12 bytes)\n" +
                         "FillBitmap = 0x00000001\nwrote " + rgb +
                         ", bitmap 2 (2 x 1, 6 bytes)\nwrote " + vectors +
                         ", bitmap 3 (2 x 1, 8 bytes)\nGradationBlur = 0x0000000E\n" +
                         "InvertMask8 = 0x00000000\n");
  // The window covers columns 1-2 of rows 1-2 (cut to the bitmap).
  EXPECT_EQ(Contents(mask),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0}));
  // 24-bit pixels are saved in three bytes; other formats in their own size.
  EXPECT_EQ(Contents(rgb), (std::vector<std::uint8_t>{0x56, 0x34, 0x12, 0x56, 0x34, 0x12}));
  EXPECT_EQ(Contents(vectors).size(), 8u);
}

TEST_F(ImageOpToolTest, LoadReadsPictureFiles) {
  // One row of two 24-bit pixels. The save must give back these six bytes with no row padding.
  const std::vector<std::uint8_t> bgr = {1, 2, 3, 4, 5, 6};
  const std::string bmp =
      folder_.Write("two.bmp", tools::MakeBmp(tools::BmpFieldsOf(2, 1, 24), bgr)).string();
  // Two rows of one 8-bit pixel each, so 9 before 10 in the saved file shows that the rows keep
  // their order.
  RawPictureHeader header;
  header.width = 1;
  header.height = 2;
  header.bits_per_pixel = 8;
  const std::string raw =
      folder_.Write("mask.bg", tools::MakeRawPicture(header, std::vector<std::uint8_t>{9, 10}))
          .string();
  const std::string rgb = (folder_.path() / "rgb.raw").string();
  const std::string mask = (folder_.path() / "mask.raw").string();
  const ToolRun run =
      RunTool({"load", "3", bmp, "load", "4", raw, "save", "3", rgb, "save", "4", mask});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Contents(rgb), bgr);
  EXPECT_EQ(Contents(mask), (std::vector<std::uint8_t>{9, 10}));
  // A file that is missing and an argument that is missing are both step errors with code 2, but
  // only the first gets as far as loading.
  const ToolRun missing = RunTool({"load", "3", (folder_.path() / "none.bmp").string()});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("cannot load"), std::string::npos) << missing.err;
  EXPECT_EQ(RunTool({"load", "3"}).code, 2);
}

TEST_F(ImageOpToolTest, BadStepsAreRefused) {
  // Steps run from left to right, so many cases first make a good 2 x 2 bitmap 1 and fail at the
  // step after it. The window 1:5,5,1,1 is well formed but starts beyond that bitmap, while 1:0,0
  // lacks its width and height. The message need only occur somewhere in the error text.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "usage"},
      {{"-w", "0", "new", "1", "1", "1", "1"}, "-w takes"},
      {{"paint", "1"}, "unknown step paint"},
      {{"new", "1", "2"}, "new needs 4 arguments"},
      {{"new", "1", "2", "2", "9"}, "cannot make bitmap 1"},
      {{"new", "1", "2", "2", "1", "run", "Blur", "1"}, "unknown operation Blur"},
      {{"new", "1", "2", "2", "1", "run", "FillBitmap", "1"}, "FillBitmap needs 2 arguments"},
      {{"new", "1", "2", "2", "1", "run", "FillBitmap", "1", "12z"}, "not an integer: 12z"},
      {{"new", "1", "2", "2", "1", "run", "InvertMask8", "7"}, "bitmap 7 is empty"},
      {{"new", "1", "2", "2", "1", "run", "InvertMask8", "1:5,5,1,1"}, "window outside"},
      {{"new", "1", "2", "2", "1", "run", "InvertMask8", "1:0,0"}, "a window is N:X,Y,W,H"},
      {{"new", "1", "2", "2", "1", "run", "BuildToneCurve", "1", "@/nonexistent/table"},
       "cannot open"},
      {{"run", "WriteBitmapPixels", "1", "200", "200", "2", "none", "none", "0"},
       "smaller than the bitmap"},
      {{"new", "1", "2", "2", "1", "save", "3", "x"}, "bitmap 3 is empty"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.code, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(ImageOpArgumentsTest, Values) {
  using imageop::ParseArgument;
  EXPECT_EQ(ParseArgument<std::uint32_t>("0xFFFFFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(ParseArgument<std::int32_t>("-5"), -5);
  // Hexadecimal gives the bit pattern, so all 32 bits set is -1. A decimal number must fit the
  // type, and 3000000000 is above 2147483647.
  EXPECT_EQ(ParseArgument<std::int32_t>("0xFFFFFFFF"), -1);
  EXPECT_THROW(ParseArgument<std::int32_t>("3000000000"), imageop::StepError);
  EXPECT_THROW(ParseArgument<std::uint32_t>("-1"), imageop::StepError);
  EXPECT_THROW(ParseArgument<bool>("2"), imageop::StepError);
  EXPECT_EQ(ParseArgument<double>("1.5"), 1.5);
  // A whole number is refused where a double is wanted; it has to be written with its decimal
  // point.
  EXPECT_THROW(ParseArgument<double>("15"), imageop::StepError);
  EXPECT_EQ(ParseArgument<imageop::Text>("two words").value, "two words");
  // For an optional bitmap the word none is a valid value and gives a null pointer, not an error.
  EXPECT_EQ(ParseArgument<imageop::OptionalBitmap>("none").get(), nullptr);
}

}  // namespace
}  // namespace kve::tools
