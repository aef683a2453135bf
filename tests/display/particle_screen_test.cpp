// The particle screen over the real particle control: its layer keys and their refusals, its
// layers drawn around a sprite by the screen's object manager in every composition form, the
// rectangles it redraws from this frame and the last, the whole object past the redraw limit,
// and the manager's particle rows over the real class.
#include "display/objects/particle_screen/dsp_obj_prtcl_scrn.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/particles/particle_jobs.h"
#include "foundation/numeric/thread_random.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/resampling/centred_stretch.h"
#include "tests/display/particle_test_support.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

using testing::kScreenHeight;
using testing::kScreenWidth;

// Each pixel takes four bytes, and memcpy writes them without asking for an aligned row. Nothing
// checks x and y, so the caller must keep them inside the layer.
void WriteLayerPixel(const ImageDescriptor& layer, std::uint32_t x, std::uint32_t y,
                     std::uint32_t colour) {
  std::memcpy(layer.Row(y) + 4 * x, &colour, 4);
}

class ParticleScreenTest : public testing::SceneTest {
 protected:
  // The pattern tables, the particle pool, the random sequence and the test clock are all shared
  // outside the fixture. Each is set here, so that no test depends on what an earlier one left.
  void SetUp() override {
    SceneTest::SetUp();
    BuildWeightTable();
    testing::ClearParticlePatterns();
    SetParticlePool(nullptr);
    ThreadRandomSequence().Seed(5);
    testing::particle_now = 1000;
  }
  // The scene is torn down first and the patterns are cleared after it, the reverse of the order
  // in SetUp.
  void TearDown() override {
    SceneTest::TearDown();
    testing::ClearParticlePatterns();
  }
  // Gives null both when the manager finds nothing under the handle and when what it finds is not
  // a CDspObjPrtclScrn, since the dynamic_cast passes null through.
  CDspObjPrtclScrn* Screen(std::uint32_t h) {
    return dynamic_cast<CDspObjPrtclScrn*>(manager().FindPrtclScrn(h));
  }
  std::uint32_t MakeScreen() {
    std::uint32_t h = 0;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns one. A failure is reported and the test goes on with whatever h holds.
    EXPECT_EQ(manager().CreatePrtclScrn(&h, kScreenWidth, kScreenHeight), 0u);
    return h;
  }
};

