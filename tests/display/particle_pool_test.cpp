// Stepping, projecting and drawing particles on pools of 1, 2 and 4 workers gives the particles,
// layer images and rectangles of the calling thread working alone, and those equal drawing the
// sorted particles one after another: overlapping translucent snow at equal and different
// depths, fireflies with glow images, several layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "display/particles/particle_control.h"
#include "display/particles/particle_jobs.h"
#include "foundation/numeric/thread_random.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/compose.h"
#include "graphics/resampling/centred_stretch.h"
#include "tests/display/particle_test_support.h"

namespace kve {
namespace {

using testing::ParticleFrames;

// Plays one fixed scene of snow and fireflies and checks its picture in two ways. Run seeds the
// random sequence, steps a control through the test clock, and then draws the same particles
// twice: with the plain loop of DrawOneAfterAnother and with the control's own Render, which must
// agree in pixels and rectangles. The tests then compare the Picture of a run without a pool with
// those of runs on pools. Pool, seed and clock are state outside the fixture, so Run sets all
// three before it creates the control.
constexpr std::uint32_t kLayers = 3;
constexpr std::uint32_t kWidth = 128;
constexpr std::uint32_t kHeight = 96;
constexpr std::int32_t kFocal = 200;
// Farthest depth each layer takes, with 8 fraction bits like the positions. A depth of 100 << 8 is
// above the first limit and goes to layer 1; a depth equal to a limit stays in that layer.
const std::array<std::uint32_t, kLayers> kLimits = {90 << 8, 110 << 8, 0xFFFFFFFF};

struct Picture {
  std::vector<std::uint8_t> layers;
  std::vector<std::array<std::int32_t, 4>> rects;
  std::vector<std::array<std::int32_t, 3>> positions;

  bool operator==(const Picture&) const = default;
};

class Layers {
 public:
  Layers() {
    for (ImageDescriptor& layer : layers_) {
      AllocImage(&layer, kWidth, kHeight, kPixel32);
      ClearRect(layer, nullptr);
    }
  }
  ~Layers() {
    for (ImageDescriptor& layer : layers_) FreeImage(&layer);
  }
  const ImageDescriptor* data() const { return layers_.data(); }
  // The const covers the descriptor and not its pixels: DrawOneAfterAnother composes into layers
  // it receives as const.
  const ImageDescriptor& operator[](std::uint32_t i) const { return layers_[i]; }
  // Joins the layers in order, taking just the kWidth * 4 pixel bytes of each row, so bytes
  // between rows cannot make two pictures differ. The result has 3 * 96 * 512 = 147456 bytes.
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> bytes;
    for (const ImageDescriptor& layer : layers_) {
      for (std::uint32_t y = 0; y < kHeight; ++y) {
        bytes.insert(bytes.end(), layer.Row(y), layer.Row(y) + kWidth * 4);
      }
    }
    return bytes;
  }

