// Scene composition: bands, when the screen may be split or composed in parts, the activity
// threshold, the order of equal keys and of multi-depth layers, rendering into bitmaps, what an
// idle frame does, and that banded composition on any number of workers gives the same pixels.
#include "display/scene/object_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "display/scene/band_split.h"
#include "foundation/threads/worker_pool.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

using testing::kScreenHeight;
using testing::kScreenWidth;
using testing::PaintObject;
using testing::RecordingObject;
using testing::TestEffector;

std::uint32_t Average(std::uint32_t a, std::uint32_t b) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
  return out;
}

TEST(BandSplitTest, RowsPerBandFromTheBandArea) {
  struct Case {
    PixelRect rect;
    std::uint32_t area;
    std::uint32_t count;
    std::int32_t last_top;
  } cases[] = {
      {{5, 0, 5, 9}, 0, 10, 9},     // one pixel wide, area 0: one row each
      {{0, 0, 63, 4}, 10, 5, 4},    // area below the width: one row each
      {{0, 0, 9, 24}, 100, 3, 20},  // ten rows, the last band five
      {{0, 2, 63, 47}, 0xFFFFFFFF, 1, 2}, {{0, 0, -1, 5}, 100, 0, 0},  // empty
  };
  for (const Case& c : cases) {
    std::vector<PixelRect> bands;
    EXPECT_EQ(SplitRectIntoBands(&bands, c.rect, c.area), c.count);
    EXPECT_EQ(SplitRectIntoBands(nullptr, c.rect, c.area), c.count);
    ASSERT_EQ(bands.size(), c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(bands.back().top, c.last_top);
    EXPECT_EQ(bands.back().bottom, c.rect.bottom);
    EXPECT_EQ(bands.front().left, c.rect.left);
    EXPECT_EQ(bands.front().right, c.rect.right);
  }
}

class ObjectManagerTest : public testing::SceneTest {
 protected:
  CObjectManager& scene() { return manager().GetObjectManager(); }
  PaintObject* Paint(std::uint32_t serial, std::uint32_t colour, std::int32_t x, std::int32_t y,
                     std::uint32_t w, std::uint32_t h, bool translucent = false) {
    auto object = std::make_unique<PaintObject>(kObjectSprite, serial, colour, w, h, translucent);
    object->MoveTo(x, y);
    return Place(std::move(object));
  }
};

TEST_F(ObjectManagerTest, SplitMatrix) {
  struct Case {
    std::uint32_t background_kind;
    std::uint32_t effector_kind;  // kKindNone: no effector
    bool effector_drawable;
    bool split;
    bool dirty_only;
  } cases[] = {
      {1, CDspObjEffector::kKindNone, false, true, true},
      {8, CDspObjEffector::kKindNone, false, true, true},
      {12, CDspObjEffector::kKindNone, false, true, true},
      {6, CDspObjEffector::kKindNone, false, false, false},
      {7, CDspObjEffector::kKindNone, false, false, false},
      {9, CDspObjEffector::kKindNone, false, false, false},
      {10, CDspObjEffector::kKindNone, false, false, false},
      {11, CDspObjEffector::kKindNone, false, false, false},
      {1, 4, true, true, false},  // a plain effector: whole, but banded
      {1, 0, true, false, false},
      {1, 3, true, false, false},
      {1, 0, false, true, true},  // hidden effectors do not count
  };
  Compose();  // the first frame's whole-screen request
  for (const Case& c : cases) {
    scene().SetBackgroundKind(c.background_kind);
    std::unique_ptr<TestEffector> effector;
    if (c.effector_kind != CDspObjEffector::kKindNone || c.effector_drawable) {
      effector = std::make_unique<TestEffector>(0, c.effector_kind);
      effector->SetDisplayState(c.effector_drawable ? 1 : 0);
    }
    EXPECT_EQ(scene().CanSplitScreen(), c.split) << c.background_kind << " " << c.effector_kind;
    EXPECT_EQ(scene().CanComposeDirtyOnly(), c.dirty_only)
        << c.background_kind << " " << c.effector_kind;
  }
  scene().SetBackgroundKind(1);
  scene().RequestWholeScreen();
  EXPECT_FALSE(scene().CanComposeDirtyOnly());
}

TEST_F(ObjectManagerTest, WholeScreenIsBandedUnlessSomethingReadsAcrossBands) {
  MakeScene(kScreenWidth * 8, nullptr);  // eight rows a band
  RecordingObject* recorder = Place(std::make_unique<RecordingObject>(kObjectSprite, 1));
  recorder->SetSize(kScreenWidth, kScreenHeight);
  recorder->SetDisplayState(1);
  EXPECT_EQ(Compose(), -1);
  EXPECT_EQ(recorder->calls().size(), 6u);

  TestEffector plain(0, CDspObjEffector::kKindAfterimage);
  plain.SetDisplayState(1);
  PixelRect small{0, 0, 3, 3};
  manager().InvalidateRect(0, small);
  EXPECT_EQ(Compose(), -1);  // whole every frame, still in bands
  EXPECT_EQ(recorder->calls().size(), 12u);

  TestEffector displacing(1, 0);
  displacing.SetDisplayState(1);
  EXPECT_EQ(Compose(), -1);
  ASSERT_EQ(recorder->calls().size(), 13u);
  EXPECT_EQ(recorder->calls().back().height, kScreenHeight);
}

TEST_F(ObjectManagerTest, DirtyRectanglesAreDrawnAndReportedInListOrder) {
  MakeScene(kScreenWidth * 4, nullptr);
  Compose();
  RecordingObject* recorder = Place(std::make_unique<RecordingObject>(kObjectSprite, 1));
  recorder->SetSize(kScreenWidth, kScreenHeight);
  recorder->SetDisplayState(1);
  PixelRect a{0, 0, 9, 9}, b{30, 20, 39, 29};
  manager().InvalidateRect(5, a);
  manager().InvalidateRect(6, b);
  std::vector<PixelRect> rects;
  ASSERT_EQ(Compose(&rects), 2);
  EXPECT_EQ(rects[0].left, 30);  // newest first
  EXPECT_EQ(rects[1].left, 0);
  // Each ten-row rectangle in bands of 256 / 10 = 25 rows: one band each.
  const std::vector<testing::RenderCall> calls = recorder->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].depth_key + calls[1].depth_key, 11u);
}

