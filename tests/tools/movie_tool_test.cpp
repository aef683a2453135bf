// The movie tool over pictures made by our writers: first-generation and block-transform movies
// read back by the engine's own decoders, the header fields the options set, and its failures.
#include "tools/movie_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "graphics/movies/zel_first_generation.h"
#include "graphics/movies/zel_movie.h"
#include "tests/support/temp_folder.h"
#include "tools/picture_writer.h"

namespace kve::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWidth = 16;
constexpr std::uint32_t kHeight = 8;

// Gives an empty buffer for a file that cannot be opened.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Pixels of picture i at 3 or 4 bytes, top row first.
Bytes PicturePixels(std::uint32_t i, std::uint32_t bytes_per_pixel) {
  Bytes pixels;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      // In picture 2 the last column reaches 260 and wraps to 4. The exact first-generation test
      // does not mind such a jump, and the lossy test uses pictures 0 and 1 alone, where the ramp
      // stays smooth.
      pixels.push_back(static_cast<std::uint8_t>(x * 12 + i * 40));
      pixels.push_back(static_cast<std::uint8_t>(y * 25 + 10));
      pixels.push_back(static_cast<std::uint8_t>(200 - x * 3 - i));
      // Varies by row, so a fourth byte that is dropped or set to a constant shows up in the
      // comparison.
      if (bytes_per_pixel == 4) pixels.push_back(static_cast<std::uint8_t>(255 - y * 8));
    }
  }
  return pixels;
}

// The pixels as a decoder delivers them, 4 bytes each (0 for the fourth byte at 24 bits).
Bytes Delivered(const Bytes& pixels, std::uint32_t bytes_per_pixel) {
  if (bytes_per_pixel == 4) return pixels;
  Bytes out;
  // Steps over whole pixels of three bytes, so the length must be a multiple of 3: 384 bytes for
  // 128 pixels become 512.
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    out.insert(out.end(), {pixels[i], pixels[i + 1], pixels[i + 2], 0});
  }
  return out;
}

// Fills a folder with three 24-bit pictures (p), three 32-bit ones (q) and an odd one out, and
// runs the tool inside it.
class MovieToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::uint32_t i = 0; i < 3; ++i) {
      folder_.Write("p" + std::to_string(i) + ".bmp",
                    MakeBmp(BmpFieldsOf(kWidth, kHeight, 24), PicturePixels(i, 3)));
      folder_.Write("q" + std::to_string(i) + ".bmp",
                    MakeBmp(BmpFieldsOf(kWidth, kHeight, 32), PicturePixels(i, 4)));
    }
    // Has the depth of the p pictures but another size, so a refusal next to them can only be due
    // to the size.
    folder_.Write("small.bmp", MakeBmp(BmpFieldsOf(8, 8, 24), Bytes(8 * 8 * 3, 1)));
  }

  // The tool runs with the folder as current directory, so arguments and messages hold bare file
  // names. That directory belongs to the whole process, so it is put back before returning. The
  // streams are emptied first and then show the last run only.
  int Run(std::vector<std::string> args) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    out_.str("");
    err_.str("");
    const int code = RunMovieTool(args, out_, err_);
    std::filesystem::current_path(previous);
    return code;
  }

  Bytes Movie(const std::string& name) { return ReadFile(folder_.path() / name); }

  testing::TempFolder folder_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(MovieToolTest, FirstGenerationMoviesDecodeToThePicturesExactly) {
  for (const std::uint32_t bytes : {3u, 4u}) {
    SCOPED_TRACE(bytes);
    const std::string p = bytes == 3 ? "p" : "q";
    ASSERT_EQ(Run({"zel", "out.zel", p + "0.bmp", p + "1.bmp", p + "2.bmp"}), 0) << err_.str();
    const std::uint32_t format = bytes == 3 ? 1 : 2;
    // Width, height, bits per pixel, pixel format and number of pictures. Without --format the
    // depth decides: 24 bits give 1, 32 bits give 2.
    EXPECT_EQ(out_.str(),
              "16 8 " + std::to_string(bytes * 8) + " " + std::to_string(format) + " 3\n");
    const Bytes movie = Movie("out.zel");
    const ZelHeader header = *ReadZelHeader(movie);
    EXPECT_EQ(header.version, kZelFirstGeneration);
    EXPECT_EQ(header.pixel_format, format);
    Bytes target(kWidth * kHeight * 4, 0);
    // Points into target with rows of 64 bytes, so target must not be resized while it is in use.
    // A pixel takes 4 bytes even for 24-bit movies, which is why the expected pixels go through
    // Delivered.
    const ImageDescriptor image{target.data(), kWidth * 4, kWidth, kHeight, format, 4};
    for (std::uint32_t i = 0; i < 3; ++i) {
      // This decoder answers 1 for success, whereas the block-transform decoder in the next test
      // answers 0.
      ASSERT_EQ(MovieFrameDecodeV1(image, movie, i), 1u) << i;
      EXPECT_EQ(target, Delivered(PicturePixels(i, bytes), bytes)) << i;
    }
  }
}