 private:
  std::array<ImageDescriptor, kLayers> layers_{};
};

class ParticlePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildWeightTable();
    testing::ClearParticlePatterns();
    ASSERT_EQ(SetParticleImages(0, 0, snow_.frames(), 0x8000, 0x10000), 0u);
    ASSERT_EQ(SetParticleImages(1, 1, firefly_.frames(), 0x4000, 0), 0u);
    ASSERT_EQ(SetFireflySecondImages(1, 1, glow_.frames(), 0x10000, 0, 128), 0u);
    testing::DefineSnow(0, {.x_range = 40,
                            .start_y = 50,
                            .z_range = 30,
                            .velocity = {0, -1, 0},
                            .velocity_random = {1, 0, 1},
                            .wind_factor = 256});
    testing::DefineFirefly(1, {.life_base = 400,
                               .start_x_range = 30,
                               .start_y = 50,
                               .start_z_range = 20,
                               .velocity = {2, 1, -1},
                               .segment_base = 5,
                               .fade_in = 3,
                               .fade_out = 3});
  }
  void TearDown() override {
    SetParticlePool(nullptr);
    testing::ClearParticlePatterns();
  }

 public:
  // The same scene from the same seed, stepped and drawn on the pool (or alone).
  Picture Run(DCDstrbtdPrcssng* pool) {
    // Everything the scene depends on is set before the control exists, so that a second Run in
    // the same test starts from the same point as the first.
    SetParticlePool(pool);
    ThreadRandomSequence().Seed(9);
    testing::particle_now = 1000;
    DCParticleControl control(testing::ParticleTestClock);
    EXPECT_EQ(control.SetSnowLimit(0, 1500, 1), 0u);
    EXPECT_EQ(control.SetFireflyLimit(1, 100, 2), 0u);
    const std::array<std::int32_t, 14> environment = {0,       10 << 8, 0, 0, 0, 0, 0x10000,
                                                      0x10000, 0x10000, 0, 1, 0, 0, 0};
    EXPECT_EQ(control.SetFireflyEnvironment(1, environment), 0u);
    const std::array<std::int32_t, 11> wind = {1, 1 << 8, 1 << 8, 0, 0, 0, 1 << 8, 30, 20, 40, 0};
    control.SetWind(wind);
    EXPECT_TRUE(control.SetView(0, 50 << 16, -(100 << 16), 0, 0, 0, kFocal));
    // From 1000 to 1400 in steps of 16 makes 26 updates. The clock moves together with the
    // argument, so both ways of reading the time agree.
    for (std::uint64_t t = 1000; t <= 1400; t += 16) {
      testing::particle_now = t;
      control.Update(t);
    }
    Picture picture;
    // Positions are taken before any drawing, in slot order, so a difference in stepping shows up
    // apart from one in rendering. Empty slots answer null and are skipped.
    for (std::uint32_t i = 0; i < kParticleSlots; ++i) {
      if (DCParticle* p = control.Particle(i)) picture.positions.push_back(p->position);
    }
    Layers reference;
    DrawOneAfterAnother(control, reference);
    Layers layers;
    // One rectangle per slot is enough room, since a particle lands in at most one layer.
    std::vector<PixelRect> rects(kParticleSlots);
    std::uint32_t count = 0;
    control.Render(kLayers, layers.data(), kLimits.data(), kWidth / 2, kHeight / 2, &count,
                   rects.data());
    for (std::uint32_t i = 0; i < count; ++i) {
      picture.rects.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    }
    picture.layers = layers.Bytes();
    EXPECT_EQ(picture.layers, reference.Bytes());
    EXPECT_EQ(picture.rects, reference_rects_);
    // The pool belongs to the caller and may be destroyed right after this returns, so it must not
    // stay set.
    SetParticlePool(nullptr);
    return picture;
  }

 protected:
  // The plain reading, with the view's angles all 0: far to near (equal depths in slot order),
  // each particle composed into its layer where it lands.
  void DrawOneAfterAnother(DCParticleControl& control, const Layers& layers) {
    struct Item {
      std::int64_t depth;
      std::uint32_t slot;
    };
    std::vector<Item> items;
    for (std::uint32_t i = 0; i < kParticleSlots; ++i) {
      DCParticle* p = control.Particle(i);
      if (p == nullptr) continue;
      // The view stands at z = -100, given to SetView with 16 fraction bits, while positions have
      // 8. A particle at z = 0 therefore has depth 25600.
      const std::int64_t depth = std::int64_t{p->position[2]} + (100 << 8);
      if (depth >= 0) items.push_back({depth, i});
    }
    // The sort must be stable: translucent images give different pixels in a different order, so
    // particles of equal depth have to stay in slot order.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.depth > b.depth; });
    reference_rects_.clear();
    for (const Item& item : items) {
      DCParticle* p = control.Particle(item.slot);
      const std::int64_t x = p->position[0];
      const std::int64_t y = std::int64_t{p->position[1]} - (50 << 8);
      // Farther particles take smaller images. Depth 25600 gives 100 + 200 = 300, then 32 * 200 /
      // 300 = 21 and level 11; depth 0 gives level 0, the full size.
      const auto level = static_cast<std::uint32_t>(32 - 32 * kFocal / (item.depth / 256 + kFocal));
      const ImageDescriptor* image = p->GetImage(level);
      if (image != nullptr) {
        // Focal length plus depth, with 8 fraction bits: depth 25600 gives 51200 + 25600 = 76800.
        // An x of 2560 then lands 200 * 2560 / 76800 = 6 pixels right of the centre, before half
        // the image width is taken off.
        const std::int64_t distance = 256 * kFocal + item.depth;
        const auto left =
            static_cast<std::int32_t>(kWidth / 2 + kFocal * x / distance - image->width / 2);
        // Subtracts, because y grows upwards in the scene and downwards in the image.
        const auto top =
            static_cast<std::int32_t>(kHeight / 2 - kFocal * y / distance - image->height / 2);
        std::uint32_t layer = 0;
        while (layer < kLayers && kLimits[layer] < item.depth) ++layer;
        // A rectangle is recorded only if the particle has a layer and ComposeAt answers 0.
        if (layer < kLayers &&
            ComposeAt(layers[layer], left, top, *image, p->compose_op, p->GetTransparency()) == 0) {
          // Right and bottom are the last pixels covered, not one past them, hence the - 1 here
          // and in the clipping below.
          const std::int32_t right = left + static_cast<std::int32_t>(image->width) - 1;
          const std::int32_t bottom = top + static_cast<std::int32_t>(image->height) - 1;
          reference_rects_.push_back({std::max(left, 0), std::max(top, 0),
                                      std::min<std::int32_t>(right, kWidth - 1),
                                      std::min<std::int32_t>(bottom, kHeight - 1)});
        }
      }
      // Pairs with GetImage above and is called even when that gave no image.
      p->ReleaseImage();
    }
  }

  ParticleFrames snow_{16, 16, kPixel32, {0x80FF0000, 0x8000FF00, 0x800000FF, 0xC0FFFFFF}};
  ParticleFrames firefly_{8, 8, kPixel32, {0xFFFFFF00, 0xFF00FFFF}};
  ParticleFrames glow_{12, 12, kPixel32, {0x60FF00FF}};
  std::vector<std::array<std::int32_t, 4>> reference_rects_;
};

