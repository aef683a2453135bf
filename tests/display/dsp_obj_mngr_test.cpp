// The display-object manager: handles and pools, the create and delete codes, the one deletion
// path, the generic setters with their redraw rules and re-sorting, hit masks, links, the
// background and the screen.
#include "display/manager/dsp_obj_mngr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "display/backgrounds/dsp_obj_back_n.h"
#include "display/manager/deletion_listener.h"
#include "display/manager/display_object_functions.h"
#include "display/scene/object_manager.h"
#include "graphics/graphic_mngr.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

using testing::InstallTestClass;
using testing::RecordingObject;

// The objects under test find bitmaps through the graphics manager, so a private one is installed
// for each test. AttachBitmapTable follows each change of manager for both classes, in set-up and
// tear-down, so neither is left with the table of a manager that is gone.
class DspObjMngrTest : public testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    SetGraphicMngr(&graphics_);
    DCDspObjMngr::AttachBitmapTable();
    CDspObj::AttachBitmapTable();
  }
  void TearDown() override {
    // The scene is torn down while the graphics manager is still in place; graphics_ itself lives
    // until the fixture is destroyed.
    SceneTest::TearDown();
    SetGraphicMngr(nullptr);
    DCDspObjMngr::AttachBitmapTable();
    CDspObj::AttachBitmapTable();
  }
  std::vector<CDspObj*> Order() {
    std::vector<CDspObj*> list;
    manager().ListObjects(list);
    return list;
  }
  // Filters made as recording objects of the type.
  void InstallRecorders(PoolKind pool, std::uint32_t type) {
    DisplayObjectClass recorders;
    // The type is captured by value because the manager keeps this function after InstallRecorders
    // returns. The objects are 10 by 10, so their last row and column is 9.
    recorders.make = [type](std::uint32_t serial, const ObjectSetup&) -> std::unique_ptr<CDspObj> {
      auto object = std::make_unique<RecordingObject>(type, serial);
      object->SetSize(10, 10);
      return object;
    };
    manager().SetObjectClass(pool, std::move(recorders));
  }

  DCGraphicMngr graphics_;
};

TEST_F(DspObjMngrTest, SpriteHandlesAreReusedAndThePoolHolds2048) {
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(manager().CreateSprite(), 0x80000000u + i);
  EXPECT_EQ(manager().DeleteSprite(0x80000005), 1u);
  EXPECT_EQ(manager().DeleteSprite(0x80000005), 0u);
  // The freed slot gives the same handle, but the serial goes on counting: the first six sprites
  // had 0 to 5, so this one has 6. The serial tells a new object from an old one with the same
  // handle.
  EXPECT_EQ(manager().CreateSprite(), 0x80000005u);
  EXPECT_EQ(manager().FindSprite(0x80000005)->GetSerial(), 6u);
  EXPECT_EQ(manager().FindSprite(0x80000005)->GetHandle(), 0x80000005u);

  for (std::uint32_t i = 6; i < 2048; ++i) ASSERT_NE(manager().CreateSprite(), 0u);
  EXPECT_EQ(manager().GetObjectCount(0), 2048);
  EXPECT_EQ(manager().CreateSprite(), 0u);  // the 2049th
  // 0x800 is 2048, one past the last slot; the lookup has to refuse it and not read beyond the
  // pool.
  EXPECT_EQ(manager().FindSprite(0x80000800), nullptr);

  // Reset frees the slots and starts the serials again, so a pair of handle and serial is unique
  // only between two resets.
  manager().Reset();
  EXPECT_EQ(manager().GetObjectCount(0), 0);
  EXPECT_EQ(manager().CreateSprite(), 0x80000000u);
  EXPECT_EQ(manager().FindSprite(0x80000000)->GetSerial(), 0u);
}

