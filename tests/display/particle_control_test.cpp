// A particle control under a clock the tests move and a seeded sequence: limits, emission
// schedules, pauses, intervals, the view, the wind's phases, fireflies' speed control, turns and
// fading, exhausted slots, patterns redefined under live particles, and what Render draws.
#include "display/particles/particle_control.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/particles/particle_jobs.h"
#include "foundation/numeric/thread_random.h"
#include "graphics/resampling/centred_stretch.h"
#include "tests/display/particle_test_support.h"

namespace kve {
namespace {

using testing::DefineFirefly;
using testing::DefineSnow;
using testing::FireflyPattern;
using testing::ParticleFrames;
using testing::SnowPattern;

// Drives a particle control through simulated time and checks its counts, positions, return codes
// and drawn pixels. A test defines patterns, gives them a maximum and an emission interval, then
// moves the clock with UpdateAt, which emits and steps the particles; Live and LiveCount read the
// outcome. Patterns, the worker pool, the random sequence and the clock live outside the control,
// so the fixture resets them around each test. The render fixture adds two layers and a rectangle
// buffer on top. Wind and single fireflies are also stepped directly, without a control.
class ParticleControlTest : public ::testing::Test {
 protected:
  // The control is made last, when the clock, the seed and the empty pattern tables it may look at
  // are in place. Without a pool the work stays on this thread, whose sequence is the one seeded
  // here.
  void SetUp() override {
    BuildWeightTable();
    testing::ClearParticlePatterns();
    SetParticlePool(nullptr);
    ThreadRandomSequence().Seed(5);
    testing::particle_now = 1000;
    control_ = std::make_unique<DCParticleControl>(testing::ParticleTestClock);
  }
  void TearDown() override {
    // The control goes before the patterns its particles were made from.
    control_.reset();
    testing::ClearParticlePatterns();
  }
  // Every live particle, by slot.
  std::vector<DCParticle*> Live() const {
    std::vector<DCParticle*> live;
    for (std::uint32_t i = 0; i < kParticleSlots; ++i) {
      if (DCParticle* p = control_->Particle(i)) live.push_back(p);
    }
    return live;
  }
  // The clock and the argument move together, so code that reads either one sees the same time.
  void UpdateAt(std::uint64_t now) {
    testing::particle_now = now;
    control_->Update(now);
  }

