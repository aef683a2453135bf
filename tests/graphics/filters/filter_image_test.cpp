// The filter dispatcher and the colour filters: one table of hand-computed pixels per filter
// and format (with the transparent-pair rule of the monochrome and xor filters), and the codes.
#include "graphics/filters/filter_image.h"

#include <gtest/gtest.h>

#include "graphics/image_library.h"
#include "graphics/image_result.h"
#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::RandomImage;
using testing_images::TestImage;

struct FilterCase {
  const char* what;
  std::uint32_t type, format, colour, level;
  std::uint32_t first, second;                    // the source pair
  std::uint32_t expected_first, expected_second;  // the destination pair
};

TEST(FilterImageTest, HandComputedPixels) {
  BuildImageTables();
  const FilterCase cases[] = {
      {"subtract takes alpha off, keeps colour", 5, 2, 0xFF000000, 256, 0xFF102030, 0x80102030,
       0x00102030, 0x00102030},
      {"subtract on every byte", 5, 1, 0x10101010, 256, 0x05203040, 0x05203040, 0x00102030,
       0x00102030},
      {"add with an alpha-only colour", 4, 2, 0xFF000000, 256, 0x80102030, 0x80102030, 0x80102030,
       0x80102030},
      {"add saturates", 4, 1, 0x00808080, 256, 0x12F01020, 0x12F01020, 0x12FF90A0, 0x12FF90A0},
      // White becomes 254: t = (Y x 255) >> 16 with Y = 256 x 255.
      {"monochrome to grey", 2, 1, 0xFFFFFF, 256, 0x00FFFFFF, 0x0000FF00, 0x00FEFEFE, 0x00949494},
      {"monochrome on a transparent pair", 2, 2, 0xFFFFFF, 256, 0x00FFFFFF, 0x00FFFFFF, 0, 0},
      {"monochrome beside a visible pixel", 2, 2, 0xFFFFFF, 256, 0x00FFFFFF, 0x01FFFFFF, 0x00FEFEFE,
       0x01FEFEFE},
      {"xor at full strength", 1, 1, 0x0000FF, 256, 0x00000F0F, 0x00000F0F, 0x00000FF0, 0x00000FF0},
      {"xor on a transparent pair", 1, 2, 0x0000FF, 256, 0x00000F0F, 0x00000F0F, 0, 0},
      {"xor beside a visible pixel", 1, 2, 0x0000FF, 256, 0x00000F0F, 0xFF000F0F, 0x00000FF0,
       0xFF000FF0},
      {"mix halfway", 3, 2, 0xFFFFFF, 128, 0x40000000, 0x40000000, 0x407F7F7F, 0x407F7F7F},
      // Colour 0 is compose op 5: at 256 a 24-bit destination is cleared.
      {"mix with black", 3, 1, 0, 256, 0x12FFFFFF, 0x12FFFFFF, 0, 0},
      {"copy", 0, 2, 0, 0, 0x12345678, 0x9ABCDEF0, 0x12345678, 0x9ABCDEF0},
  };
  for (const FilterCase& c : cases) {
    for (KernelForm form : {KernelForm::kScalar, KernelForm::kSse2}) {
      TestImage source(3, 1, c.format);
      source.Set(0, 0, c.first);
      source.Set(1, 0, c.second);
      source.Set(2, 0, c.first);
      TestImage destination(3, 1, c.format);
      EXPECT_EQ(FilterImage(destination.view, source.view, c.type, c.colour, c.level, false, form),
                kImageOk);
      EXPECT_EQ(destination.Get(0), c.expected_first) << c.what;
      EXPECT_EQ(destination.Get(1), c.expected_second) << c.what;
      // The lone last pixel is tested alone.
      const bool lone_clear =
          c.format == kPixel32 && (c.first >> 24) == 0 && (c.type == 1 || c.type == 2);
      EXPECT_EQ(destination.Get(2), lone_clear ? 0u : c.expected_first) << c.what << " (lone)";
    }
  }
}

TEST(FilterImageTest, Codes) {
  std::mt19937 random(5);
  TestImage source = RandomImage(80, 60, kPixel32, &random);
  TestImage destination = RandomImage(80, 60, kPixel32, &random);
  const TestImage before = destination;
  EXPECT_EQ(FilterImage(destination.view, source.view, 6, 0, 0, true), kImageFilterType);
  EXPECT_EQ(FilterImage(destination.view, source.view, 6, 0, 300, false), kImageFilterType);
  EXPECT_EQ(FilterImage(destination.view, source.view, 1, 0, 257, true), kImageLevelTooHigh);
  EXPECT_EQ(destination.bytes, before.bytes);
  // A filter that does nothing for the formats still answers 0.
  TestImage mask(80, 60, kPixel8);
  EXPECT_EQ(FilterImage(mask.view, mask.view, 2, 0xFFFFFF, 256, false), kImageOk);
}

}  // namespace
}  // namespace kve