// The object's priority is 100 for most of this test, and a layer's key is the object's own sort
// key plus the layer's depth shifted up 16 bits. The refusals are mixed with reads of the earlier
// state, to show that a refused call changes nothing.
TEST_F(ParticleScreenTest, LayerKeysFollowThePriorityAndRefuseWhatDoesNotFit) {
  CDspObjPrtclScrn screen(1);
  EXPECT_EQ(screen.layer_count(), 1u);
  EXPECT_EQ(screen.layer_boundary(0), 32767u << 8);
  EXPECT_EQ(screen.redraw_limit(), 4096u);
  const std::uint32_t thick[3] = {1, 2, 3};
  const std::uint32_t depths[3] = {0, 5, 9};
  EXPECT_EQ(screen.SetLayers(17, thick, depths), kLayersCountRefused);
  EXPECT_EQ(screen.SetLayers(0, thick, depths), kLayersCountRefused);
  EXPECT_EQ(screen.SetLayerKeys(17, depths, true), kLayerCountRefused);
  ASSERT_EQ(screen.SetPriority(100), 1u);
  ASSERT_EQ(screen.SetLayers(3, thick, depths), 0u);
  // A boundary is the running sum of the thicknesses in 24.8: for the last layer 1 + 2 + 3 = 6, so
  // 6 << 8.
  EXPECT_EQ(screen.layer_boundary(2), 6u << 8);
  const std::uint32_t key = screen.GetSortKey();
  std::array<std::uint32_t, 3> keys{};
  ASSERT_EQ(screen.CopyDepthKeys(keys.data()), 3u);
  // The keys are copied from the last layer to the first: depth 9, then 5, then 0. FindDepthIndex
  // still answers with the layer's own index, so the first key copied gives 2. Only an exact key
  // is found: key + 1 gives 0xFFFFFFFF.
  EXPECT_EQ(keys, (std::array<std::uint32_t, 3>{key + (9u << 16), key + (5u << 16), key}));
  EXPECT_EQ(screen.FindDepthIndex(key + (9u << 16)), 2u);
  EXPECT_EQ(screen.FindDepthIndex(key), 0u);
  EXPECT_EQ(screen.FindDepthIndex(key + 1), 0xFFFFFFFFu);

  // A depth that would lift a key past 65535 refuses the layers, then the priority.
  const std::uint32_t deep[2] = {65436, 0};
  // With the priority at 100, 65436 + 100 = 65536, one past the greatest key.
  EXPECT_EQ(screen.SetLayers(2, thick, deep), kLayersKeyRefused);
  EXPECT_EQ(screen.SetLayerKeys(2, deep, true), kLayerKeyRefused);
  EXPECT_EQ(screen.layer_count(), 3u);
  // The three layers are still in place, and the deepest adds 9: 65527 + 9 = 65536 is refused, and
  // the priority stays at 100.
  EXPECT_EQ(screen.SetPriority(65527), 0u);
  EXPECT_EQ(screen.GetPriority(), 100u);
  ASSERT_EQ(screen.SetPriority(200), 1u);
  ASSERT_EQ(screen.CopyDepthKeys(keys.data()), 3u);
  // keys[2] belongs to layer 0, whose depth is 0, so it must equal the object's own sort key after
  // each change.
  EXPECT_EQ(keys[2], screen.GetSortKey());
  // The key follows the logical z in the second sort mode, and the layers with it.
  ASSERT_TRUE(screen.SetSortMode(1));
  screen.SetLogicalPosition(0, 0, 7 << 16);
  ASSERT_EQ(screen.CopyDepthKeys(keys.data()), 3u);
  EXPECT_EQ(keys[2], screen.GetSortKey());
}

// Clearing only the last render's rectangles, each in the layer it was drawn into, leaves the
// layers that clearing them whole before every render leaves: falling snow spread over four
// layers, some pictures partly outside, on no pool and on 4 workers.
TEST_F(ParticleScreenTest, ClearingTheLastRectanglesLeavesWhatAWholeClearLeaves) {
  testing::ParticleFrames frames(6, 5, kPixel32, {0xFFFF0000, 0x8000FF00});
  ASSERT_EQ(SetParticleImages(0, 0, frames.frames(), 0, 0), 0u);
  testing::DefineSnow(0, {.x_range = 90,
                          .start_y = 40,
                          .z_range = 60,
                          .velocity = {0, -1, 0},
                          .velocity_random = {1, 1, 0}});
  const std::uint32_t thicknesses[4] = {12, 12, 12, 200};
  // Each run starts from the same seed, clock and settings, so the particles fall alike in all of
  // them and any difference in the bytes comes from the clearing or the pool.
  auto run = [&](bool clear_whole) {
    ThreadRandomSequence().Seed(9);
    testing::particle_now = 1000;
    CDspObjPrtclScrn screen(1, testing::ParticleTestClock);
    EXPECT_EQ(screen.SetScreenSize(kScreenWidth, kScreenHeight), 1u);
    EXPECT_EQ(screen.SetLayers(4, thicknesses, nullptr), 0u);
    EXPECT_EQ(
        screen.SetView(0, 20 << 16, -(30 << 16), 0, 0, 0, 30, kScreenWidth / 2, kScreenHeight / 2),
        0u);
    EXPECT_EQ(screen.SetSnowLimit(0, 300, 0), 0u);
    std::vector<std::uint8_t> frames_seen;
    for (int frame = 0; frame < 30; ++frame) {
      testing::particle_now += 20;
      screen.UpdateNow();
      // The clearing has to come before the render. In the other runs nothing is cleared here, and
      // what RenderParticles clears by itself is put to the test.
      if (clear_whole) {
        for (std::uint32_t i = 0; i < 4; ++i) ClearRect(screen.layer_image(i), nullptr);
      }
      screen.RenderParticles();
      // Every frame of every layer is kept, not just the last, so a leftover that a later frame
      // would cover still shows. Reading through Row takes only the width * 4 bytes of pixels in
      // each row.
      for (std::uint32_t i = 0; i < 4; ++i) {
        const ImageDescriptor& layer = screen.layer_image(i);
        for (std::uint32_t y = 0; y < layer.height; ++y)
          frames_seen.insert(frames_seen.end(), layer.Row(y), layer.Row(y) + layer.width * 4);
      }
    }
    return frames_seen;
  };
  const std::vector<std::uint8_t> whole = run(true);
  // Guards against an empty comparison: the first three layers must have been drawn into at some
  // time. The bytes lie frame by frame with four layers in each, so a byte in block 5 belongs to
  // layer 5 % 4 = 1.
  std::array<bool, 4> used{};
  const std::size_t layer_bytes = std::size_t{kScreenWidth} * kScreenHeight * 4;
  for (std::size_t at = 0; at < whole.size(); ++at) {
    if (whole[at] != 0) used[at / layer_bytes % 4] = true;
  }
  EXPECT_TRUE(used[0] && used[1] && used[2]);
  EXPECT_EQ(run(false), whole) << "no pool";
  // The pool is a local variable, so it must be taken out of the particle code before the function
  // ends. The comparison is an EXPECT, so a mismatch does not skip that step.
  DCDstrbtdPrcssng pool(4);
  SetParticlePool(&pool);
  EXPECT_EQ(run(false), whole) << "4 workers";
  SetParticlePool(nullptr);
}

