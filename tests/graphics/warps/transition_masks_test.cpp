// The grey-mask transitions and the rain kernels at their defining levels.
#include "graphics/warps/transition_masks.h"

#include <gtest/gtest.h>

#include "graphics/image_library.h"
#include "tests/graphics/geometry/numbered_image.h"

namespace kve {
namespace {

using testing_images::Numbered;
using testing_images::NumberedImage;
using testing_images::TestImage;

// The mask is one row high and as wide as the list, so the value at index i governs pixel (i, 0)
// of the images below.
TestImage Mask(std::initializer_list<std::uint8_t> values) {
  TestImage mask(static_cast<std::uint32_t>(values.size()), 1, kPixel8);
  std::uint32_t x = 0;
  for (std::uint8_t v : values) mask.Set(x++, 0, v);
  return mask;
}

TEST(TransitionMasksTest, MaskToAlphaByLevel) {
  BuildImageTables();
  const TestImage source = NumberedImage(3, 1, kPixel24);
  const TestImage mask = Mask({0, 255, 128});
  TestImage destination(3, 1, kPixel32);
  // Level 128, shift 0: cover = 257 - m... 2 x 128 - m, clamped: 255 and 1.
  TransitionMaskToAlpha(destination.view, source.view, mask.view, 0, 128);
  EXPECT_EQ(destination.Get(0), (Numbered(0, 0) & 0xFFFFFF) | 0xFF000000u);
  EXPECT_EQ(destination.Get(1), (Numbered(1, 0) & 0xFFFFFF) | 0x01000000u);
  // A 32-bit source's alpha scales the cover.
  TestImage half = NumberedImage(3, 1, kPixel32);
  half.Fill(0x80112233);
  TransitionMaskToAlpha(destination.view, half.view, mask.view, 0, 128);
  // Alpha 128 under cover 255 gives 128 x 255 / 256 = 127.5, rounded down to 0x7F; the colour
  // bytes are not multiplied.
  EXPECT_EQ(destination.Get(0), 0x7F112233u);
  TransitionMaskToAlpha(destination.view, source.view, mask.view, 3, 0);
  // At level 0 the whole pixel is cleared, colour as well as alpha.
  EXPECT_EQ(destination.Get(2), 0u);
  TransitionMaskToAlpha(destination.view, source.view, mask.view, 3, 256);
  EXPECT_EQ(destination.Get(2), Numbered(2, 0));
}

TEST(TransitionMasksTest, DrawThroughMask) {
  BuildImageTables();
  TestImage source(3, 1, kPixel24);
  source.Fill(0x00FFFFFF);
  const TestImage mask = Mask({0, 255, 128});
  TestImage frame(3, 1, kPixel24);
  frame.Fill(0x00000000);
  const TestImage before = frame;
  // Transparency 256 overrides the level: level 100 alone would give the mask-0 pixel a cover of
  // 200.
  DrawThroughTransitionMask(frame.view, source.view, mask.view, 0, 100, 256);
  EXPECT_EQ(frame.bytes, before.bytes);
  // Level 256, transparency 0: a plain draw.
  DrawThroughTransitionMask(frame.view, source.view, mask.view, 0, 256, 0);
  EXPECT_EQ(frame.Get(1) & 0xFFFFFF, 0xFFFFFFu);
  // Level 128, shift 0: mask 0 has cover 256 (the whole source), 255 cover 1 (nearly none).
  frame = before;
  DrawThroughTransitionMask(frame.view, source.view, mask.view, 0, 128, 0);
  // Full cover has to be 256 here: 255 x 255 / 256 would leave white at 254.
  EXPECT_EQ(frame.Get(0), 0x00FFFFFFu);
  EXPECT_EQ(frame.Get(1), 0u);
  // Mask 128 has cover 2 x 128 - 128 = 128, and 255 x 128 / 256 rounds down to 127.
  EXPECT_EQ(frame.Get(2) & 0xFF, 127u);
}

TEST(TransitionMasksTest, RainKernels) {
  TestImage source = NumberedImage(3, 1, kPixel32);
  const TestImage mask = Mask({0, 9, 255});
  TestImage destination(3, 1, kPixel32);
  destination.Fill(0x12345678);
  MaskedCompose32(destination.view, source.view, mask.view);
  // Mask 0 overwrites the fill with 0, while any other tested value, even 9, copies the source
  // pixel unscaled.
  EXPECT_EQ(destination.Get(0), 0u);
  EXPECT_EQ(destination.Get(1), Numbered(1, 0));
  TestImage frame(3, 1, kPixel24);
  frame.Fill(0x00102030);
  const TestImage before = frame;
  MaskedComposeOnto24(frame.view, source.view, mask.view, 256);
  EXPECT_EQ(frame.bytes, before.bytes);
  MaskedComposeOnto24(frame.view, source.view, mask.view, 0);
  // Unlike the 32-bit kernel, mask 0 keeps the frame's pixel.
  EXPECT_EQ(frame.Get(0), 0x00102030u);
  // Alpha 255 at level 0: factor (127 x 256) >> 8 = 127 of 128.
  const auto move = [](int d, int s) { return d + (((s - d) * 127) >> 7); };
  // The shift rounds down, so falling values arrive and rising ones stop short: 48 towards 1 moves
  // by -47 and gives 1, 16 towards 160 moves by 142 and gives 158.
  EXPECT_EQ(frame.Get(1) & 0xFF, static_cast<std::uint32_t>(move(0x30, 1)));
  EXPECT_EQ((frame.Get(1) >> 16) & 0xFF, static_cast<std::uint32_t>(move(0x10, 0xA0)));
}

}  // namespace
}  // namespace kve