TEST_F(ParticlePoolTest, PoolsOfAnySizeDrawWhatOneThreadDraws) {
  const Picture alone = Run(nullptr);
  // Lower bounds that keep the comparisons from passing on a nearly empty scene.
  EXPECT_GT(alone.positions.size(), 400u);
  EXPECT_GT(alone.rects.size(), 300u);
  for (std::uint32_t workers : {1u, 2u, 4u}) {
    SCOPED_TRACE(workers);
    DCDstrbtdPrcssng pool(workers);
    EXPECT_TRUE(Run(&pool) == alone);
  }
}

// A thread that already works in a run of the pool does the work alone instead of running the
// pool again inside its own run.
TEST_F(ParticlePoolTest, AThreadInARunOfThePoolWorksAlone) {
  const Picture alone = Run(nullptr);
  DCDstrbtdPrcssng pool(2);
  // Carries the test's state through the job's single void pointer, as the lambda may capture
  // nothing.
  struct Context {
    ParticlePoolTest* test;
    DCDstrbtdPrcssng* pool;
    Picture picture;
    bool ran = false;
  } context{this, &pool, {}, false};
  pool.SetIndexedJob(
      [](void* c, std::uint32_t worker) -> std::uint32_t {
        auto& ctx = *static_cast<Context*>(c);
        // Only the first call for worker 0 plays the scene. The others return on the worker test
        // alone and never read ran, which worker 0 may be writing at that moment.
        if (worker != 0 || ctx.ran) return 0;
        ctx.ran = true;
        // Sets the very pool that is running this job, so the stepping and drawing inside meet a
        // pool that is already busy with the current thread.
        ctx.picture = ctx.test->Run(ctx.pool);
        return 0;
      },
      &context);
  pool.Run(1);
  pool.SetIndexedJob(nullptr, nullptr);
  ASSERT_TRUE(context.ran);
  EXPECT_TRUE(context.picture == alone);
}

}  // namespace
}  // namespace kve