TEST_F(DspObjMngrTest, CreationCodesOfEveryPool) {
  // Without their classes, pools refuse as if full (windows, filters, effectors, maps,
  // landscapes, knobs, groups, particle and rain screens are the manager's own).
  EXPECT_EQ(manager().CreateMap(), 0xA0000000u);
  std::uint32_t h = 0;
  EXPECT_EQ(manager().CreatePrtclScrn(&h, 10, 10), 0u);
  EXPECT_EQ(manager().DeletePrtclScrn(h), 1u);
  EXPECT_EQ(manager().CreateRainScrn(&h, 10, 10), 0u);
  EXPECT_EQ(manager().DeleteRainScrn(h), 1u);
  EXPECT_EQ(manager().CreateKnob(&h, 0), 2u);  // the background is no target

  InstallTestClass(manager(), PoolKind::kWindow, kObjectWindow);
  InstallTestClass(manager(), PoolKind::kPrtclScrn, kObjectParticleScreen);
  InstallTestClass(manager(), PoolKind::kRainScrn, kObjectRainScreen);
  InstallTestClass(manager(), PoolKind::kKnob, kObjectKnob);
  InstallTestClass(manager(), PoolKind::kGroup, kObjectGroup);
  InstallTestClass(manager(), PoolKind::kFilter, kObjectFilter);
  for (std::uint32_t i = 0; i < 16; ++i) {
    ASSERT_EQ(manager().CreateWindow(&h, 20, 10), 0u);
    EXPECT_EQ(h, 0xB0000000u + i);
  }
  EXPECT_EQ(manager().CreateWindow(&h, 20, 10), 9u);
  // One slot is freed first, since a full pool answers 9 and would hide the refusal of the height
  // 0. The refused window leaves no trace: 15 remain and the slot is empty.
  EXPECT_EQ(manager().DeleteWindow(0xB0000003), 1u);
  EXPECT_EQ(manager().CreateWindow(&h, 20, 0), 10u);  // the set-up refuses
  EXPECT_EQ(manager().GetObjectCount(5), 15);
  EXPECT_EQ(manager().FindWindow(0xB0000003), nullptr);

  EXPECT_EQ(manager().CreatePrtclScrn(&h, 0, 5), 2u);
  EXPECT_EQ(manager().CreateRainScrn(&h, 0, 5), 3u);
  ASSERT_EQ(manager().CreateRainScrn(&h, 5, 5), 0u);
  EXPECT_EQ(h, 0xC1000000u);

  const std::uint32_t sprite = manager().CreateSprite();
  const std::uint32_t group = manager().CreateGroup();
  EXPECT_EQ(group, 0xF1000000u);
  // Code 2 stands for a target that is missing or the background; 3 is a target that exists but is
  // a group.
  EXPECT_EQ(manager().CreateKnob(&h, 0x80000123), 2u);
  EXPECT_EQ(manager().CreateKnob(&h, group), 3u);
  ASSERT_EQ(manager().CreateKnob(&h, sprite), 0u);
  EXPECT_EQ(h, 0xF0000000u);
  EXPECT_EQ(manager().GetObjectCount(16), 1);
  EXPECT_EQ(manager().GetObjectCount(17), 1);
  // -1 marks a type number with no count of its own, which is different from the 0 of an empty
  // pool.
  EXPECT_EQ(manager().GetObjectCount(8), -1);
  // Knobs and groups never join the display list.
  for (CDspObj* object : Order()) EXPECT_LT(object->GetObjectType(), kObjectVirtual);
  // A handle of one pool is no handle in another.
  EXPECT_EQ(manager().FindWindow(sprite), nullptr);
  EXPECT_EQ(manager().DeleteWindow(sprite), 0u);
}

