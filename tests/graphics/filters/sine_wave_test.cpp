// The sine wave: unshifted and centred rows, zeros beyond the source's ends, sub-pixel mixing
// and offsets far outside the row.
#include "graphics/filters/sine_wave.h"

#include <gtest/gtest.h>

#include "tests/graphics/image_test_support.h"

namespace kve {
namespace {

using testing_images::RandomImage;
using testing_images::TestImage;

TEST(SineWaveTest, Rows) {
  std::mt19937 random(21);
  const TestImage source = RandomImage(8, 6, kPixel32, &random);
  for (KernelForm form : {KernelForm::kScalar, KernelForm::kSse2}) {
    // Amplitude 0 and equal widths copy the rows.
    TestImage copy(8, 6, kPixel32);
    SineWaveDistort(copy.view, source.view, 16, 3, 0, false, form);
    for (std::uint32_t y = 0; y < 6; ++y) {
      for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(copy.Get(x, y), source.Get(x, y));
    }
    // Period 0 draws the rows unshifted, centred on a destination 4 pixels wider.
    TestImage wide(12, 6, kPixel32);
    SineWaveDistort(wide.view, source.view, 0, 0, 65536, false, form);
    for (std::uint32_t x = 0; x < 12; ++x) {
      EXPECT_EQ(wide.Get(x, 1), x >= 2 && x < 10 ? source.Get(x - 2, 1) : 0u);
    }
    // Period 4 at phase 1: row 0 moves by sin(pi / 2) x 8 x 0.5 / 2 = 2 pixels to the left,
    // row 1 by sin(pi) (almost 0, a tiny fraction), row 2 two pixels to the right.
    TestImage moved(8, 3, kPixel32);
    SineWaveDistort(moved.view, source.view, 4, 1, 32768, false, form);
    for (std::uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(moved.Get(x, 0), x < 6 ? source.Get(x + 2, 0) : 0u);
      EXPECT_EQ(moved.Get(x, 2), x >= 2 ? source.Get(x - 2, 2) : 0u);
    }
    // Half a pixel: each byte is a + floor((b - a) x 8 / 16).
    TestImage pair(2, 1, kPixel24);
    pair.Set(0, 0, 0x00000010);
    pair.Set(1, 0, 0x00000020);
    TestImage half(2, 1, kPixel24);
    SineWaveDistort(half.view, pair.view, 4, 1, 32768, false, form);
    EXPECT_EQ(half.Get(0), 0x00000018u);
    EXPECT_EQ(half.Get(1), 0x00000010u);
    // Offsets far outside the row, and huge amplitudes, give zeros.
    TestImage far(8, 3, kPixel32);
    SineWaveDistort(far.view, source.view, 4, 1, INT32_MAX, false, form);
    EXPECT_EQ(far.Get(0, 0), 0u);
    EXPECT_TRUE(far.PaddingIntact());
  }
}

}  // namespace
}  // namespace kve