TEST_F(ObjectManagerTest, IdleFrameDrawsNothingAndOnlyNotifies) {
  Compose();
  RecordingObject* recorder = Place(std::make_unique<RecordingObject>(kObjectSprite, 1));
  recorder->SetSize(8, 8);
  recorder->SetDisplayState(1);
  FillTexture(0x00ABCDEF);
  std::vector<PixelRect> rects;
  EXPECT_EQ(Compose(&rects), 0);
  EXPECT_TRUE(recorder->calls().empty());
  EXPECT_EQ(recorder->notifications, std::vector<std::uint32_t>{kNotifyComposed});
  EXPECT_EQ(Pixel(0, 0), 0x00ABCDEFu);
  EXPECT_TRUE(GuardsIntact());

  // An object that redraws every frame reports itself (drawn in the scene's one-row bands).
  recorder->SetRedrawEveryFrame(1);
  EXPECT_EQ(Compose(&rects), 1);
  EXPECT_EQ(recorder->calls().size(), 8u);
}

TEST_F(ObjectManagerTest, FullDirtyListDrawsTheWholeScreen) {
  Compose();
  PaintObject* paint = Paint(1, 0x00102030, 0, 0, kScreenWidth, kScreenHeight);
  int added = 0;
  for (std::int32_t y = 0; y < 48 && added < 1025; ++y) {
    for (std::int32_t x = y % 2; x < 64 && added < 1025; x += 2, ++added) {
      PixelRect r{x, y, x, y};
      manager().InvalidateRect(0, r);
    }
  }
  EXPECT_EQ(Compose(), -1);
  EXPECT_EQ(Pixel(1, 0), 0x00102030u);
  EXPECT_EQ(Pixel(63, 47), 0x00102030u);
  EXPECT_GT(paint->renders(), 0);
}

TEST_F(ObjectManagerTest, ThresholdAndEqualKeys) {
  Paint(1, 0x00000101, 0, 0, 16, 16);
  Paint(1, 0x00000202, 8, 0, 16, 16);  // the same key, inserted later: on top
  PaintObject* raised = Paint(2, 0x00000303, 40, 0, 8, 8);
  raised->SetPriority(3);
  manager().ResortObject(raised);
  EXPECT_EQ(Compose(), -1);
  EXPECT_EQ(Pixel(4, 4), 0x00000101u);
  EXPECT_EQ(Pixel(10, 4), 0x00000202u);
  EXPECT_EQ(Pixel(42, 4), 0x00000303u);

  FillTexture(0x00FFFFFF);
  manager().SetActivityThreshold(2);
  EXPECT_EQ(Compose(), -1);
  EXPECT_EQ(Pixel(10, 4), 0u);  // held below the threshold: the (disabled) background shows
  EXPECT_EQ(Pixel(42, 4), 0x00000303u);
}