TEST_F(DspObjMngrTest, DeleteObjectRoutesByTypeAndRefusesWhatOthersHold) {
  InstallTestClass(manager(), PoolKind::kMap, kObjectMap);
  // Both pools make objects of type kObjectMap, so the type alone does not tell a landscape from a
  // map, and DeleteObject still has to empty the right pool.
  InstallTestClass(manager(), PoolKind::kLandscape, kObjectMap);
  InstallTestClass(manager(), PoolKind::kGroup, kObjectVirtual);  // a stand-in virtual object
  const std::uint32_t map = manager().CreateMap();
  const std::uint32_t landscape = manager().CreateLandscape({1, 2, 3, 4, 5, 6});
  const std::uint32_t virtual_object = manager().CreateGroup();
  ASSERT_NE(map, 0u);
  ASSERT_NE(landscape, 0u);
  EXPECT_EQ(manager().DeleteObject(map), 0);
  EXPECT_EQ(manager().DeleteObject(landscape), 0);
  EXPECT_EQ(manager().GetObjectCount(3), 0);
  EXPECT_EQ(manager().GetObjectCount(4), 0);
  EXPECT_EQ(manager().DeleteObject(0), -1);
  EXPECT_EQ(manager().DeleteObject(virtual_object), -1);
  EXPECT_NE(manager().FindObject(virtual_object), nullptr);
  EXPECT_EQ(manager().DeleteObject(0x80000000), -1);

  const std::uint32_t owner = manager().CreateSprite();
  const std::uint32_t slave = manager().CreateSprite();
  ASSERT_EQ(manager().AttachSlave(owner, slave, 0, 0), 0);
  // An owned object can be deleted neither through its pool nor through DeleteObject. The failure
  // codes differ: 0 from DeleteSprite, where 1 is success, and -1 from DeleteObject, where 0 is
  // success.
  EXPECT_EQ(manager().DeleteSprite(slave), 0u);
  EXPECT_EQ(manager().DeleteObject(slave), -1);
  EXPECT_EQ(manager().HasOwner(slave), 1u);
  EXPECT_EQ(manager().DeleteSprite(owner), 1u);  // frees the slave from its owner
  EXPECT_EQ(manager().HasOwner(slave), 0u);
  EXPECT_EQ(manager().DeleteObject(slave), 0);
}

TEST_F(DspObjMngrTest, DeletionTellsTheListenersAndRedrawsTheArea) {
  // The object still exists when the listener is called, so it can be asked for its handle. The
  // manager is given the address of this local variable, so the listener has to be removed before
  // the test ends.
  struct Listener : DisplayObjectDeletionListener {
    void OnDeletingObject(CDspObj& object) override { deleted.push_back(object.GetHandle()); }
    std::vector<std::uint32_t> deleted;
  } listener;
  manager().AddDeletionListener(&listener);
  InstallRecorders(PoolKind::kFilter, kObjectFilter);
  const std::uint32_t filter = manager().CreateFilter();
  manager().SetObjectDisplayState(filter, 1);
  // Uses up the areas left by showing the object, so the one rectangle below is the deletion's
  // own. Rectangles include their last pixel: 10 wide from 0 ends at 9.
  Compose();
  EXPECT_EQ(manager().DeleteFilter(filter), 1u);
  std::vector<PixelRect> rects;
  ASSERT_EQ(Compose(&rects), 1);
  EXPECT_EQ(rects[0].right, 9);
  EXPECT_EQ(listener.deleted, std::vector<std::uint32_t>{filter});

  InstallTestClass(manager(), PoolKind::kEffector, kObjectEffector);
  const std::uint32_t effector = manager().CreateEffector();
  manager().SetObjectDisplayState(effector, 1);
  Compose();
  manager().DeleteEffector(effector);
  EXPECT_EQ(Compose(), -1);  // an effector's output was the whole screen
  manager().RemoveDeletionListener(&listener);
}

