// The display-object base class: the sort key, the transition curves and perspective, the
// property tables, hit tests, levels, the owner/child links and DrawObjectInto's clipping.
#include "display/objects/dsp_obj.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/objects/draw_object.h"
#include "display/objects/transition_curve.h"
#include "graphics/geometry/perspective_scale.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

using testing::RecordingObject;

// In mode 0 the key is ((type, capped at 7) + 8 * priority) << 13, plus the serial modulo 8192,
// plus the bias. Eight slots per priority keep types 0 to 7 below the next priority. With type 2,
// priority 4, serial 5 and bias 100 the slot is 2 + 32 = 34, so the key is (34 << 13) + 105. A
// bias of -1 on serial 0 drops the object into the slot of the type below.
TEST(DspObjSortKeyTest, PriorityThenTypeThenCreationOrder) {
  struct Case {
    std::uint32_t type, priority, serial;
    std::int32_t bias;
    std::uint32_t key;
  } cases[] = {
      {2, 0, 5, 0, (2u << 13) + 5},
      {3, 0, 5, 0, (3u << 13) + 5},  // a window above a sprite of equal priority
      {7, 0, 0, 0, 7u << 13},        // a filter of priority 0 ...
      {0, 1, 0, 0, 8u << 13},        // ... under anything of priority 1
      {9, 0, 1, 0, (7u << 13) + 1},  // groups and knobs sort as type 7
      {10, 0, 1, 0, (7u << 13) + 1},
      {2, 0, 8192 + 3, 0, (2u << 13) + 3},      // the serial term repeats every 8192
      {2, 4, 5, 100, ((2u + 32) << 13) + 105},  // the bias is added
      {2, 0, 0, -1, (2u << 13) - 1},
  };
  for (const Case& c : cases) {
    CDspObj object(c.type, c.serial, 1);
    object.SetPriority(c.priority);
    object.SetSortBias(c.bias);
    EXPECT_EQ(object.GetSortKey(), c.key) << c.type << " " << c.priority << " " << c.serial;
  }
}

// Here the depth takes the place of the serial in the low bits: 4095 - (z >> 19), so a greater z
// gives a smaller key. Serial 7 leaves no trace in either expected value.
TEST(DspObjSortKeyTest, LogicalDepthAndModeOne) {
  CDspObj object(2, 7, 1);
  object.SetLogicalDrivesPosition(0);
  object.SetLogicalPosition(0, 0, 0x80000);  // z >> 19 = 1
  EXPECT_EQ(object.GetSortKey(), (2u << 13) + 4094);
  // Position and difference add up to z = 0x100000, and 0x100000 >> 19 = 2 gives 4095 - 2 = 4093.
  object.SetLogicalDifference(0, 0, 0x80000);  // the full z counts
  EXPECT_EQ(object.GetSortKey(), (2u << 13) + 4093);

  // Mode 1 drops the type and serial from the key and gives each priority step a range of 65536.
  // The 32767 puts depth 0 near the middle of that range, so depths of either sign fit around it.
  ASSERT_TRUE(object.SetSortMode(1));
  object.SetPriority(3);
  object.SetSortBias(10);
  // bias - (z >> 16) + 32767 + (priority << 16), z = 0x100000.
  EXPECT_EQ(object.GetSortKey(), 10u - 16u + 32767u + (3u << 16));
  EXPECT_FALSE(object.SetSortMode(2));
}

