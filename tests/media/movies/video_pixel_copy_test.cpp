// The renderers' frame copy: each kind of pixel into 32-bit pixels, the vector path against its
// scalar twin on widths that leave tails, rows written upwards through a negative pitch, and the
// widening of 5- and 6-bit fields.
#include "media/movies/video_pixel_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copying through memcpy avoids reading a byte buffer as another type. On a little-endian machine
// the first byte becomes the lowest.
std::uint32_t WordAt(const Bytes& bytes, std::size_t offset) {
  std::uint32_t word;
  std::memcpy(&word, bytes.data() + offset, 4);
  return word;
}

// The expected pixel, written out field by field.
std::uint32_t Expected(VideoPixelKind kind, const std::uint8_t* p) {
  // The result has red in bits 16 to 23 and a zero top byte, so the fourth byte of a 32-bit source
  // pixel must not come through.
  switch (kind) {
    case VideoPixelKind::kRgb32:
      return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    case VideoPixelKind::kRgb24:
      return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    case VideoPixelKind::kRgb555:
    case VideoPixelKind::kRgb565: {
      // The 16-bit pixel is stored low byte first. Its fields are, from the low end, blue, green
      // and red; only green differs in width, which moves red up by one bit.
      const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
      const bool six = kind == VideoPixelKind::kRgb565;
      const std::uint32_t b5 = v & 31;
      const std::uint32_t g = six ? (v >> 5) & 63 : (v >> 5) & 31;
      const std::uint32_t r5 = six ? v >> 11 : (v >> 10) & 31;
      const std::uint32_t g8 = six ? (g << 2 | g >> 4) : (g << 3 | g >> 2);
      return (b5 << 3 | b5 >> 2) | g8 << 8 | (r5 << 3 | r5 >> 2) << 16;
    }
  }
  return 0;
}

TEST(VideoPixelCopy, EveryKindBothPathsAndBothRowOrders) {
  // Indexed by the kind's number, so it depends on the order of the enumeration.
  constexpr int kBytes[] = {4, 3, 2, 2};
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int k = 0; k < 4; ++k) {
    const auto kind = static_cast<VideoPixelKind>(k);
    // 16 and 48 are whole multiples of 16; 37, 77 and 101 leave 5, 13 and 5 pixels over, and 1 and
    // 5 never fill a step.
    for (int width : {1, 5, 16, 37, 48, 77, 101}) {
      constexpr int kRows = 3;
      // Source rows are padded to four bytes: five 24-bit pixels take 15 bytes and the pitch is
      // 16.
      const std::ptrdiff_t pitch = VideoSourcePitch(kind, width);
      EXPECT_EQ(pitch % 4, 0);
      EXPECT_GE(pitch, kBytes[k] * width);
      Bytes source(static_cast<std::size_t>(pitch) * kRows);
      for (auto& byte : source) byte = static_cast<std::uint8_t>(random());
      for (bool upwards : {false, true}) {
        const std::ptrdiff_t out_pitch = 4 * width + 8;  // room past the copied columns
        Bytes scalar(static_cast<std::size_t>(out_pitch) * kRows, 0xEE);
        Bytes vector = scalar;
        // Going upwards, the copy starts at the last row and steps back, so source rows 0, 1, 2
        // land in rows 2, 1, 0.
        const std::ptrdiff_t first = upwards ? out_pitch * (kRows - 1) : 0;
        const std::ptrdiff_t step = upwards ? -out_pitch : out_pitch;
        CopyVideoPixels(kind, source.data(), pitch, scalar.data() + first, step, width, kRows,
                        false);
        CopyVideoPixels(kind, source.data(), pitch, vector.data() + first, step, width, kRows,
                        true);
        // Whole buffers are compared, padding included, so the checks on the scalar result below
        // hold for the vector one too.
        EXPECT_EQ(vector, scalar) << k << " " << width << " " << upwards;
        for (int y = 0; y < kRows; ++y) {
          const int row = upwards ? kRows - 1 - y : y;
          for (int x = 0; x < width; ++x) {
            const std::uint8_t* in = source.data() + y * pitch + x * kBytes[k];
            ASSERT_EQ(WordAt(scalar, row * out_pitch + 4 * x), Expected(kind, in))
                << k << " " << width << " " << x << "," << y;
          }
          EXPECT_EQ(scalar[row * out_pitch + 4 * width], 0xEE) << "past the columns";
        }
      }
    }
  }
}

// Repeating the high bits makes full fields reach 255. A five-bit 16 becomes 128 + 4 = 0x84, and a
// six-bit 32 becomes 128 + 2 = 0x82.
TEST(VideoPixelCopy, FiveAndSixBitFieldsRepeatTheirHighBits) {
  const struct {
    VideoPixelKind kind;
    std::uint16_t pixel;
    std::uint32_t out;
  } cases[] = {
      {VideoPixelKind::kRgb555, 0x0000, 0x000000},
      {VideoPixelKind::kRgb555, 0x7FFF, 0xFFFFFF},
      {VideoPixelKind::kRgb555, 0x4210, 0x848484},  // 16 in each field
      {VideoPixelKind::kRgb555, 0x7C00, 0xFF0000},
      {VideoPixelKind::kRgb565, 0x0000, 0x000000},
      {VideoPixelKind::kRgb565, 0xFFFF, 0xFFFFFF},
      {VideoPixelKind::kRgb565, 0x8410, 0x848284},  // 16, 32, 16
      {VideoPixelKind::kRgb565, 0x07E0, 0x00FF00},
      {VideoPixelKind::kRgb565, 0x001F, 0x0000FF},
  };
  for (const auto& c : cases) {
    // Four bytes are given because even a single two-byte pixel occupies a padded row.
    std::uint8_t in[4] = {static_cast<std::uint8_t>(c.pixel),
                          static_cast<std::uint8_t>(c.pixel >> 8)};
    Bytes out(4);
    CopyVideoPixels(c.kind, in, 4, out.data(), 4, 1, 1);
    EXPECT_EQ(WordAt(out, 0), c.out) << std::hex << c.pixel;
  }
}

}  // namespace
}  // namespace kve