// Layer 0 lies above a sprite whose priority falls between the layers' keys, layer 1 beneath it.
TEST_F(ParticleScreenTest, ASpriteIsComposedBetweenTwoLayers) {
  for (const std::uint32_t band_area : {0u, kScreenWidth * 4}) {
    for (const std::uint32_t workers : {1u, 4u}) {
      SCOPED_TRACE(std::to_string(band_area) + " / " + std::to_string(workers));
      DCDstrbtdPrcssng pool(workers);
      // The scene is built anew for each pair of band area and worker count, so the same expected
      // pixels are asked of each form.
      MakeScene(band_area, &pool);
      const std::uint32_t h = MakeScreen();
      const std::uint32_t thick[2] = {10, 10};
      const std::uint32_t depths[2] = {2, 0};
      // The screen's priority is 10 and the depths are 2 and 0, so layer 0 sorts at 12 and layer 1
      // at 10. The sprite's 11 falls between them.
      ASSERT_EQ(manager().PlacePrtclScrn(h, 0, 0, 0, 0, 10), 1u);
      ASSERT_EQ(manager().SetPrtclScrnLayers(h, 2, thick, depths), 0);
      ASSERT_EQ(manager().SetPrtclScrnDisplayState(h, 1), 1u);
      CDspObjPrtclScrn* screen = Screen(h);
      // The pixels are written straight into the layers and no particles are rendered, so only the
      // order of composition decides the result. The sprite covers columns 5 to 7: layer 1 lies
      // under it at 5 and 6 and stands alone at 9.
      WriteLayerPixel(screen->layer_image(0), 5, 5, 0xFF0000FF);
      WriteLayerPixel(screen->layer_image(1), 5, 5, 0xFFFF0000);
      WriteLayerPixel(screen->layer_image(1), 6, 5, 0xFFFF0000);
      WriteLayerPixel(screen->layer_image(1), 9, 5, 0xFFFF0000);
      auto* sprite =
          Place(std::make_unique<testing::PaintObject>(kObjectSprite, 1, 0x00FF00, 3, 1));
      sprite->MoveTo(5, 5);
      ASSERT_EQ(sprite->SetPriority(11), 1u);
      // The priority was set on the sprite itself, so the manager is asked to sort it again before
      // composing.
      manager().GetObjectManager().ResortObject(sprite);
      manager().InvalidateAll();
      Compose();
      EXPECT_EQ(Pixel(5, 5) & 0xFFFFFF, 0x0000FFu);  // layer 0 over the sprite
      EXPECT_EQ(Pixel(6, 5) & 0xFFFFFF, 0x00FF00u);  // the sprite over layer 1
      EXPECT_EQ(Pixel(9, 5) & 0xFFFFFF, 0xFF0000u);  // layer 1 alone
      EXPECT_EQ(Pixel(10, 5) & 0xFFFFFF, 0u);
      EXPECT_TRUE(GuardsIntact());
      // Replaces the scene by one without a pool, because this iteration's pool is destroyed at
      // the closing brace.
      MakeScene(0, nullptr);
    }
  }
}

