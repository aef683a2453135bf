// The sprite tests' fixture: a scene with a bitmap table, bitmaps of a pattern that differs in
// every pixel and channel, views of the screen's size, and sprites drawn alone or in a frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_sprite.h"
#include "graphics/compose.h"
#include "graphics/graphic_mngr.h"
#include "tests/display/scene_test_support.h"

namespace kve::testing {

// A pattern that differs in every pixel and channel, with varied alpha.
inline std::uint32_t Pattern(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  return ((x * 37 + y * 11 + seed) & 0xFF) | (((x * 5 + y * 29 + seed * 3) & 0xFF) << 8) |
         (((x * 17 + y * 3 + seed * 7) & 0xFF) << 16) |
         (((x * 13 + y * 7 + seed) % 200 + 40) << 24);
}

// A 64 x 48 image of the screen's format, owned.
struct View {
  explicit View(std::uint32_t format = kPixel24) {
    AllocImage(&image, kScreenWidth, kScreenHeight, format);
    Fill(0x00203040);
  }
  ~View() { FreeImage(&image); }
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  void Fill(std::uint32_t colour) { FillImageRect(image, nullptr, colour); }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < image.height; ++y)
      out.insert(out.end(), image.Row(y), image.Row(y) + image.width * image.bytes_per_pixel);
    return out;
  }
  ImageDescriptor image;
};

class SpriteTest : public BitmapSceneTest {
 protected:
  void MakePattern(std::int32_t number, std::uint32_t w, std::uint32_t h, std::uint32_t format,
                   std::uint32_t seed) {
    MakeBitmap(number, w, h, format, [seed](int x, int y) { return Pattern(x, y, seed); });
  }
  CDspObjSprite& NewSprite() {
    const std::uint32_t handle = manager().CreateSprite();
    auto* sprite = static_cast<CDspObjSprite*>(manager().FindSprite(handle));
    sprite->SetDisplayState(1);
    return *sprite;
  }
  // The sprite drawn whole into a view at its top-left.
  static std::vector<std::uint8_t> RenderAlone(const CDspObjSprite& sprite, View& view) {
    sprite.Render(view.image, sprite.GetLocalRect(), 0);
    return view.Bytes();
  }
  // The first count words of a property read.
  static std::vector<std::uint32_t> Values(const CDspObjSprite& sprite, std::uint32_t id,
                                           std::size_t count) {
    PropertyValues values = {};
    EXPECT_EQ(sprite.GetProperty(id, values), kPropertyDone) << id;
    return {values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count)};
  }
  std::vector<std::uint32_t> Frame() {
    manager().InvalidateAll();
    Compose();
    std::vector<std::uint32_t> frame;
    for (std::uint32_t y = 0; y < kScreenHeight; ++y)
      for (std::uint32_t x = 0; x < kScreenWidth; ++x) frame.push_back(Pixel(x, y));
    return frame;
  }
};

}  // namespace kve::testing
