// Fingerprints of whole particle runs from fixed seeds, alone and on pools: snow and fireflies of
// several patterns sharing the slots (emitted on their schedules, ended below the ground and at
// the end of their lives, their slots taken again), the wind through its phases, fireflies' speed
// control, random segments and random turns, second images, a pause, a pre-run, exhausted slots,
// and the layers and rectangles a rotated view draws. Each fingerprint folds every live
// particle's slot and state, the calling thread's random sequence and what was drawn. Last, a
// layer without rows.
//
// The fingerprints were recorded from the particles as separate objects, each stepped by its own
// virtual call, before the slots held them in one block: any change in a particle's slot, in the
// order of emission, in a single random draw or in a drawn pixel changes them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "display/particles/particle_control.h"
#include "display/particles/particle_jobs.h"
#include "foundation/numeric/thread_random.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/resampling/centred_stretch.h"
#include "tests/display/particle_test_support.h"

namespace kve {
namespace {

using testing::DefineFirefly;
using testing::DefineSnow;
using testing::ParticleFrames;

class Fingerprint {
 public:
  void Fold(std::uint64_t value) { value_ = (value_ ^ value) * 0x100000001B3u; }
  void Fold(const std::array<std::int32_t, 3>& v) {
    for (const std::int32_t component : v) Fold(static_cast<std::uint32_t>(component));
  }
  // Every live particle by slot, and where the calling thread's sequence stands.
  void FoldParticles(const DCParticleControl& control) {
    Fold(control.live_count());
    for (std::uint32_t slot = 0; slot < kParticleSlots; ++slot) {
      DCParticle* p = control.Particle(slot);
      if (p == nullptr) continue;
      Fold(slot);
      Fold(p->kind << 8 | p->pattern);
      Fold(p->alive);
      Fold(p->position);
      Fold(p->wind_factor);
      Fold(std::uint64_t{p->phase} << 32 | p->second_phase);
      Fold(std::uint64_t{p->phase_speed} << 32 | p->second_phase_speed);
      Fold(p->second_frame_count);
      Fold(p->compose_op);
      Fold(p->GetTransparency());
      if (p->kind == kParticleKindSnow) {
        Fold(static_cast<DCPSnow*>(p)->velocity);
        continue;
      }
      const auto* f = static_cast<DCPFirefly*>(p);
      Fold(static_cast<std::uint64_t>(f->life));
      Fold(static_cast<std::uint64_t>(f->age));
      Fold(f->previous_velocity);
      Fold(f->target_velocity);
      Fold(static_cast<std::uint64_t>(f->segment_length));
      Fold(static_cast<std::uint64_t>(f->segment_step));
      Fold(static_cast<std::uint64_t>(f->fade_in) << 32 | static_cast<std::uint32_t>(f->fade_out));
    }
    Fold(ThreadRandomSequence().state());
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325u;
};

class ParticleFingerprintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildWeightTable();
    testing::ClearParticlePatterns();
    SetParticlePool(nullptr);
    ThreadRandomSequence().Seed(12345);
    testing::particle_now = 1000;
    control_ = std::make_unique<DCParticleControl>(testing::ParticleTestClock);
  }
  void TearDown() override {
    SetParticlePool(nullptr);
    control_.reset();
    testing::ClearParticlePatterns();
  }
  void UpdateAt(std::uint64_t now) {
    testing::particle_now = now;
    control_->Update(now);
  }
  // The scene from its seed, on the pool (or alone). Fireflies that draw in their steps draw
  // from the sequence of whichever thread steps them, so only a run alone fixes those draws.
  std::uint64_t RunScene(bool draws_in_steps, DCDstrbtdPrcssng* pool);