TEST_F(DspObjMngrTest, RedrawRules) {
  InstallRecorders(PoolKind::kFilter, kObjectSprite);
  const std::uint32_t h = manager().CreateFilter();
  auto* object = static_cast<RecordingObject*>(manager().FindFilter(h));
  // Reads and clears the count, so each step is judged by its own redraws.
  auto invalidations = [&] {
    const int n = object->invalidations;
    object->invalidations = 0;
    return n;
  };
  // The steps build on each other's state, so their order matters. A change of place or order
  // invalidates twice, for the object before and after it. A plain level change needs one, and a
  // hidden object or an unchanged value none. Transparency 256 hides the object, yet its old image
  // must be redrawn once.
  struct Step {
    const char* name;
    std::function<void()> apply;
    int invalidations;
  } steps[] = {
      {"move while hidden", [&] { manager().MoveObject(h, 5, 5); }, 0},
      {"show", [&] { manager().SetObjectDisplayState(h, 1); }, 1},
      {"show again", [&] { manager().SetObjectVisibility(h, 1); }, 0},
      {"move", [&] { manager().MoveObject(h, 6, 6); }, 2},
      {"adjust", [&] { manager().SetObjectAdjustment(h, 1, 1); }, 2},
      {"level while shown", [&] { manager().SetObjectEffectLevel(h, 30); }, 1},
      {"transparent: shown before", [&] { manager().SetObjectTransparency(h, 256); }, 1},
      {"level while hidden", [&] { manager().SetObjectOpacity(h, 100); }, 0},
      {"opaque again", [&] { manager().SetObjectTransparency(h, 0); }, 1},
      {"priority", [&] { manager().SetObjectPriority(h, 4); }, 2},
      {"logical move", [&] { manager().SetObjectLogicalPosition(h, 0, 0, 0x10000); }, 2},
      {"property", [&] { manager().SetObjectProperty(h, 1, 5, 0); }, 2},
      {"unknown property", [&] { EXPECT_EQ(manager().SetObjectProperty(h, 5, 0, 0), 5); }, 1},
      {"refused property", [&] { EXPECT_EQ(manager().SetObjectProperty(h, 33025, 7, 0), 65535); },
       1},
      {"hide", [&] { manager().SetObjectInvisibility(h, 1); }, 1},
  };
  for (const Step& step : steps) {
    step.apply();
    EXPECT_EQ(invalidations(), step.invalidations) << step.name;
  }
}

TEST_F(DspObjMngrTest, ResortOnlyWhenTheKeyChanged) {
  InstallTestClass(manager(), PoolKind::kFilter, kObjectSprite);
  InstallTestClass(manager(), PoolKind::kMap, kObjectSprite);
  // Two objects of one key: serial 0 each, type 2.
  const std::uint32_t a = manager().CreateFilter();
  const std::uint32_t b = manager().CreateMap();
  CDspObj* first = manager().FindObject(a);
  CDspObj* second = manager().FindObject(b);
  // Serials count per pool, so the first object of each pool has serial 0. The rest of the test
  // needs the two keys to be equal.
  ASSERT_EQ(first->GetSortKey(), second->GetSortKey());
  EXPECT_EQ(Order(), (std::vector<CDspObj*>{&manager().GetBackground(), first, second}));
  EXPECT_EQ(manager().SetObjectPriority(a, 0), 0);  // the same key: stays in front of b
  EXPECT_EQ(Order()[1], first);
  manager().SetObjectPriority(a, 1);
  // An object whose key changes is put in again behind its equals. The priority ends where it
  // began, but the two changes have cost the object its place in front.
  manager().SetObjectPriority(a, 0);  // changed twice: now behind every object of its key
  EXPECT_EQ(Order(), (std::vector<CDspObj*>{&manager().GetBackground(), second, first}));
  EXPECT_EQ(manager().SetObjectPriority(0x90000007, 1), -1);
}