// Progress runs from 0 to 0x1000000 and the result from 0 to 65536. At the midpoint curve 2 gives
// 65536 * sin 45 degrees = 46340 and curve 3 the rest, 19195. Curves 4, 6, 8, 10, 12 and 14 match
// the powers 2, 2.5, 3, 4, 5 and 6 of one half: curve 6 gives 65536 * 0.17678 = 11585. Curves 5
// and 15 are the mirror images of 4 and 14, for example 65536 - 1024 = 64512.
TEST(TransitionCurveTest, EndPointsAndMidpoints) {
  struct Case {
    std::uint32_t curve, progress, result;
  } cases[] = {
      {0, 0x800000, 32768},
      {16, 0x800000, 32768},
      {0, 0x1000000, 65536},
      {1, 0, 0},
      {1, 0x800000, 32768},
      {1, 0x1000000, 65536},
      {2, 0, 0},
      {2, 0x800000, 46340},
      {2, 0x1000000, 65536},
      {3, 0, 0},
      {3, 0x800000, 19195},
      {3, 0x1000000, 65536},
      {4, 0x800000, 16384},
      {5, 0x800000, 49152},
      {6, 0x800000, 11585},
      {8, 0x800000, 8192},
      {10, 0x800000, 4096},
      {12, 0x800000, 2048},
      {14, 0x800000, 1024},
      {15, 0x800000, 64512},
      {15, 0, 0},
      {14, 0x1000000, 65536},
      {7, 0x2000000, 65536},  // a power curve stays at its end
  };
  for (const Case& c : cases)
    EXPECT_EQ(CalcTransitionCurve(c.progress, c.curve), c.result)
        << "curve " << c.curve << " at " << c.progress;
}

// Depth and scale are 16.16 fixed point, the distance a whole number. For positive z the scale is
// d / (d + z): z = 3, d = 1 gives 1/4, or 0x4000. For negative z it is 1 - z / d, so z = -0.5, d =
// 1 gives 1.5, or 0x18000, and z = -1 does not divide by zero. A distance of 0, or a sum d + z of
// 0, leaves the size unscaled.
TEST(PerspectiveScaleTest, FrontBehindAndFlat) {
  struct Case {
    std::int32_t z, distance, scale;
  } cases[] = {
      {0, 100, 0x10000},     {0x10000, 0, 0x10000},  {0x10000, 1, 0x8000},
      {0x20000, 2, 0x8000},  {0x30000, 1, 0x4000},   {-0x10000, 1, 0x20000},
      {-0x8000, 1, 0x18000}, {0x10000, -1, 0x10000},  // the depth cancels the distance
  };
  for (const Case& c : cases) {
    // No case expects 0, so a call that left the result unwritten would fail.
    std::int32_t scale = 0;
    CalcPerspectiveScale(&scale, c.z, c.distance);
    EXPECT_EQ(scale, c.scale) << c.z << " at " << c.distance;
  }
}

// The two failure codes differ: kPropertyUnknown means that the call has no such code,
// kPropertyRefused that the code exists but its argument is out of range. Reading and writing are
// looked up separately, so the priority, code 3, can be read but is unknown to SetProperty.
TEST(DspObjPropertyTest, CodesOfBothTables) {
  CDspObj object(2, 0, 1);
  object.SetPriority(9);
  PropertyValues values{};
  EXPECT_EQ(object.GetProperty(3, values), kPropertyDone);
  EXPECT_EQ(values[0], 9u);
  EXPECT_EQ(object.SetProperty(3, 1, 0), kPropertyUnknown);
  EXPECT_EQ(object.SetProperty(5, 0, 0), kPropertyUnknown);
  EXPECT_EQ(object.GetProperty(5, values), kPropertyUnknown);
  EXPECT_EQ(object.GetProperty(31, values), kPropertyUnknown);

  EXPECT_EQ(object.SetProperty(33025, 1, 0), kPropertyDone);
  EXPECT_EQ(object.SetProperty(33025, 2, 0), kPropertyRefused);
  // Code 0xFFFFFFFE reads the sort key. With bias and depth 0, mode 1 gives 32767 + (9 << 16),
  // whereas mode 0 would give (2 + 72) << 13, so the value proves that the refused mode 2 changed
  // nothing.
  EXPECT_EQ(object.GetProperty(0xFFFFFFFE, values), kPropertyDone);
  EXPECT_EQ(values[0], 32767u + (9u << 16));  // still mode 1

  EXPECT_EQ(object.SetProperty(0x7FFFFFFF, 15, 77), kPropertyDone);
  EXPECT_EQ(object.SetProperty(0x7FFFFFFF, 16, 77), kPropertyRefused);
  // For this code values[0] carries the slot index in and the stored value out, so it has to be
  // loaded again before each read. Index 15 is accepted and 16 refused, in both directions.
  values[0] = 15;
  EXPECT_EQ(object.GetProperty(0x7FFFFFFF, values), kPropertyDone);
  EXPECT_EQ(values[0], 77u);
  values[0] = 16;
  EXPECT_EQ(object.GetProperty(0x7FFFFFFF, values), kPropertyRefused);

  // Signed values travel through the unsigned words unchanged, bit for bit; the reader has to cast
  // them back.
  EXPECT_EQ(object.SetProperty(0, static_cast<std::uint32_t>(-4), 6), kPropertyDone);
  EXPECT_EQ(object.GetProperty(0, values), kPropertyDone);
  EXPECT_EQ(static_cast<std::int32_t>(values[0]), -4);
  EXPECT_EQ(values[1], 6u);
  object.SetLogicalPosition(1, 2, 3);
  EXPECT_EQ(object.GetProperty(32, values), kPropertyDone);
  EXPECT_EQ(values[2], 3u);
  EXPECT_EQ(object.GetProperty(0xFFFFFFFF, values), kPropertyDone);
  EXPECT_EQ(values[0], 0u);  // the error index starts at 0
}