// Background 0, sprite A (key 16385), sprite B (16387), and a translucent multi-depth object with
// layers at 16386, 16388 and 0x50000 over the top half.
class LayerTest : public ObjectManagerTest {
 protected:
  void SetUp() override {
    ObjectManagerTest::SetUp();
    Paint(1, 0x00100000, 0, 0, kScreenWidth, kScreenHeight);
    Paint(3, 0x00200000, 0, 0, 32, kScreenHeight);
    auto layered = std::make_unique<PaintObject>(kObjectParticleScreen, 9, kLayerColour,
                                                 kScreenWidth, 24, true);
    layered->SetMultiDepth(true);
    const std::uint32_t keys[] = {16386, 16388, 0x50000};
    layered->SetDepthKeys(3, keys);
    Place(std::move(layered));
  }
  static constexpr std::uint32_t kLayerColour = 0x00000040;
};

TEST_F(LayerTest, LayersDrawBetweenTheObjectsOfTheirKeys) {
  EXPECT_EQ(Compose(), -1);
  const std::uint32_t m0 = kLayerColour, m1 = kLayerColour + 1, m2 = kLayerColour + 2;
  // Left: A, layer 0, then B covers it, layers 1 and 2 over B.
  EXPECT_EQ(Pixel(5, 5), Average(Average(0x00200000, m1), m2));
  // Right: A and all three layers.
  EXPECT_EQ(Pixel(50, 5), Average(Average(Average(0x00100000, m0), m1), m2));
  EXPECT_EQ(Pixel(50, 30), 0x00100000u);  // below the layered object

  // From the threshold on only: the last layer, over the background.
  manager().SetActivityThreshold(1);
  EXPECT_EQ(Compose(), -1);
  EXPECT_EQ(Pixel(50, 5), Average(0, m2));
}

TEST_F(LayerTest, LayerAtAnObjectsKeyIsDrawnOnceAfterIt) {
  auto layered = std::make_unique<PaintObject>(kObjectParticleScreen, 10, 0x00000080, 8, 8, true);
  layered->SetMultiDepth(true);
  const std::uint32_t key = (2u << 13) + 3;  // sprite B's key
  layered->SetDepthKeys(1, &key);
  layered->MoveTo(0, 40);
  Place(std::move(layered));
  EXPECT_EQ(Compose(), -1);
  EXPECT_EQ(Pixel(2, 42), Average(0x00200000, 0x00000080));
}

TEST_F(LayerTest, RenderToBitmapShiftsAndLimits) {
  std::vector<std::uint32_t> pixels(16 * 16, 0xFFFFFFFF);
  ImageDescriptor target{reinterpret_cast<std::uint8_t*>(pixels.data()), 64, 16, 16, kPixel24, 4};
  manager().SetActivityThreshold(1);  // does not apply here
  scene().RenderToBitmap(target, 24, 20, 0);
  const std::uint32_t m0 = kLayerColour, m1 = kLayerColour + 1;
  // Screen (26, 22) at (2, 2): the left half, under the top half's layers up to 0x1FFFF.
  EXPECT_EQ(pixels[2 * 16 + 2], Average(0x00200000, m1));
  // Screen (34, 22): the right half.
  EXPECT_EQ(pixels[2 * 16 + 10], Average(Average(0x00100000, m0), m1));
  // Screen (34, 30): below the layered object.
  EXPECT_EQ(pixels[10 * 16 + 10], 0x00100000u);

  // RenderInto neither clears nor shifts: screen (0, 0) at (0, 0).
  std::fill(pixels.begin(), pixels.end(), 0x00777777);
  scene().RenderInto(target, 0);
  EXPECT_EQ(pixels[0], Average(0x00200000, m1));
}

// A multi-depth object that records what it is asked to draw, with rows for its keys.
class RowsRecorder : public RecordingObject {
 public:
  RowsRecorder() : RecordingObject(kObjectParticleScreen, 9) {}
  bool IsMultiDepth() const override { return true; }
  using CDspObj::WidenDepthRows;
};