TEST_F(DspObjMngrTest, GenericSettersReachTheBackgroundAndReportBadHandles) {
  EXPECT_EQ(manager().SetObjectEffectLevel(0, 77), 1u);
  EXPECT_EQ(manager().GetBackground().GetEffectLevel(), 77u);
  EXPECT_EQ(manager().MoveObject(0x80000001, 1, 1), 0u);
  PropertyValues values{};
  EXPECT_EQ(manager().GetObjectProperty(values, 0, 2), 0);
  // Property 2 of the background is the effect level set above. Code 5 reports a property number
  // the object does not have, and -1 a handle without an object.
  EXPECT_EQ(values[0], 77u);
  EXPECT_EQ(manager().GetObjectProperty(values, 0, 9), 5);
  EXPECT_EQ(manager().GetObjectProperty(values, 0x80000001, 2), -1);
  ScreenPoint at;
  const std::uint32_t sprite = manager().CreateSprite();
  manager().MoveObject(sprite, 3, 4);
  manager().SetObjectDifference(sprite, 10, 0);
  manager().SetDisplayOffset(100, 0);
  EXPECT_EQ(manager().GetObjectPosition(&at, sprite), 0);
  // The sum of 3 from the move, 10 from the difference and 100 from the display offset.
  EXPECT_EQ(at.x, 113);
  EXPECT_EQ(manager().CacheObjectImage(sprite), 3);
  EXPECT_EQ(manager().CacheObjectImage(0x80000100), -1);
}

TEST_F(DspObjMngrTest, HitMasksFromBitmapsAndTheTwoSpecialNumbers) {
  InstallRecorders(PoolKind::kFilter, kObjectFilter);
  const std::uint32_t h = manager().CreateFilter();
  std::uint32_t hit = 9;
  ASSERT_EQ(manager().HitTestObject(&hit, h, 2, 2), 1u);
  EXPECT_EQ(hit, 1u);
  // 0xFFFFFFFE makes the point miss that hit before, and 0xFFFFFFFF makes the rectangle count
  // again up to its last pixel, (9, 9). Neither number is looked up as a bitmap.
  EXPECT_EQ(manager().SetObjectHitMask(h, 0xFFFFFFFE), 0);
  manager().HitTestObject(&hit, h, 2, 2);
  EXPECT_EQ(hit, 0u);
  EXPECT_EQ(manager().SetObjectHitMask(h, 0xFFFFFFFF), 0);
  manager().HitTestObject(&hit, h, 9, 9);
  EXPECT_EQ(hit, 1u);

  ASSERT_EQ(graphics_.CreateBitmap(40, 10, 10, kPixel8), 1u);
  ImageDescriptor mask;
  graphics_.GetBitmapDescriptor(&mask, 40);
  // One set pixel at column 4, row 3. The hit test takes x before y, so code that swapped them
  // would read row 4, column 3 and miss.
  mask.Row(3)[4] = 1;
  EXPECT_EQ(manager().SetObjectHitMask(h, 40), 0);
  manager().HitTestObject(&hit, h, 4, 3);
  EXPECT_EQ(hit, 1u);
  manager().HitTestObject(&hit, h, 5, 3);
  EXPECT_EQ(hit, 0u);
  EXPECT_EQ(manager().SetObjectHitMask(h, 41), 2);
  EXPECT_EQ(manager().SetObjectHitMask(0x90000005, 40), -1);
  EXPECT_EQ(manager().HitTestObject(&hit, 0x90000005, 0, 0), 0u);
  InstallTestClass(manager(), PoolKind::kGroup, kObjectGroup);
  // Bitmap 40 exists, so code 1 is about the group and not about the mask number.
  EXPECT_EQ(manager().SetObjectHitMask(manager().CreateGroup(), 40), 1);
}