// An object hands a new transparency to its children even when its own flag keeps it from taking
// the value. That is how parent and child come to differ, 40 against 80.
TEST(DspObjLevelTest, TransparencyNeedsFlagBitZero) {
  CDspObj parent(2, 0, 1);
  CDspObj child(2, 1, 1);
  parent.AttachChild(&child, 0, 0);
  parent.SetTransparency(40);
  EXPECT_EQ(child.GetTransparency(), 40u);
  EXPECT_EQ(parent.SetProperty(65535, 1, 0), kPropertyDone);  // clear bit 0
  parent.SetTransparency(80);
  EXPECT_EQ(parent.GetTransparency(), 40u);
  EXPECT_EQ(child.GetTransparency(), 80u);  // the child applies its own flag
  // The first argument holds the bits to clear and the second the bits to set. The word is all
  // ones again afterwards, so clearing bit 0 had touched no other bit.
  parent.SetFlagBits(0, 1);
  EXPECT_EQ(parent.GetFlagWord(), 0xFFFFFFFFu);
  parent.SetTransparency(256);
  EXPECT_FALSE(parent.IsDrawable());
}

// Modes 2, 4 and 193 scale the level by (256 - transparency) and by opacity, each over 256: 200 *
// 128 / 256 = 100. Modes 1, 32 and 36 do this to the complement of the level and turn the result
// back: for mode 36, 192 * 192 / 256 = 144 gives 256 - 144 = 112. Modes 0 and 128 return the level
// as it was set.
TEST(DspObjLevelTest, EffectiveLevelByMode) {
  struct Case {
    std::uint32_t mode, transparency, opacity, level, result;
  } cases[] = {
      {1, 0, 256, 0, 0},           {1, 128, 256, 0, 128},
      {32, 0, 128, 128, 256 - 64}, {36, 64, 256, 64, 256 - 144},
      {2, 0, 256, 200, 200},       {193, 128, 256, 200, 100},
      {4, 0, 128, 256, 128},       {128, 200, 10, 77, 77},
      {0, 255, 1, 5, 5},
  };
  for (const Case& c : cases) {
    CDspObj object(2, 0, 1);
    object.SetEffectMode(c.mode);
    object.SetTransparency(c.transparency);
    object.SetOpacity(c.opacity);
    object.SetEffectLevel(c.level);
    EXPECT_EQ(object.ComputeEffectiveLevel(), c.result) << "mode " << c.mode;
  }
}