TEST_F(ParticleScreenTest, RedrawsThisAndLastFramesRectanglesUpToTheLimit) {
  testing::ParticleFrames frames(8, 8, kPixel32, {0xFFFF0000});
  ASSERT_EQ(SetParticleImages(0, 0, frames.frames(), 0, 0), 0u);
  testing::DefineSnow(0, {.start_y = 100});
  auto* screen = Place(std::make_unique<CDspObjPrtclScrn>(1, testing::ParticleTestClock));
  ASSERT_EQ(screen->SetScreenSize(kScreenWidth, kScreenHeight), 1u);
  EXPECT_EQ(screen->projection_centre().x, 32);
  // The view stands at height 100, where the snow starts, and projects to (32, 24). With no range
  // and no velocity the one particle lands there, and its 8 by 8 picture covers columns 28 to 35
  // and rows 20 to 27.
  ASSERT_EQ(screen->SetView(0, 100 << 16, 0, 0, 0, 0, 1, 32, 24), 0u);
  ASSERT_EQ(screen->SetSnowLimit(0, 1, 1000), 0u);
  testing::particle_now = 2000;
  screen->UpdateNow();
  ASSERT_EQ(screen->control().live_count(), 1u);
  DCParticle* particle = nullptr;
  // Free slots give null, so the search goes on to the first live one. The loop has no bound of
  // its own and relies on the live count asserted just above.
  for (std::uint32_t i = 0; particle == nullptr; ++i) particle = screen->control().Particle(i);
  particle->position[2] = 0;
  Compose();  // the first frame is drawn whole

  // The edges of a PixelRect are inclusive on all four sides.
  auto covered = [](const std::vector<PixelRect>& rects, std::int32_t x, std::int32_t y) {
    for (const PixelRect& r : rects) {
      if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return true;
    }
    return false;
  };
  std::vector<PixelRect> rects;
  screen->RenderParticles();
  Compose(&rects);
  EXPECT_TRUE(covered(rects, 28, 20) && covered(rects, 35, 27));
  EXPECT_FALSE(covered(rects, 27, 20) || covered(rects, 36, 28));
  // Positions are 24.8, so 16 << 8 is 16 pixels. The picture then covers rows 4 to 11 or 36 to 43,
  // and the checks below accept either direction.
  particle->position[1] += 16 << 8;  // the picture moves 16 rows
  screen->RenderParticles();
  Compose(&rects);
  auto layer_pixel = [&](std::uint32_t x, std::uint32_t y) {
    std::uint32_t v = 0;
    std::memcpy(&v, screen->layer_image(0).Row(y) + 4 * x, 4);
    return v;
  };
  EXPECT_EQ(layer_pixel(31, 23), 0u);  // cleared where it was
  EXPECT_NE(layer_pixel(31, 7) | layer_pixel(31, 39), 0u);
  EXPECT_TRUE(covered(rects, 28, 20));  // last frame's
  EXPECT_TRUE(covered(rects, 28, 4) || covered(rects, 28, 36));
  screen->DeleteAllParticles();
  screen->RenderParticles();
  Compose(&rects);
  // The rectangle at row 20 is two frames old by now. Only the one of the last frame is left to
  // redraw, since the deleted particle adds none.
  EXPECT_FALSE(covered(rects, 28, 20));
  EXPECT_EQ(rects.size(), 1u);

  // Past the limit the whole object is redrawn.
  testing::particle_now = 3000;
  screen->UpdateNow();
  screen->SetRedrawLimit(1);
  screen->RenderParticles();
  Compose(&rects);
  // One rectangle from corner to corner replaces the separate ones; its right and bottom are
  // inclusive, hence the - 1.
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].left, 0);
  EXPECT_EQ(rects[0].right, static_cast<std::int32_t>(kScreenWidth) - 1);
  EXPECT_EQ(rects[0].bottom, static_cast<std::int32_t>(kScreenHeight) - 1);
}