TEST_F(DspObjMngrTest, AttachRefusesCyclesAndSecondOwners) {
  const std::uint32_t a = manager().CreateSprite();
  const std::uint32_t b = manager().CreateSprite();
  const std::uint32_t c = manager().CreateSprite();
  const std::uint32_t d = manager().CreateSprite();
  EXPECT_EQ(manager().AttachSlave(0x80000100, a, 0, 0), -1);
  // The codes from here on: 6 is a missing slave, 7 a link that would make a ring, 8 a slave that
  // already has an owner, and 9 a detach from an object that is not its owner.
  EXPECT_EQ(manager().AttachSlave(a, 0x80000100, 0, 0), 6);
  EXPECT_EQ(manager().AttachSlave(a, a, 0, 0), 7);
  EXPECT_EQ(manager().AttachSlave(a, b, 0, 0), 0);
  EXPECT_EQ(manager().AttachSlave(b, c, 0, 0), 0);
  EXPECT_EQ(manager().AttachSlave(b, a, 0, 0), 7);
  // a holds b and b holds c, so c taking a would close a ring of three; the check has to follow
  // the whole chain and not look at the direct pair alone.
  EXPECT_EQ(manager().AttachSlave(c, a, 0, 0), 7);
  EXPECT_EQ(manager().AttachSlave(d, b, 0, 0), 8);
  EXPECT_EQ(manager().DetachSlave(d, b), 9);
  EXPECT_EQ(manager().DetachSlave(a, 0x80000100), 6);
  EXPECT_EQ(manager().DetachSlave(a, b), 0);
  // Moves and re-sorts of the chain end.
  manager().MoveObject(b, 5, 5);
  manager().SetObjectPriority(b, 2);
  // c is still held by b, but keeps its own priority when b's changes.
  EXPECT_EQ(manager().FindSprite(c)->GetPriority(), 0u);
}

TEST_F(DspObjMngrTest, ResetWithAKnobOnASpriteFreesInASafeOrder) {
  InstallTestClass(manager(), PoolKind::kKnob, kObjectKnob);
  InstallTestClass(manager(), PoolKind::kGroup, kObjectGroup);
  for (int round = 0; round < 2; ++round) {
    const std::uint32_t sprite = manager().CreateSprite();
    const std::uint32_t group = manager().CreateGroup();
    std::uint32_t knob = 0;
    ASSERT_EQ(manager().CreateKnob(&knob, sprite), 0u);
    EXPECT_EQ(manager().HasOwner(sprite), 1u);
    EXPECT_EQ(manager().DeleteSprite(sprite), 0u);  // the knob holds it
    const std::uint32_t member = manager().CreateSprite();
    // When the freeing starts, the knob holds one sprite and the group another, so owners and
    // slaves sit in different pools and have to be released without touching a partner that is
    // already gone.
    EXPECT_EQ(manager().AttachSlave(group, member, 1, 1), 0);
    // The first round ends in Reset, the second in the manager's destruction.
    if (round == 0) manager().Reset();
  }
}

TEST_F(DspObjMngrTest, ResetPutsTheSceneBack) {
  manager().CreateSprite();
  // Each setting is moved off its start value so that Reset is seen to put it back.
  manager().SetActivityThreshold(3);
  manager().SetProjectionCentre(10, 10);
  manager().SetDisplayOffset(4, 4);
  manager().SetBackgroundState(1, 1);
  manager().SetAllWindowsVisibility(1, 128);
  manager().Reset();
  EXPECT_EQ(manager().GetObjectCount(0), 0);
  EXPECT_EQ(manager().GetActivityThreshold(), 0u);
  std::int32_t x = 0, y = 0;
  EXPECT_FALSE(manager().GetProjectionCentre(&x, &y));
  EXPECT_EQ(GetGlobalDisplayOffset().x, 0);
  EXPECT_EQ(manager().GetBackground().IsEnabled(), 0u);
  EXPECT_EQ(manager().GetAllWindowsVisible(), 0u);
  EXPECT_EQ(Order(), std::vector<CDspObj*>{&manager().GetBackground()});
  EXPECT_EQ(Compose(), -1);
}