  std::unique_ptr<DCParticleControl> control_;
};

TEST_F(ParticleControlTest, MaximaAddUpToAtMostEverySlot) {
  struct Case {
    std::string name;
    std::uint32_t kind;
    std::uint32_t pattern;
    std::int32_t maximum;
    std::uint32_t code;
  };
  // The rows build on each other, so their order matters. The first takes all 32768 slots. Setting
  // pattern 7 again replaces its share instead of adding to it: 30000 leaves 2768, which pattern
  // 63 of the other kind takes in full, and then even one more is refused. A maximum of 0 passes
  // on a full table, but a pattern outside 0 to 63 is refused even with 0.
  const Case cases[] = {
      {"all slots to one pattern", 0, 7, 32768, 0},
      {"one more on another pattern", 0, 8, 1, kParticleLimitTooHigh},
      {"one more on the other kind", 1, 7, 1, kParticleLimitTooHigh},
      {"zero elsewhere", 1, 7, 0, 0},
      {"negative", 1, 2, -1, kParticleLimitTooHigh},
      {"pattern 64", 0, 64, 0, kParticleBadPattern},
      {"the same pattern again, lower", 0, 7, 30000, 0},
      {"the rest elsewhere", 1, 63, 2768, 0},
      {"one above the rest", 1, 62, 1, kParticleLimitTooHigh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.kind == 0 ? control_->SetSnowLimit(c.pattern, c.maximum, 10)
                          : control_->SetFireflyLimit(c.pattern, c.maximum, 10),
              c.code);
  }
}

TEST_F(ParticleControlTest, EnvironmentsAndSecondImagesAnswerTheirCodes) {
  const std::array<std::int32_t, 14> environment{};
  EXPECT_EQ(control_->SetFireflyEnvironment(63, environment), 0u);
  EXPECT_EQ(control_->SetFireflyEnvironment(64, environment), kParticleBadPattern);
  // Kinds are 0 for snow and 1 for fireflies; 2 is already out of range. Second images belong to
  // fireflies, so the next call refuses kind 0.
  EXPECT_EQ(control_->SetLimit(2, 0, 1, 10), kParticleBadKind);
  EXPECT_EQ(control_->ApplySecondImage(0, 1), kParticleBadKind);
  EXPECT_EQ(control_->ApplySecondImage(1, 64), kParticleBadPattern);

  // Live fireflies of the pattern take up second images defined after they were emitted.
  DefineFirefly(1, {});
  // An emission interval of 0 fills the pattern to its maximum in one update, so all three
  // fireflies exist after the first.
  ASSERT_EQ(control_->SetFireflyLimit(1, 3, 0), 0u);
  UpdateAt(1000);
  ASSERT_EQ(Live().size(), 3u);
  EXPECT_EQ(control_->ApplySecondImage(1, 1), 0u);  // none defined yet: nothing changes
  EXPECT_EQ(Live()[0]->second_frame_count, 0u);
  ParticleFrames glow(4, 4, kPixel32, {0xFF00FF00, 0xFF0000FF});
  ASSERT_EQ(SetFireflySecondImages(1, 1, glow.frames(), 0x10000, 0, 100), 0u);
  EXPECT_EQ(control_->ApplySecondImage(1, 1), 0u);
  for (DCParticle* p : Live()) {
    EXPECT_EQ(p->second_frame_count, 2u);
    EXPECT_EQ(p->second_phase_speed, 0x10000u);
  }
}

TEST_F(ParticleControlTest, EmitsOnScheduleAndOncePerPatternAfterAPause) {
  DefineSnow(0, {});
  DefineSnow(1, {});
  // The first particle comes with the first update at 1000, the next ones each 100 ms after it.
  ASSERT_EQ(control_->SetSnowLimit(0, 100, 100), 0u);
  ASSERT_EQ(control_->SetSnowLimit(1, 5, 100), 0u);
  UpdateAt(1000);
  EXPECT_EQ(control_->LiveCount(0, 0), 1u);
  UpdateAt(1350);  // due at 1100, 1200 and 1300
  EXPECT_EQ(control_->LiveCount(0, 0), 4u);
  EXPECT_EQ(control_->LiveCount(0, 1), 4u);
  UpdateAt(1550);  // two due; pattern 1 stops at its maximum
  EXPECT_EQ(control_->LiveCount(0, 0), 6u);
  EXPECT_EQ(control_->LiveCount(0, 1), 5u);
  UpdateAt(2600);  // after a pause of more than 500 ms: one each, no burst
  EXPECT_EQ(control_->LiveCount(0, 0), 7u);
  // Seven of pattern 0 and five of pattern 1, which was at its maximum and added none after the
  // pause.
  EXPECT_EQ(control_->live_count(), 12u);
  // The schedule counts anew from 2600: nothing is due at 2650, one particle at 2700.
  UpdateAt(2650);
  EXPECT_EQ(control_->LiveCount(0, 0), 7u);
  UpdateAt(2700);
  EXPECT_EQ(control_->LiveCount(0, 0), 8u);

  control_->DeleteAllParticles();
  EXPECT_EQ(control_->live_count(), 0u);
  EXPECT_TRUE(Live().empty());
  // Pattern 0 last emitted at 2700 and would be due at 2800, yet it emits at 2710: deleting the
  // particles also restarts the schedules.
  UpdateAt(2710);
  EXPECT_EQ(control_->LiveCount(0, 0), 1u);
  EXPECT_EQ(control_->LiveCount(0, 1), 1u);
}

TEST_F(ParticleControlTest, IntervalsAndViewsOutOfRangeAreRefused) {
  DefineSnow(0, {});
  ASSERT_EQ(control_->SetSnowLimit(0, 100, 10), 0u);
  EXPECT_TRUE(control_->SetInterval(0));
  UpdateAt(1000);
  UpdateAt(1300);
  EXPECT_EQ(control_->live_count(), 0u);  // frozen: no step, no emission
  EXPECT_FALSE(control_->SetInterval(101));
  // As an unsigned value -5 is 4294967291, far above the highest accepted interval of 100.
  EXPECT_FALSE(control_->SetInterval(static_cast<std::uint32_t>(-5)));
  EXPECT_TRUE(control_->SetInterval(100));
  UpdateAt(1310);
  EXPECT_GT(control_->live_count(), 0u);

  // The last argument must be positive; 0 and negative values are refused.
  EXPECT_TRUE(control_->SetView(0, 0, 0, 0, 0, 0, 50));
  EXPECT_FALSE(control_->SetView(0, 0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(control_->SetView(0, 0, 0, 0, 0, 0, -3));
}

TEST_F(ParticleControlTest, SnowFallsByItsVelocityAndEndsBelowTheGround) {
  // Positions count 1/256 pixel and velocities are given in pixels per step, so one step adds
  // (768, -256, 512). From y = 256 the first step lands exactly on 0, which still counts as above
  // the ground.
  DefineSnow(0, {.start_y = 1, .velocity = {3, -1, 2}});
  ASSERT_EQ(control_->SetSnowLimit(0, 1, 1000), 0u);
  UpdateAt(1000);
  ASSERT_EQ(Live().size(), 1u);
  EXPECT_EQ(Live()[0]->position, (std::array<std::int32_t, 3>{0, 256, 0}));
  UpdateAt(1010);  // one step: y is 0, still above
  ASSERT_EQ(Live().size(), 1u);
  EXPECT_EQ(Live()[0]->position, (std::array<std::int32_t, 3>{768, 0, 512}));
  UpdateAt(1020);  // below 0: gone, and the pattern emits again
  // The count alone could be the old particle; the height of 256 shows it is a new one. It comes
  // at once, although 1000 ms have not passed since the last emission.
  EXPECT_EQ(control_->LiveCount(0, 0), 1u);
  EXPECT_EQ(Live()[0]->position[1], 256);
}

TEST_F(ParticleControlTest, PreRunKeepsTheProgressButNotTheClock) {
  // The start is high enough that the particle survives all 6030 steps below and its height can be
  // read as a step count.
  DefineSnow(0, {.start_y = 10000, .velocity = {0, -1, 0}});
  ASSERT_EQ(control_->SetSnowLimit(0, 1, 1000), 0u);
  UpdateAt(1000);
  control_->PreRun(300);  // 30 steps of 10 ms
  ASSERT_EQ(Live().size(), 1u);
  EXPECT_EQ(Live()[0]->position[1], (10000 - 30) << 8);
  UpdateAt(1005);  // the clock was put back: nothing due yet
  EXPECT_EQ(Live()[0]->position[1], (10000 - 30) << 8);
  // A negative time runs no steps, as the height after the next call confirms.
  control_->PreRun(-1);
  control_->PreRun(1000000);  // clamped to 60000 ms: 6000 steps
  EXPECT_EQ(Live()[0]->position[1], (10000 - 30 - 6000) << 8);
}

// Hold three steps, change over four, hold again from the target.
TEST(ParticleWindTest, HoldsThenChangesLinearly) {
  DCParticleEnvAir air;
  air.interval = 10;
  // With steps of 10 ms, 30 ms of holding are three steps and 40 ms of change are four.
  air.Set(true, {0, 0, 0}, {0, 0, 0}, 30, 0, 40, 0);
  // Both ends are written after Set, so the change runs between known values.
  air.previous = {0, 0, 0};
  air.target = {100, -50, 7};
  std::vector<std::array<std::int32_t, 3>> winds;
  for (int i = 0; i < 9; ++i) {
    air.Update();
    winds.push_back(air.wind);
  }
  // The fourth row is the change at 0/4, still the old wind; the next are 1/4, 2/4 and 3/4 of the
  // way. Fractions truncate toward zero: -50 / 4 gives -12 and 7 x 3 / 4 gives 5. The last two
  // rows hold the target.
  EXPECT_EQ(winds, (std::vector<std::array<std::int32_t, 3>>{{0, 0, 0},
                                                             {0, 0, 0},
                                                             {0, 0, 0},
                                                             {0, 0, 0},
                                                             {25, -12, 1},
                                                             {50, -25, 3},
                                                             {75, -37, 5},
                                                             {100, -50, 7},
                                                             {100, -50, 7}}));
  // Interval 0 stills the wind but does not switch it off: enabled is still 1 once the interval is
  // set again.
  air.SetInterval(0);
  air.Update();
  EXPECT_EQ(air.wind, (std::array<std::int32_t, 3>{0, 0, 0}));
  air.SetInterval(10);
  EXPECT_EQ(air.enabled, 1u);
}

TEST_F(ParticleControlTest, WindCarriesParticlesByTheirFactor) {
  DefineSnow(0, {.wind_factor = 2 << 8});  // twice the wind
  ASSERT_EQ(control_->SetSnowLimit(0, 1, 1000), 0u);
  // Each axis takes two entries, x from the second and y from the fourth. 3 << 8 acts as 3
  // position units per step, so three steps at factor 2 give x = 18, and -1 << 8 gives y = -6 from
  // the start at 100 pixels.
  const std::array<std::int32_t, 11> wind = {1, 3 << 8, 0, -1 << 8, 0, 0, 0, 100, 0, 100, 0};
  control_->SetWind(wind);
  UpdateAt(1000);
  UpdateAt(1030);  // three steps: 3 x (wind x factor)
  ASSERT_EQ(Live().size(), 1u);
  EXPECT_EQ(Live()[0]->position, (std::array<std::int32_t, 3>{18, 100 * 256 - 6, 0}));
}

TEST_F(ParticleControlTest, FireflySpeedControlTurnsAndFading) {
  // Speed 10 on (3, 4, 0): (6, 8, 0) undamped; with y fully damped the factor is 1/5.
  FireflyEnvironment env;
  // The speed replaces the length of the velocity and keeps its direction: (3, 4, 0) has length 5,
  // and 3/5 and 4/5 of 10 are 6 and 8.
  env.speed_control = 1;
  env.speed_base = 10;
  env.damping = {0x10000, 0x10000, 0x10000};
  DefineFirefly(0, {.velocity = {3, 4, 0}});
  {
    DCPFirefly firefly(0, &env);
    EXPECT_EQ(firefly.previous_velocity, (std::array<std::int32_t, 3>{6, 8, 0}));
    EXPECT_EQ(firefly.target_velocity, (std::array<std::int32_t, 3>{6, 8, 0}));
  }
  // A damping of 0x10000 is 1.0 and leaves an axis alone. At 0 the y share of the direction, 4/5,
  // is taken off the speed, so 50 becomes about 10.
  env.damping[1] = 0;
  env.lifetime_scaling = 1;
  env.speed_base = 50;
  {
    // 1 - 0.8 is just below 1/5 in double precision: 5.99... and 7.99... truncate.
    DCPFirefly firefly(0, &env);
    EXPECT_EQ(firefly.target_velocity, (std::array<std::int32_t, 3>{5, 7, 0}));
    EXPECT_EQ(firefly.life, 1000);  // scaled by base / speed = 1
  }

  // A quarter turn about the y axis takes x to -z; the velocity moves a quarter of the way per
  // step of a four-step segment.
  FireflyEnvironment turning;
  turning.turn_mode = 1;
  // Angles are degrees with 16 fraction bits.
  turning.turn_base = 90 << 16;
  DefineFirefly(1, {.velocity = {100, 0, 0}});
  DCPFirefly firefly(1, &turning);
  constexpr std::int32_t kPx = 256;
  EXPECT_EQ(firefly.previous_velocity, (std::array<std::int32_t, 3>{100 * kPx, 0, 0}));
  EXPECT_EQ(firefly.target_velocity, (std::array<std::int32_t, 3>{0, 0, -100 * kPx}));
  const std::array<std::int32_t, 3> start = firefly.position;
  std::vector<std::array<std::int32_t, 3>> moves;
  for (int i = 0; i < 5; ++i) {
    // Step moves the firefly in place, so the old position is copied first and the difference is
    // the velocity used.
    const std::array<std::int32_t, 3> before = firefly.position;
    EXPECT_EQ(firefly.Step(), 1u);
    moves.push_back({firefly.position[0] - before[0], firefly.position[1] - before[1],
                     firefly.position[2] - before[2]});
  }
  // Moves go from the old velocity to the target at 0/4, 1/4, 2/4 and 3/4. The fifth step opens
  // the next segment, which starts from the target just reached.
  EXPECT_EQ(moves, (std::vector<std::array<std::int32_t, 3>>{{100 * kPx, 0, 0},
                                                             {75 * kPx, 0, -25 * kPx},
                                                             {50 * kPx, 0, -50 * kPx},
                                                             {25 * kPx, 0, -75 * kPx},
                                                             {0, 0, -100 * kPx}}));
  EXPECT_NE(firefly.position, start);
  // The next segment turns again: from (0, 0, -100) to (-100, 0, 0).
  EXPECT_EQ(firefly.target_velocity, (std::array<std::int32_t, 3>{-100 * kPx, 0, 0}));

  // Transparency 256 is invisible and 0 is fully visible. At age 1 the share is 256 x 1 / 10 = 25,
  // leaving 231; at age 91 nine steps remain, 256 x 9 / 10 = 230, leaving 26.
  DefineFirefly(2, {.life_base = 100, .fade_in = 10, .fade_out = 10});
  DCPFirefly fading(2, &env);
  struct Case {
    std::int64_t age;
    std::uint32_t transparency;
  };
  for (const Case& c : {Case{0, 256}, Case{1, 231}, Case{2, 205}, Case{10, 0}, Case{90, 0},
                        Case{91, 26}, Case{99, 231}}) {
    fading.age = c.age;
    EXPECT_EQ(fading.GetTransparency(), c.transparency) << c.age;
  }
  fading.age = 100;
  EXPECT_EQ(fading.Step(), 0u);  // its life is over

  // Without settings a firefly is dead from the start and leaves at its first step.
  DCPFirefly undefined(3, &env);
  EXPECT_EQ(undefined.alive, 0u);
  // A fully visible firefly answers 0 as well, so alive, not the transparency, tells that this one
  // is gone.
  EXPECT_EQ(undefined.GetTransparency(), 0u);
  EXPECT_EQ(undefined.Step(), 0u);
}

// A pattern whose maximum was lowered under its live particles gives its share to another: the
// slots run out, and the other pattern simply emits nothing yet.
TEST_F(ParticleControlTest, ExhaustedSlotsStopEmissionWithoutLeaks) {
  DefineSnow(0, {});
  DefineSnow(1, {});
  ASSERT_EQ(control_->SetSnowLimit(0, 32768, 0), 0u);
  UpdateAt(1000);
  EXPECT_EQ(control_->live_count(), 32768u);
  // Lowering a maximum ends no particle: the share is free for pattern 1 at once, while all 32768
  // slots stay taken.
  ASSERT_EQ(control_->SetSnowLimit(0, 0, 0), 0u);
  ASSERT_EQ(control_->SetSnowLimit(1, 100, 0), 0u);
  UpdateAt(1010);
  EXPECT_EQ(control_->LiveCount(0, 1), 0u);
  EXPECT_EQ(control_->live_count(), 32768u);
}

class ParticleRenderTest : public ParticleControlTest {
 protected:
  // The base comes first, since it builds the weight table and the control that rendering uses.
  void SetUp() override {
    ParticleControlTest::SetUp();
    for (ImageDescriptor& layer : layers_) {
      AllocImage(&layer, 64, 48, kPixel32);
      ClearRect(layer, nullptr);
    }
    // One rectangle per slot, enough even if every particle were drawn.
    rects_.resize(kParticleSlots);
  }
  void TearDown() override {
    for (ImageDescriptor& layer : layers_) FreeImage(&layer);
    ParticleControlTest::TearDown();
  }
  // Each rectangle as left, top, right, bottom.
  std::vector<std::array<std::int32_t, 4>> Render(std::uint32_t layer_count = 1) {
    std::uint32_t count = 0;
    // (32, 24) is the middle of the 64 x 48 layers, where a particle straight ahead of the camera
    // lands.
    control_->Render(layer_count, layers_.data(), limits_.data(), 32, 24, &count, rects_.data());
    std::vector<std::array<std::int32_t, 4>> drawn;
    for (std::uint32_t i = 0; i < count; ++i) {
      drawn.push_back({rects_[i].left, rects_[i].top, rects_[i].right, rects_[i].bottom});
    }
    return drawn;
  }
  std::uint32_t Pixel(std::uint32_t layer, std::uint32_t x, std::uint32_t y) const {
    std::uint32_t value;
    std::memcpy(&value, layers_[layer].Row(y) + x * 4, 4);
    return value;
  }

  std::array<ImageDescriptor, 2> layers_{};
  // Depth limits in 1/256 pixel: the first layer takes depths up to and including 1 pixel, the
  // second whatever lies beyond.
  std::array<std::uint32_t, 2> limits_ = {1 << 8, 0xFFFFFFFF};
  std::vector<PixelRect> rects_;
};

TEST_F(ParticleRenderTest, DepthChoosesTheSizeLevelAndTheLayer) {
  ParticleFrames frames(8, 8, kPixel32, {0xFFFF0000});
  ASSERT_EQ(SetParticleImages(0, 0, frames.frames(), 0, 0), 0u);
  // The camera stands at y = 100, the height the snow starts at, so the particle stays centred and
  // its z alone decides the outcome.
  ASSERT_TRUE(control_->SetView(0, 100 << 16, 0, 0, 0, 0, 1));
  struct Case {
    std::string name;
    std::int32_t z;  // pixels
    std::vector<std::array<std::int32_t, 4>> rects;
    std::uint32_t layer;
  };
  // Right and bottom edges are inclusive: 28 to 35 is 8 pixels, 30 to 33 is 4 and 31 to 32 is 2.
  // Layer 2 does not exist and stands for nothing drawn.
  const Case cases[] = {
      {"at depth 0: level 0, full size", 0, {{28, 20, 35, 27}}, 0},
      {"at depth 1 pixel: half size", 1, {{30, 22, 33, 25}}, 0},
      {"beyond the first layer's limit: a quarter", 2, {{31, 23, 32, 24}}, 1},
      {"so far that the level is 32", 7999, {}, 2},
      {"behind the camera", -1, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control_->DeleteAllParticles();
    // Cleared per case, or a pixel of the case before would pass for a drawn one.
    for (ImageDescriptor& layer : layers_) ClearRect(layer, nullptr);
    DefineSnow(0, {.start_y = 100});
    ASSERT_EQ(control_->SetSnowLimit(0, 1, 1000), 0u);
    UpdateAt(testing::particle_now + 1000);
    ASSERT_EQ(Live().size(), 1u);
    // Written straight into the live particle, after the update, so that no step moves it before
    // it is drawn.
    Live()[0]->position[2] = c.z << 8;
    EXPECT_EQ(Render(2), c.rects);
    for (std::uint32_t layer = 0; layer < 2; ++layer) {
      // This pixel lies inside each expected rectangle, so it shows which layer was drawn and that
      // the other stayed empty.
      EXPECT_EQ(Pixel(layer, 32, 24), layer == c.layer ? 0xFFFF0000u : 0u) << layer;
    }
  }
}

// A pattern redefined with fewer frames, or released, under live particles draws nothing for
// frames it no longer has.
TEST_F(ParticleRenderTest, RedefinedPatternsDrawOnlyFramesTheyHave) {
  // Each frame has its own colour, so a single pixel tells which one was drawn.
  ParticleFrames four(8, 8, kPixel32, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
  ParticleFrames one(8, 8, kPixel32, {0xFF0000AA});
  ASSERT_EQ(SetParticleImages(0, 0, four.frames(), 0, 0), 0u);
  ASSERT_TRUE(control_->SetView(0, 100 << 16, 0, 0, 0, 0, 1));
  DefineSnow(0, {});
  ASSERT_EQ(control_->SetSnowLimit(0, 1, 1000), 0u);
  UpdateAt(1000);
  ASSERT_EQ(Live().size(), 1u);
  // The frame index sits above 16 fraction bits, so this selects the fourth frame, the one that
  // ends in 04.
  Live()[0]->phase = 3 << 16;
  EXPECT_EQ(Render().size(), 1u);
  EXPECT_EQ(Pixel(0, 32, 24), 0xFF000004u);
  // The live particle keeps its phase at frame 3 while the pattern now has frame 0 alone, so there
  // is nothing to draw. The empty list further down releases the images altogether.
  ASSERT_EQ(SetParticleImages(0, 0, one.frames(), 0, 0), 0u);
  EXPECT_TRUE(Render().empty());
  ASSERT_EQ(SetParticleImages(0, 0, {}, 0, 0), 0u);
  EXPECT_TRUE(Render().empty());
}

}  // namespace
}  // namespace kve