// A key is asked for only in the bands its rows reach (in the object's coordinates, wherever the
// object stands), never when it has no rows, and again once its rows grow.
TEST_F(ObjectManagerTest, LayerKeysAreDrawnOnlyInTheBandsTheirRowsReach) {
  MakeScene(kScreenWidth * 4, nullptr);  // four rows a band
  auto owned = std::make_unique<RowsRecorder>();
  RowsRecorder* layered = owned.get();
  layered->SetSize(kScreenWidth, 24);
  layered->MoveTo(0, 8);
  layered->SetDisplayState(1);
  const std::uint32_t keys[] = {100, 200, 300};
  const DepthRows rows[] = {{0, 3}, {12, 15}, {}};
  layered->SetDepthKeys(3, keys, rows);
  Place(std::move(owned));
  // The calls since the last look, in key and row order (bands may be drawn in any order).
  std::size_t seen = 0;
  auto new_calls = [&] {
    std::vector<std::array<std::int32_t, 3>> out;
    const std::vector<testing::RenderCall> calls = layered->calls();
    for (; seen < calls.size(); ++seen) {
      const testing::RenderCall& call = calls[seen];
      out.push_back({static_cast<std::int32_t>(call.depth_key), call.local.top, call.local.bottom});
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  using Calls = std::vector<std::array<std::int32_t, 3>>;  // key, local top and bottom
  EXPECT_EQ(Compose(), -1);                                // the keys on screen rows 8-11 and 20-23
  EXPECT_EQ(new_calls(), (Calls{{100, 0, 3}, {200, 12, 15}}));

  PixelRect dirty{0, 10, kScreenWidth - 1, 21};  // bands 10-13, 14-17 and 18-21
  manager().InvalidateRect(0, dirty);
  EXPECT_EQ(Compose(), 1);
  EXPECT_EQ(new_calls(), (Calls{{100, 2, 5}, {200, 10, 13}}));

  layered->WidenDepthRows(2, 5, 6);
  layered->MoveTo(0, 9);
  scene().RequestWholeScreen();
  EXPECT_EQ(Compose(), -1);  // screen rows 9-12, 14-15 and 21-24
  EXPECT_EQ(new_calls(),
            (Calls{{100, 0, 2}, {100, 3, 6}, {200, 11, 14}, {200, 15, 18}, {300, 3, 6}}));
}

// The same scene composed whole and in dirty parts, unbanded and in one-row bands, on one worker
// and on four: the same pixels every time.
class BandEquivalenceTest : public ObjectManagerTest {
 protected:
  std::vector<std::uint32_t> Frame(std::uint32_t band_area, std::uint32_t workers) {
    pool_ = std::make_unique<DCDstrbtdPrcssng>(workers);
    MakeScene(band_area, pool_.get());
    for (std::uint32_t i = 0; i < 12; ++i) {
      Paint(i + 1, 0x00010203 * (i + 1), static_cast<std::int32_t>(i * 5) - 4,
            static_cast<std::int32_t>(i * 3), 20 + i, 14, i % 2 == 1);
    }
    Compose();
    // Move a few objects: dirty parts only.
    for (std::uint32_t h : {2u, 5u, 9u}) {
      CDspObj* object = owned_[h].get();
      object->Invalidate();
      object->MoveTo(object->GetPosition().x + 7, object->GetPosition().y + 2);
      object->Invalidate();
    }
    EXPECT_GT(Compose(), 0);
    std::vector<std::uint32_t> frame;
    for (std::uint32_t y = 0; y < kScreenHeight; ++y) {
      for (std::uint32_t x = 0; x < kScreenWidth; ++x) frame.push_back(Pixel(x, y));
    }
    EXPECT_TRUE(GuardsIntact());
    manager_.reset();
    owned_.clear();
    return frame;
  }
  std::unique_ptr<DCDstrbtdPrcssng> pool_;
};

TEST_F(BandEquivalenceTest, BandedEqualsUnbandedOnOneAndFourWorkers) {
  const std::vector<std::uint32_t> reference = Frame(0xFFFFFFFF, 1);
  EXPECT_EQ(Frame(0, 1), reference);
  EXPECT_EQ(Frame(0, 4), reference);
  EXPECT_EQ(Frame(kScreenWidth * 3, 4), reference);
}

#ifndef NDEBUG
class InvalidatingObject : public CDspObj {
 public:
  InvalidatingObject() : CDspObj(kObjectSprite, 1, 1) {
    SetSize(4, 4);
    SetDisplayState(1);
  }
  void Render(const ImageDescriptor&, const PixelRect&, std::uint32_t) const override {
    const_cast<InvalidatingObject*>(this)->Invalidate();
  }
};

TEST_F(ObjectManagerTest, RenderThatReportsAChangeIsCaughtInDebugBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Place(std::make_unique<InvalidatingObject>());
  EXPECT_DEATH(Compose(), "a Render reported a change");
}
#endif

}  // namespace
}  // namespace kve