TEST_F(DspObjMngrTest, BackgroundReplacementKeepsTheStoredState) {
  auto& single = static_cast<CDspObjBackN&>(manager().GetBackground());
  ASSERT_EQ(graphics_.CreateBitmap(3, testing::kScreenWidth, testing::kScreenHeight, kPixel24), 1u);
  ASSERT_TRUE(single.SetBitmap(3));
  manager().SetBackgroundState(1, 1);
  Compose();
  // Kind 1 is already in use, so the object and its bitmap stay, but the whole screen is still
  // redrawn.
  manager().CreateBackground(1);  // the same kind: kept as it is
  EXPECT_EQ(static_cast<CDspObjBackN&>(manager().GetBackground()).GetBitmap(), 3);
  EXPECT_EQ(Compose(), -1);

  manager().CreateBackground(0);  // built anew: kind 0 is the single picture too
  // The reference single must not be used after the rebuild, so the background is fetched again.
  // The picture is not carried over and reads -1, while the enabled and display states are.
  auto& rebuilt = static_cast<CDspObjBackN&>(manager().GetBackground());
  EXPECT_EQ(rebuilt.GetBitmap(), -1);
  EXPECT_EQ(manager().GetBackgroundKind(), 1u);
  EXPECT_EQ(rebuilt.IsEnabled(), 1u);
  EXPECT_EQ(rebuilt.GetDisplayState(), 1u);
  EXPECT_EQ(Order(), std::vector<CDspObj*>{&rebuilt});
  EXPECT_EQ(manager().FindObject(0), &rebuilt);
}

TEST_F(DspObjMngrTest, BackgroundDrawsItsPictureOrBlack) {
  ASSERT_EQ(graphics_.CreateBitmap(3, testing::kScreenWidth, testing::kScreenHeight, kPixel24), 1u);
  FillBitmap(3, 0x00336699);
  auto& single = static_cast<CDspObjBackN&>(manager().GetBackground());
  ASSERT_TRUE(single.SetBitmap(3));
  EXPECT_FALSE(single.SetBitmap(4));  // no such bitmap
  ASSERT_EQ(graphics_.CreateBitmap(5, 8, 8, kPixel24), 1u);
  EXPECT_FALSE(single.SetBitmap(5));  // not the screen's size
  // White in the texture tells black that was drawn from pixels that were never touched.
  FillTexture(0x00FFFFFF);
  EXPECT_EQ(Compose(), -1);
  EXPECT_EQ(Pixel(10, 10), 0u);  // disabled: black

  manager().SetBackgroundState(1, 1);
  EXPECT_EQ(Compose(), -1);
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0x00336699u);
  // Moved by the display offset: the uncovered strip is black.
  manager().SetDisplayOffset(4, 0);
  EXPECT_EQ(Compose(), -1);
  // The picture now starts at column 4, so column 2 is uncovered and column 10 still shows it.
  EXPECT_EQ(Pixel(2, 10), 0u);
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0x00336699u);

  // A replaced picture (new stamp) is no longer drawn.
  graphics_.CreateBitmap(3, testing::kScreenWidth, testing::kScreenHeight, kPixel24);
  manager().InvalidateAll();
  FillTexture(0x00FFFFFF);
  EXPECT_EQ(Compose(), -1);
  EXPECT_EQ(Pixel(10, 10), 0u);
  EXPECT_TRUE(GuardsIntact());
}

TEST_F(DspObjMngrTest, ScreenFormatAndTexture) {
  int followed = 0;
  DisplayObjectClass filters;
  filters.make = [](std::uint32_t serial, const ObjectSetup&) {
    return std::make_unique<CDspObj>(kObjectFilter, serial, 1);
  };
  filters.follow_screen_format = [&](CDspObj&) { ++followed; };
  manager().SetObjectClass(PoolKind::kFilter, std::move(filters));
  manager().CreateFilter();
  manager().CreateFilter();
  Compose();

  EXPECT_EQ(manager().SetScreenFormat(32, 16, kPixel24, 100), 1u);
  EXPECT_EQ(followed, 2);
  EXPECT_EQ(manager().GetBandArea(), 100u);
  EXPECT_EQ(manager().GetBackground().GetPixelView().width, 32u);
  EXPECT_EQ(manager().GetScreenRect().bottom, 15);
  std::int32_t count = 0;
  std::vector<PixelRect> rects(DCDspObjMngr::kDirtyMaximum);
  EXPECT_EQ(manager().UpdateScreen(&count, rects.data()), 0u);  // the texture was dropped
  EXPECT_EQ(manager().RedrawScreen(), 0u);

  // A texture too small for the screen is never locked.
  std::vector<std::uint8_t> small(16 * 4 * 16);
  // The texture is 16 by 16 pixels of 4 bytes, half the new screen's width, so drawing 32 pixels a
  // row would run past the buffer.
  ScreenTexture texture{small.data(), 16 * 4, 16, 16};
  manager().SetScreenTexture(&texture);
  EXPECT_FALSE(manager().LockScreenTexture());
  std::vector<std::uint8_t> fits(32 * 4 * 16);
  texture = {fits.data(), 32 * 4, 32, 16};
  manager().SetScreenTexture(&texture);
  ASSERT_TRUE(manager().LockScreenTexture());
  // The lock is not counted: a second one is refused while the first is held.
  EXPECT_FALSE(manager().LockScreenTexture());
  manager().UnlockScreenTexture();
  EXPECT_EQ(manager().UpdateScreen(&count, rects.data()), 1u);
  EXPECT_EQ(count, -1);  // a new texture holds no frame yet

  std::int32_t x = 0, y = 0;
  manager().SetProjectionCentre(31, 15);
  EXPECT_TRUE(manager().GetProjectionCentre(&x, &y));
  // Column 32 is the first past the 32 wide screen; a centre outside the screen clears the one set
  // before.
  manager().SetProjectionCentre(32, 15);
  EXPECT_FALSE(manager().GetProjectionCentre(&x, &y));
}