TEST(DspObjHitTest, BoundsMasksAndDisabling) {
  SetScreenPixelFormat(kPixel24);
  CDspObj object(2, 0, 1);
  object.SetSize(4, 3);
  // Coordinates are relative to the object, so with a size of 4 by 3 the last pixel inside is (3,
  // 2). Passing false as the third argument lifts the right and lower bounds, but negative
  // coordinates still miss.
  EXPECT_EQ(object.HitTest(0, 0, true), 1u);
  EXPECT_EQ(object.HitTest(3, 2, true), 1u);
  EXPECT_EQ(object.HitTest(4, 3, true), 0u);
  EXPECT_EQ(object.HitTest(4, 3, false), 1u);
  EXPECT_EQ(object.HitTest(-1, 0, false), 0u);

  // A 32-bit picture hits by alpha only; a 24-bit one by colour.
  std::vector<std::uint32_t> pixels = {0xFF000000, 0x00FFFFFF, 0x01000000, 0};
  ImageDescriptor image{reinterpret_cast<std::uint8_t*>(pixels.data()), 8, 2, 2, kPixel32, 4};
  object.SetHitMask(&image);
  EXPECT_EQ(object.HitTest(0, 0, true), 1u);
  EXPECT_EQ(object.HitTest(1, 0, true), 0u);
  EXPECT_EQ(object.HitTest(0, 1, true), 1u);
  EXPECT_EQ(object.HitTest(1, 1, true), 0u);
  EXPECT_EQ(object.HitTest(2, 0, true), 0u);  // inside the object, outside the mask
  image.format = kPixel24;
  // The bytes are the same, but read as 24-bit the opaque black pixel has no colour and misses,
  // while the white one with alpha 0 now hits.
  object.SetHitMask(&image);
  EXPECT_EQ(object.HitTest(0, 0, true), 0u);
  EXPECT_EQ(object.HitTest(1, 0, true), 1u);

  // Disabling wins over the mask. Setting a null mask then removes the mask and turns hit tests on
  // again, so the bounds alone decide.
  object.DisableHitTest();
  EXPECT_EQ(object.HitTest(0, 0, true), 0u);
  object.SetHitMask(nullptr);
  EXPECT_EQ(object.HitTest(3, 2, true), 1u);
}

// The owner stores an offset for each child and places the child at its own position plus that
// offset, at attachment and on each later move.
TEST(DspObjLinkTest, ChildrenFollowAtTheirOffsetAndPassOnState) {
  CDspObj owner(2, 0, 1);
  CDspObj child(2, 1, 1);
  CDspObj other(2, 2, 1);
  owner.MoveTo(100, 50);
  ASSERT_EQ(owner.AttachChild(&child, 10, 5), 1u);
  EXPECT_EQ(child.GetOwner(), &owner);
  EXPECT_EQ(child.GetPosition().x, 110);
  EXPECT_EQ(other.AttachChild(&child, 0, 0), 0u);  // one owner only

  owner.MoveTo(0, 0);
  EXPECT_EQ(child.GetPosition().x, 10);
  EXPECT_EQ(child.GetPosition().y, 5);
  child.MoveTo(30, 40);  // tells the owner: the offset is now (30, 40)
  owner.MoveTo(1, 1);
  EXPECT_EQ(child.GetPosition().x, 31);
  EXPECT_EQ(child.GetPosition().y, 41);
  child.SetPosition(0, 0, false, true);  // without telling, the offset stays
  owner.MoveTo(2, 2);
  EXPECT_EQ(child.GetPosition().x, 32);

  owner.SetDisplayState(1);
  owner.SetEffectLevel(70);
  owner.SetAdjustment(3, 4);
  EXPECT_EQ(child.GetDisplayState(), 1u);
  EXPECT_EQ(child.GetEffectLevel(), 70u);
  EXPECT_EQ(child.GetAdjustment().y, 4);
  owner.SetVisibility(0);
  EXPECT_EQ(child.GetVisibility(), 1u);  // only with visibility-to-children
  owner.SetVisibilityToChildren(1);
  // The repeated call counts: turning the switch on does not pass on the present visibility, and
  // setting a value the owner already has still reaches the child.
  owner.SetVisibility(0);
  EXPECT_EQ(child.GetVisibility(), 0u);

  owner.SetLogicalDrivesPosition(0);
  child.SetLogicalDrivesPosition(0);
  // Logical positions keep an offset of their own: the child's 1.0 on top of the owner's 5.0 gives
  // 6.0 in 16.16 fixed point.
  child.SetLogicalPosition(0x10000, 0, 0);
  owner.SetLogicalPosition(0x50000, 0x20000, 0);
  EXPECT_EQ(child.GetLogicalPosition().x, 0x60000);
  EXPECT_EQ(child.GetLogicalPosition().y, 0x20000);

  EXPECT_EQ(owner.DetachChild(&child), 1u);
  EXPECT_EQ(child.GetOwner(), nullptr);
  EXPECT_EQ(owner.DetachChild(&child), 0u);
}

