// A sprite showing a bitmap that another thread writes frame after frame under the slot's lock,
// as a movie playing into a bitmap does: each drawing of the sprite shows one whole movie frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "display/objects/dsp_obj_sprite.h"
#include "graphics/compose.h"
#include "graphics/graphic_mngr.h"
#include "tests/display/sprite_test_support.h"

namespace kve {
namespace {

using testing::SpriteTest;
using testing::View;

std::uint32_t Word(const ImageDescriptor& image, std::uint32_t x, std::uint32_t y) {
  std::uint32_t value = 0;
  std::memcpy(&value, image.Row(y) + x * 4, 4);
  return value & 0xFFFFFF;
}

TEST_F(SpriteTest, ASpriteOfABitmapAMovieThreadWritesShowsWholeFrames) {
  constexpr std::uint32_t kWidth = 32, kHeight = 16;
  MakeBitmap(7, kWidth, kHeight, kPixel32, [](int, int) { return 0xFF000000u; });
  graphics_.GetSlot(7)->movie_link = 1;  // as the movie registry links it
  CDspObjSprite& sprite = NewSprite();
  ASSERT_EQ(sprite.SetupPlain(4, 4, 7, 128, 0, 0), 0u);

  std::atomic<bool> stop{false};
  std::atomic<std::uint32_t> frames{0};
  std::thread movie([&] {
    for (std::uint32_t colour = 1; !stop.load(); ++colour) {
      if (graphics_.LockBitmap(7) == 0) break;
      ImageDescriptor image;
      graphics_.GetBitmapDescriptor(&image, 7);
      FillImageRect(image, nullptr, 0xFF000000u | (colour & 0xFFFFFF));
      graphics_.UnlockBitmap(7);
      frames.fetch_add(1);
      std::this_thread::yield();
    }
  });
  View view(kPixel32);
  int torn = 0;
  for (int i = 0; i < 300 || frames.load() < 20; ++i) {
    manager().GetObjectManager().RenderInto(view.image, 0xFFFF);
    const std::uint32_t first = Word(view.image, 4, 4);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) torn += Word(view.image, 4 + x, 4 + y) != first;
    }
  }
  stop.store(true);
  movie.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace kve