TEST_F(MovieToolTest, BlockTransformMoviesTakeTheVersionQualityFormatAndValue) {
  // The q pictures have 32 bits and would get format 2 by default, so --format 1 shows that the
  // option wins over the depth.
  ASSERT_EQ(Run({"zel", "--version", "0x10001", "--quality", "100", "--format", "1", "--value",
                 "77", "dct.zel", "q0.bmp", "q1.bmp"}),
            0)
      << err_.str();
  EXPECT_EQ(out_.str(), "16 8 32 1 2\n");
  const Bytes movie = Movie("dct.zel");
  const ZelHeader header = *ReadZelHeader(movie);
  EXPECT_EQ(header.version, kZelDct);
  EXPECT_EQ(header.pixel_format, 1u);
  EXPECT_EQ(header.movie_value, 77u);
  EXPECT_EQ(header.frame_count, 2u);
  Bytes target(kWidth * kHeight * 4, 0);
  // The format here describes the target buffer and stays 2, although the movie's header says 1.
  const ImageDescriptor image{target.data(), kWidth * 4, kWidth, kHeight, 2, 4};
  YCXJMovie2 context(nullptr);
  for (std::uint32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(MovieFrameDecodeDct(context, image, movie, i), 0u);
    const Bytes expected = PicturePixels(i, 4);
    for (std::size_t b = 0; b < target.size(); ++b) {
      // The transform is lossy even at quality 100, so colour bytes may be off by up to 8, but the
      // fourth byte of each pixel must come back exactly.
      ASSERT_LE(std::abs(target[b] - expected[b]), b % 4 == 3 ? 0 : 8) << i << " " << b;
    }
  }
  // The version is read in decimal as well as in hexadecimal: 65536 is 0x10000.
  ASSERT_EQ(Run({"zel", "--version", "65536", "v.zel", "p0.bmp"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "16 8 24 1 1\n");
  EXPECT_EQ(ReadZelHeader(Movie("v.zel"))->version, kZelDctWithoutModeWord);
}

TEST_F(MovieToolTest, FailuresAndUsageErrors) {
  // Code 2 stands for a command line that makes no sense, code 1 for pictures that cannot be
  // loaded or do not fit together.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string first_line;  // of the standard error, or of the output for code 0
  } cases[] = {
      {{"--help"},
       0,
       "usage: movie zel [--version V] [--quality Q] [--format F] [--value N] "
       "OUT IN..."},
      {{}, 2, "movie: the command must be zel, make or play"},
      {{"zel", "out.zel"}, 2, "movie: OUT and at least one IN are needed"},
      {{"zel", "--version", "5", "o", "p0.bmp"},
       2,
       "movie: the version must be 0, 0x10000 or 0x10001"},
      {{"zel", "--quality", "101", "o", "p0.bmp"}, 2, "movie: the quality must be 0 to 100"},
      {{"zel", "o", "p0.bmp", "--value"}, 2, "movie: --value needs a number"},
      {{"zel", "o", "missing.bmp"}, 1, "error: cannot load the picture missing.bmp"},
      {{"zel", "o", "p0.bmp", "small.bmp"},
       1,
       "error: small.bmp differs from the first picture in size or depth"},
      {{"zel", "o", "p0.bmp", "q1.bmp"},
       1,
       "error: q1.bmp differs from the first picture in size or depth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_line);
    EXPECT_EQ(Run(c.args), c.code);
    const std::string text = c.code == 0 ? out_.str() : err_.str();
    // Without a line break find returns npos and the whole text is compared, so output of a single
    // unfinished line works too.
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line);
  }
  // The rows that name "o" as output all fail, some only after their first picture has loaded;
  // none may leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "o"));
}

}  // namespace
}  // namespace kve::tools