TEST_F(DspObjMngrTest, SceneIntoBitmaps) {
  auto* paint = Place(std::make_unique<testing::PaintObject>(kObjectSprite, 1, 0x00445566, 4, 4));
  paint->MoveTo(10, 10);
  paint->SetPriority(2);
  // SetPriority is called on the object itself and not through the manager, so the manager has to
  // be told to re-sort it.
  manager().ResortObject(paint);
  Compose();

  // No bitmap 60 exists yet, which gives 2. The 32-bit bitmap made next is refused with 1, and the
  // 24-bit one is accepted with 0.
  EXPECT_EQ(manager().RenderSceneToBitmap(60, 0, 0, 5), 2u);
  graphics_.CreateBitmap(60, 8, 8, kPixel32);
  EXPECT_EQ(manager().RenderSceneToBitmap(60, 0, 0, 5), 1u);
  graphics_.CreateBitmap(60, 8, 8, kPixel24);
  EXPECT_EQ(manager().RenderSceneToBitmap(60, 8, 8, 5), 0u);
  ImageDescriptor out;
  graphics_.GetBitmapDescriptor(&out, 60);
  // out is captured by reference, so after each GetBitmapDescriptor the same helper reads the new
  // bitmap. Pixels take 4 bytes here.
  auto at = [&](std::uint32_t px, std::uint32_t py) {
    std::uint32_t v = 0;
    std::memcpy(&v, out.Row(py) + px * 4, 4);
    return v;
  };
  // The cut starts at (8, 8), so bitmap pixel (2, 2) is scene pixel (10, 10), the square's corner.
  // Pixel (7, 7) is scene (15, 15), past the square's last pixel at 13.
  EXPECT_EQ(at(2, 2), 0x00445566u);
  EXPECT_EQ(at(7, 7), 0u);
  EXPECT_EQ(manager().RenderSceneToBitmap(60, 8, 8, 1), 0u);  // priority 2 is past the limit
  // The bitmap still held the square from the call before, so 0 also proves that the rendering
  // overwrites what was there.
  EXPECT_EQ(at(2, 2), 0u);

  // The priority limit is inclusive: the object with priority 2 is drawn with a limit of 2.
  EXPECT_EQ(manager().CaptureSceneToNewBitmap(61, 2), 1u);
  graphics_.GetBitmapDescriptor(&out, 61);
  EXPECT_EQ(out.width, testing::kScreenWidth);
  EXPECT_EQ(at(11, 11), 0x00445566u);

  EXPECT_EQ(manager().CopyScreenToNewBitmap(62), 1u);
  graphics_.GetBitmapDescriptor(&out, 62);
  EXPECT_EQ(at(11, 11), Pixel(11, 11));
}

}  // namespace
}  // namespace kve