  std::unique_ptr<DCParticleControl> control_;
  Fingerprint fingerprint_;
};

std::uint64_t ParticleFingerprintTest::RunScene(bool draws_in_steps, DCDstrbtdPrcssng* pool) {
  SetParticlePool(pool);
  ThreadRandomSequence().Seed(12345);
  testing::particle_now = 1000;
  control_ = std::make_unique<DCParticleControl>(testing::ParticleTestClock);
  fingerprint_ = Fingerprint();
  const std::int32_t spread = draws_in_steps ? 1 : 0;
  ParticleFrames flakes(6, 6, kPixel32, {0x80FFFFFF, 0xC0E0E0FF, 0x40FFE0E0});
  ParticleFrames big(10, 8, kPixel32, {0xFF204060});
  ParticleFrames fly(4, 4, kPixel32, {0xFFFFFF00, 0xA0FFC000});
  ParticleFrames glow(7, 7, kPixel32, {0x6000FF00, 0x30FF00FF, 0x9000FFFF});
  EXPECT_EQ(SetParticleImages(0, 0, flakes.frames(), 0x6000, 0x8000), 0u);
  EXPECT_EQ(SetParticleImages(0, 2, big.frames(), 0x10000, 0), 0u);
  EXPECT_EQ(SetParticleImages(1, 1, fly.frames(), 0x3000, 0x2000), 0u);
  EXPECT_EQ(SetParticleImages(1, 3, fly.frames(), 0x5000, 0), 0u);
  EXPECT_EQ(SetFireflySecondImages(1, 1, glow.frames(), 0x4000, 0x3000, 100), 0u);
  DefineSnow(0, {.x_range = 60,
                 .start_y = 60,
                 .z_range = 50,
                 .velocity = {0, -1, 0},
                 .velocity_random = {1, 1, 1},
                 .wind_factor = 384});
  DefineSnow(2, {.x_range = 30,
                 .start_y = 25,
                 .z_range = 20,
                 .velocity = {1, -1, 0},
                 .velocity_random = {0, 0, 2},
                 .wind_factor = 128});
  DefineFirefly(1, {.life_base = 60,
                    .life_random = 40,
                    .start_x_range = 40,
                    .start_y = 30,
                    .start_z_range = 30,
                    .velocity = {2, 1, -1},
                    .velocity_random = {2 * spread, 2 * spread, 2 * spread},
                    .segment_base = 3,
                    .segment_random = 5 * spread,
                    .wind_factor = 200,
                    .fade_in = 5,
                    .fade_out = 7});
  DefineFirefly(3, {.life_base = 90,
                    .start_x_range = 20,
                    .start_y = 20,
                    .start_z_range = 10,
                    .velocity = {3, 0, 1},
                    .velocity_random = {1, 0, 1},
                    .segment_base = 2,
                    .segment_random = 4 * spread,
                    .fade_in = 3,
                    .fade_out = 3,
                    .compose_op = 0});
  const std::array<std::int32_t, 14> speed_control = {
      5 << 8, 8 << 8, 0, 1, 3 << 8, (2 << 8) * spread, 0x8000, 0x4000, 0x10000, 1, 1, 0, 0, 0};
  const std::array<std::int32_t, 14> turning = {
      0, 4 << 8, 0, 0, 0, 0, 0x10000, 0x10000, 0x10000, 0, 1, 1, 30 << 16, (20 << 16) * spread};
  EXPECT_EQ(control_->SetFireflyEnvironment(1, speed_control), 0u);
  EXPECT_EQ(control_->SetFireflyEnvironment(3, turning), 0u);
  const std::array<std::int32_t, 11> wind = {1,      1 << 8, 2 << 8, 0,  1 << 8, -1 << 8,
                                             1 << 8, 60,     40,     80, 30};
  control_->SetWind(wind);
  EXPECT_EQ(control_->SetSnowLimit(0, 700, 3), 0u);
  EXPECT_EQ(control_->SetSnowLimit(2, 300, 7), 0u);
  EXPECT_EQ(control_->SetFireflyLimit(1, 150, 11), 0u);
  EXPECT_EQ(control_->SetFireflyLimit(3, 80, 5), 0u);

  std::uint64_t t = 1000;
  for (int i = 0; i < 60; ++i) UpdateAt(t += 7 + i % 13);
  fingerprint_.FoldParticles(*control_);
  UpdateAt(t += 900);  // a pause
  for (int i = 0; i < 30; ++i) UpdateAt(t += 16);
  control_->PreRun(400);
  EXPECT_EQ(control_->ApplySecondImage(1, 1), 0u);
  EXPECT_TRUE(control_->SetInterval(7));
  for (int i = 0; i < 40; ++i) UpdateAt(t += 5 + i % 20);
  fingerprint_.FoldParticles(*control_);
  EXPECT_GT(control_->live_count(), 300u);

  std::array<ImageDescriptor, 3> layers{};
  for (ImageDescriptor& layer : layers) {
    AllocImage(&layer, 96, 72, kPixel32);
    ClearRect(layer, nullptr);
  }
  const std::array<std::uint32_t, 3> limits = {30 << 8, 60 << 8, 0xFFFFFFFF};
  std::vector<PixelRect> rects(kParticleSlots);
  std::vector<std::uint32_t> rect_layers(kParticleSlots);
  EXPECT_TRUE(
      control_->SetView(3 << 16, 20 << 16, -(70 << 16), 10 << 16, -(15 << 16), 5 << 16, 120));
  std::uint32_t count = 0;
  control_->Render(3, layers.data(), limits.data(), 48, 36, &count, rects.data(),
                   rect_layers.data());
  EXPECT_GT(count, 100u);
  fingerprint_.Fold(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    fingerprint_.Fold(static_cast<std::uint32_t>(rects[i].left) |
                      std::uint64_t{static_cast<std::uint32_t>(rects[i].top)} << 32);
    fingerprint_.Fold(static_cast<std::uint32_t>(rects[i].right) |
                      std::uint64_t{static_cast<std::uint32_t>(rects[i].bottom)} << 32);
    fingerprint_.Fold(rect_layers[i]);
  }
  for (ImageDescriptor& layer : layers) {
    for (std::uint32_t y = 0; y < layer.height; ++y) {
      for (std::uint32_t x = 0; x < layer.width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, layer.Row(y) + x * 4, 4);
        fingerprint_.Fold(pixel);
      }
    }
    FreeImage(&layer);
  }
  SetParticlePool(nullptr);
  return fingerprint_.value();
}