// INT32_MAX - INT32_MIN is 2^32 - 1, which is -1 in 32 bits, and INT32_MIN added to itself wraps
// to 0. Signed overflow is undefined in C++, so offsets and sums must be formed in unsigned or
// wider arithmetic.
TEST(DspObjLinkTest, PositionsAtTheExtremesWrap) {
  CDspObj owner(2, 0, 1);
  CDspObj child(2, 1, 1);
  owner.MoveTo(INT32_MIN, INT32_MIN);
  ASSERT_EQ(owner.AttachChild(&child, 0, 0), 1u);
  child.MoveTo(INT32_MAX, INT32_MAX);  // an offset of -1 as 32-bit values
  owner.MoveTo(0, 0);
  EXPECT_EQ(child.GetPosition().x, -1);
  owner.SetAdjustment(INT32_MIN, INT32_MIN);
  ScreenPoint at{};
  owner.MoveTo(INT32_MIN, INT32_MIN);
  owner.GetAbsolutePosition(&at);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
}

TEST(DspObjLinkTest, VirtualObjectsMoveBetweenOwnersAndDestructionUnlinks) {
  CDspObj first(2, 0, 1);
  CDspObj second(3, 1, 1);
  CDspObj hit_region(kObjectVirtual, 2, 1);
  ASSERT_EQ(first.AttachChild(&hit_region, 0, 0), 1u);
  // An ordinary child would be refused here with 0. A virtual object is instead taken from its
  // first owner, whose child list must lose it.
  ASSERT_EQ(second.AttachChild(&hit_region, 0, 0), 1u);
  EXPECT_EQ(hit_region.GetOwner(), &second);
  EXPECT_FALSE(first.HasChildren());
  {
    // This child dies at the end of the block while still attached. It has to leave the list of
    // its owner, where the hit region then remains as the one entry.
    CDspObj child(2, 3, 1);
    second.AttachChild(&child, 0, 0);
  }
  EXPECT_EQ(second.GetChildren().size(), 1u);
  CDspObj child(2, 5, 1);
  auto owner = std::make_unique<CDspObj>(2, 4, 1);
  owner->AttachChild(&child, 0, 0);
  // The child outlives its owner, so the owner's destructor has to clear the back pointer;
  // otherwise the child would keep a dangling one.
  owner.reset();
  EXPECT_EQ(child.GetOwner(), nullptr);
}