// Checks the manager's result codes against the limits of the real class, taking values on both
// sides of a limit where it can: an interval of 100 passes and 101 does not, and pattern 0 passes
// where 64 does not.
TEST_F(ParticleScreenTest, ManagerRowsReachTheRealClass) {
  const std::uint32_t h = MakeScreen();
  const std::uint32_t sprite = manager().CreateSprite();
  const std::uint32_t thick[2] = {1, 1};
  const std::uint32_t deep[2] = {65536, 0};
  const std::array<std::int32_t, 9> flat_view{};
  const std::array<std::int32_t, 14> environment{};
  DCDspObjMngr& m = manager();
  EXPECT_EQ(m.SetPrtclScrnLayers(h, 17, thick, thick), 7);
  EXPECT_EQ(m.SetPrtclScrnLayers(h, 2, thick, deep), 8);
  // A handle of another class of object gives -1, apart from the positive codes for refused
  // values.
  EXPECT_EQ(m.SetPrtclScrnLayers(sprite, 2, thick, thick), -1);
  EXPECT_EQ(m.SetPrtclScrnView(h, flat_view), 3);
  EXPECT_EQ(m.SetPrtclScrnInterval(h, 101), 4);
  EXPECT_EQ(m.SetPrtclScrnInterval(h, 100), 0);
  EXPECT_EQ(m.SetPrtclScrnSnowLimit(h, 64, 1, 10), 10);
  EXPECT_EQ(m.SetPrtclScrnSnowLimit(h, 0, 32769, 10), 6);
  EXPECT_EQ(m.SetPrtclScrnFireflyLimit(h, 0, 10, 10), 0);
  EXPECT_EQ(m.SetPrtclScrnFireflyEnvironment(h, 64, environment), 10);
  EXPECT_EQ(m.ApplyFireflySecondImageToAll(0, 0), 9);
  EXPECT_EQ(m.ApplyFireflySecondImageToAll(1, 64), 10);
  EXPECT_EQ(m.ApplyFireflySecondImageToAll(1, 0), 0);
  EXPECT_EQ(m.AdvancePrtclScrn(h, 10), 1u);
  EXPECT_EQ(m.GetObjectCount(6), 1);
  // Reset drops the screen from the count of type 6, and its old handle no longer finds anything.
  m.Reset();
  EXPECT_EQ(m.GetObjectCount(6), 0);
  EXPECT_EQ(m.FindPrtclScrn(h), nullptr);
}

TEST_F(ParticleScreenTest, CreationRefusesASizeItCannotHold) {
  std::uint32_t h = 0;
  EXPECT_EQ(manager().CreatePrtclScrn(&h, 0, 10), 2u);
  // The refused creation leaves no object behind, so all eight places are still free for the loop
  // below. The ninth screen is refused with 1, a different code from the 2 for a bad size.
  EXPECT_EQ(manager().GetObjectCount(6), 0);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(manager().CreatePrtclScrn(&h, 4, 4), 0u);
  EXPECT_EQ(manager().CreatePrtclScrn(&h, 4, 4), 1u);
}

}  // namespace
}  // namespace kve