TEST_F(ParticleFingerprintTest, SnowAndFirefliesSharingTheSlots) {
  EXPECT_EQ(RunScene(true, nullptr), 3652167548244403820u);
}

// The same scene with fireflies that draw nothing while stepped, alone and on pools.
TEST_F(ParticleFingerprintTest, SnowAndFirefliesOnPools) {
  EXPECT_EQ(RunScene(false, nullptr), 15554804776446493235u);
  for (std::uint32_t workers : {1u, 2u, 4u}) {
    DCDstrbtdPrcssng pool(workers);
    EXPECT_EQ(RunScene(false, &pool), 15554804776446493235u) << workers;
  }
}

// A pattern whose maximum was lowered under live particles gave its share to another: that one
// makes its particles (and draws their numbers) but finds no slot for them, until slots free up.
TEST_F(ParticleFingerprintTest, ExhaustedSlots) {
  DefineSnow(0,
             {.x_range = 100, .start_y = 3, .velocity = {0, -1, 0}, .velocity_random = {2, 0, 2}});
  DefineFirefly(1, {.life_base = 5,
                    .life_random = 3,
                    .start_x_range = 10,
                    .velocity_random = {1, 1, 1},
                    .segment_base = 1,
                    .segment_random = 2});
  ParticleFrames fly(4, 4, kPixel32, {0xFFFFFF00});
  ParticleFrames glow(4, 4, kPixel32, {0x6000FF00});
  ASSERT_EQ(SetParticleImages(1, 1, fly.frames(), 0x3000, 0x2000), 0u);
  ASSERT_EQ(SetFireflySecondImages(1, 1, glow.frames(), 0x4000, 0x3000, 100), 0u);
  ASSERT_EQ(control_->SetSnowLimit(0, 32768, 0), 0u);
  UpdateAt(1000);
  ASSERT_EQ(control_->live_count(), 32768u);
  ASSERT_EQ(control_->SetSnowLimit(0, 0, 0), 0u);
  ASSERT_EQ(control_->SetFireflyLimit(1, 200, 1), 0u);
  std::uint64_t t = 1000;
  for (int i = 0; i < 6; ++i) {
    UpdateAt(t += 10);
    fingerprint_.FoldParticles(*control_);
  }
  EXPECT_EQ(fingerprint_.value(), 11472124129581894251u);
}

// A layer without rows takes the particles its depth limit gives it and draws none of them.
TEST_F(ParticleFingerprintTest, LayersWithoutRowsDrawNothing) {
  ParticleFrames flakes(6, 6, kPixel32, {0xFFFFFFFF});
  ASSERT_EQ(SetParticleImages(0, 0, flakes.frames(), 0, 0), 0u);
  DefineSnow(0, {.start_y = 10, .velocity = {0, -1, 0}});
  ASSERT_EQ(control_->SetSnowLimit(0, 1, 1000), 0u);
  UpdateAt(1000);
  ASSERT_TRUE(control_->SetView(0, 10 << 16, -(20 << 16), 0, 0, 0, 20));
  ImageDescriptor drawn{};
  AllocImage(&drawn, 32, 32, kPixel32);
  ClearRect(drawn, nullptr);
  std::array<ImageDescriptor, 2> layers = {drawn, drawn};
  layers[0].height = 0;
  const std::array<std::uint32_t, 2> limits = {0xFFFFFFFF, 0xFFFFFFFF};
  std::vector<PixelRect> rects(kParticleSlots);
  std::uint32_t count = 1;
  control_->Render(2, layers.data(), limits.data(), 16, 0, &count, rects.data());
  EXPECT_EQ(count, 0u);
  for (std::uint32_t y = 0; y < drawn.height; ++y) {
    for (std::uint32_t x = 0; x < drawn.width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, drawn.Row(y) + x * 4, 4);
      ASSERT_EQ(pixel, 0u) << x << ' ' << y;
    }
  }
  FreeImage(&drawn);
}

}  // namespace
}  // namespace kve