TEST(DspObjPixelTest, SnapExtentAndBuffers) {
  SetScreenPixelFormat(kPixel24);
  CDspObj object(2, 0, 1);
  object.SetPixelSnap(1, 0);
  // Snapping rounds to the nearest whole pixel: 1.5 goes up to 2, and 0x17FFF, just below 1.5,
  // goes down to 1. The screen position follows the snapped value.
  object.SetLogicalPosition(0x18000, 0x17FFF, 0);
  EXPECT_EQ(object.GetLogicalPosition().x, 0x20000);
  EXPECT_EQ(object.GetLogicalPosition().y, 0x10000);
  EXPECT_EQ(object.GetPosition().x, 2);
  object.SetLogicalPosition(0x18000, 0, 5);  // z is not 0 and the mode is 0: no snapping
  EXPECT_EQ(object.GetLogicalPosition().x, 0x18000);

  EXPECT_EQ(object.SetSize(0, 5), 0u);
  // An extent gives the object a size that GetPixelSize reports, with no call to SetSize having
  // succeeded before.
  EXPECT_EQ(object.SetExtent(7, 9), 1u);
  std::uint32_t w = 0, h = 0;
  EXPECT_TRUE(object.GetPixelSize(&w, &h));
  EXPECT_EQ(w, 7u);

  ImageDescriptor view;
  CMemoryDX memory;
  // With no model image given, the format follows the screen's. The pitch is in bytes: 5 pixels of
  // 4 bytes make 20.
  ASSERT_TRUE(CDspObj::AllocBufferLike(view, memory, 5, 2, nullptr));
  EXPECT_EQ(view.format, kPixel32);  // 24 bits made 32
  EXPECT_EQ(view.pitch, 20);
  // A failed allocation must also clear the pixel pointer, since the view still described the
  // earlier buffer.
  EXPECT_FALSE(CDspObj::AllocPixelView(view, memory, 0, 2, kPixel24));
  EXPECT_EQ(view.pixels, nullptr);
}

// The object covers columns 10 to 29 and rows 5 to 14, and all rectangles include their last row
// and column. The result is 0 when the clip rectangle cuts or misses the object and 1 otherwise,
// also when nothing is drawn because the object is hidden.
TEST(DrawObjectIntoTest, ClipsToTargetBandAndClipRectangle) {
  SetScreenPixelFormat(kPixel24);
  RecordingObject object(2, 0);
  object.SetSize(20, 10);
  object.MoveTo(10, 5);
  std::vector<std::uint8_t> pixels(64 * 4 * 48);
  PlacedView target{
      {pixels.data(), 64 * 4, testing::kScreenWidth, testing::kScreenHeight, kPixel24, 4},
      {0, 0, 63, 47}};
  EXPECT_EQ(DrawObjectInto(object, target, {0, 0, 63, 47}, 7, nullptr), 1u);  // not drawable
  EXPECT_TRUE(object.calls().empty());
  object.SetDisplayState(1);

  EXPECT_EQ(DrawObjectInto(object, target, {0, 0, 63, 47}, 7, nullptr), 1u);
  EXPECT_EQ(DrawObjectInto(object, target, {15, 0, 63, 47}, 7, nullptr), 0u);
  EXPECT_EQ(DrawObjectInto(object, target, {40, 0, 63, 47}, 7, nullptr), 0u);  // missed
  const std::vector<testing::RenderCall> calls = object.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].width, 20u);
  EXPECT_EQ(calls[1].width, 15u);
  // Clipping at column 15 cuts five columns, so the local rectangle runs from 15 - 10 = 5 to 19,
  // which is 15 columns wide.
  EXPECT_EQ(calls[1].local.left, 5);
  EXPECT_EQ(calls[1].local.right, 19);
  EXPECT_EQ(calls[1].local.bottom, 9);
  EXPECT_EQ(calls[1].depth_key, 7u);

  // A band view of rows 8 to 11 (its own four-row descriptor).
  PlacedView band{target.descriptor, {0, 8, 63, 11}};
  // The band's row 0 is row 8 of the picture, so the pointer moves down by eight rows along with
  // the reduced height.
  band.descriptor.pixels += 8 * band.descriptor.pitch;
  band.descriptor.height = 4;
  // The band trims the object to local rows 8 - 5 = 3 to 11 - 5 = 6, yet the result stays 1: being
  // cut by a band does not count as being clipped.
  EXPECT_EQ(DrawObjectInto(object, target, {0, 0, 63, 47}, 1, &band), 1u);
  const testing::RenderCall last = object.calls().back();
  EXPECT_EQ(last.height, 4u);
  EXPECT_EQ(last.local.top, 3);
  EXPECT_EQ(last.local.bottom, 6);
}

}  // namespace
}  // namespace kve
