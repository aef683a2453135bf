// Virtual objects: a hit region that is drawn, sorted and prioritised with its owner, whose hit
// test scales the point from its extent to its own mask and then asks the owner, and that can
// outlive its owner.
#include "display/objects/dsp_obj_virtual.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kve {
namespace {

// A 32-bit mask image, solid (alpha 255) left of solid_width.
struct MaskImage {
  MaskImage(std::uint32_t width, std::uint32_t height, std::uint32_t solid_width)
      : pixels(width * height) {
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < solid_width; ++x) pixels[x + width * y] = 0xFF000000;
    image.pixels = reinterpret_cast<std::uint8_t*>(pixels.data());
    image.pitch = static_cast<std::int32_t>(width * 4);
    image.width = width;
    image.height = height;
    image.format = kPixel32;
    image.bytes_per_pixel = 4;
  }
  std::vector<std::uint32_t> pixels;
  ImageDescriptor image;
};

TEST(DspObjVirtualTest, IsDrawnSortedAndPrioritisedWithItsOwner) {
  CDspObj owner(kObjectSprite, 3, 1);
  owner.SetDisplayState(1);
  owner.SetPriority(40);
  CDspObjVirtual region(0, &owner);
  EXPECT_EQ(region.GetObjectType(), kObjectVirtual);
  EXPECT_EQ(region.GetState(), 1u);
  EXPECT_EQ(region.GetSortKey(), owner.GetSortKey() + 32768);
  EXPECT_EQ(region.GetPriority(), 40u);
  EXPECT_TRUE(region.IsDrawable());
  owner.SetDisplayState(0);
  EXPECT_FALSE(region.IsDrawable());
  region.SetState(0);
  EXPECT_EQ(region.GetState(), 0u);
}

TEST(DspObjVirtualTest, AHitNeedsTheScaledOwnMaskAndTheOwner) {
  CDspObj owner(kObjectSprite, 3, 1);
  owner.MoveTo(10, 10);
  ASSERT_EQ(owner.SetExtent(40, 20), 1u);
  const MaskImage owner_mask(40, 20, 22);
  owner.SetHitMask(&owner_mask.image);

  CDspObjVirtual region(0, &owner);
  region.MoveTo(30, 10);
  EXPECT_EQ(region.HitTest(1, 2, true), 0u);  // no extent yet
  ASSERT_EQ(region.SetExtent(10, 10), 1u);
  const MaskImage own_mask(20, 20, 10);  // twice the extent: solid left of x = 5 in the region
  region.SetHitMask(&own_mask.image);

  const struct {
    std::int32_t x, y;
    std::uint32_t hit;
  } cases[] = {
      {1, 2, 1},   // own mask (2, 4), owner (21, 2): both solid
      {2, 2, 0},   // the owner's (22, 2) is not solid
      {6, 2, 0},   // own mask (12, 4) is not solid
      {-1, 2, 0},  // left of the region
      {1, 10, 0},  // below its extent
  };
  for (const auto& c : cases)
    EXPECT_EQ(region.HitTest(c.x, c.y, true), c.hit) << c.x << ", " << c.y;

  CDspObjVirtual alone(1, nullptr);
  ASSERT_EQ(alone.SetExtent(10, 10), 1u);
  alone.SetHitMask(&own_mask.image);
  EXPECT_EQ(alone.HitTest(4, 9, true), 1u);
  EXPECT_EQ(alone.HitTest(5, 9, true), 0u);
}

TEST(DspObjVirtualTest, OutlivesItsOwnerWithoutTouchingIt) {
  auto owner = std::make_unique<CDspObj>(kObjectWindow, 1, 1);
  auto region = std::make_unique<CDspObjVirtual>(0, owner.get());
  owner.reset();  // the sanitizers catch a region that reaches for it while it is deleted
  region.reset();
}

}  // namespace
}  // namespace kve
