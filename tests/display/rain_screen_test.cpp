// Rain under a seeded sequence and a tick the tests set: where drops are emitted, how stages
// move and end them, pauses, the view transform, what Paint draws (and refuses to draw), the rain
// screen's codes, its mask modes against the kernels they call, the rain switch, and the
// manager's rain rows.
#include "display/objects/rain/dsp_obj_rain_scrn.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/numeric/thread_random.h"
#include "graphics/compose.h"
#include "graphics/warps/transition_masks.h"
#include "platform/system/random.h"
#include "platform/system/time.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

using Point = std::array<std::int64_t, 3>;

// Replaces real time and real chance for the tests: the clock is a counter they push forward, and
// the thread's random sequence is seeded alike before each one. Clock, sequence and rain switch
// all live outside the fixture, so what one test leaves in them would otherwise reach the next.
class RainTest : public testing::BitmapSceneTest {
 protected:
  void SetUp() override {
    // The scene is built before the rain state is set and taken down after that state is undone,
    // so the two functions mirror each other.
    BitmapSceneTest::SetUp();
    platform::SetTickSourceForTesting(&tick_);
    ThreadRandomSequence().Seed(7);
    SetRainScrnsActive(0);
  }
  void TearDown() override {
    // The installed source points at tick_, a member that dies with the fixture, so it has to be
    // detached while the fixture still exists.
    platform::SetTickSourceForTesting(nullptr);
    SetRainScrnsActive(0);
    BitmapSceneTest::TearDown();
  }
  // Copies the drops out, walking the list from its head, so a test can keep comparing them after
  // a later Advance has moved or ended the originals.
  static std::vector<RainDrop> Drops(const NCRainGenerator& generator) {
    std::vector<RainDrop> drops;
    for (auto* node = generator.drops().head(); node != nullptr; node = node->next)
      drops.push_back(*node->item);
    return drops;
  }
  // A 16 x 16 screen whose drops all fall at x 0 and the depth z, started at the current tick
  // and advanced by one stage.
  std::unique_ptr<CDspObjRainScrn> ColumnScreen(std::int32_t z, std::int32_t projection) {
    auto screen = std::make_unique<CDspObjRainScrn>(1);
    EXPECT_EQ(screen->SetScreenSize(16, 16), 0u);
    // Drops are placed by a remainder over each span. The x and z spans are 1 wide here and a
    // remainder by 1 is 0, so the drops land on x 0 and depth z whatever the sequence yields. The
    // codes of these setters are not checked, because before Start they answer kRainNotStarted
    // although they store the value.
    screen->SetArea(0, 0, z, 1, 4000, z + 1);
    screen->SetColour(0xFF00FF00);
    screen->SetProjection(projection);
    screen->Start(0);
    // 50 ticks are one default stage period, so the Advance below runs exactly the stage that
    // emits the first drops.
    tick_.Advance(50);
    EXPECT_EQ(screen->Advance(), 0u);
    return screen;
  }
  // Every non-zero surface pixel as {x, y, value}.
  static std::vector<std::array<std::uint32_t, 3>> Painted(const CDspObjRainScrn& screen) {
    // Unpainted pixels are 0, so any other value counts as painted. A drop drawn with a colour
    // value of 0 could not be told from the background.
    std::vector<std::array<std::uint32_t, 3>> painted;
    const ImageDescriptor& s = screen.surface();
    for (std::uint32_t y = 0; y < s.height; ++y) {
      for (std::uint32_t x = 0; x < s.width; ++x) {
        std::uint32_t v = 0;
        std::memcpy(&v, s.Row(y) + 4 * x, 4);
        if (v != 0) painted.push_back({x, y, v});
      }
    }
    return painted;
  }

  platform::ManualTickSource tick_{1000};
};

// Checks emission against a second sequence with the same seed. The drops must take their numbers
// in a fixed order and number, or the two sequences drift apart and the later comparisons fail.
TEST_F(RainTest, DropsAreEmittedFromTheSequenceAndEndAfterTheirStage) {
  NCRainGenerator generator;
  RainDropSettings settings;
  generator.SetDropParams(settings);
  generator.Start(0);
  tick_.Advance(50);
  generator.Advance();
  // Seeded with 7 like the thread's own sequence in SetUp, so it yields the numbers the generator
  // has just used.
  platform::RandomSequence mirror(7);
  const std::vector<RainDrop> first = Drops(generator);
  ASSERT_EQ(first.size(), 20u);
  for (const RainDrop& drop : first) {
    // Each drop takes three numbers, in the order x, y, z. They are drawn in separate statements
    // because the order matters: 20 drops use 60 numbers, and swapping two lines would shift the
    // rest.
    const std::int64_t x = -6000 + mirror.Next() % 12000;
    const std::int64_t y = -4000 - mirror.Next() % 100;
    const std::int64_t z = -2000 + mirror.Next() % 4000;
    EXPECT_EQ(drop.lower, (Point{x, y, z}));
    // The upper end lies 350 above the lower one, the default drop length. The depth is the same
    // at both ends.
    EXPECT_EQ(drop.upper, (Point{x, y + 350, z}));
  }
  // With the default box every drop has passed its far y by the next stage.
  tick_.Advance(50);
  generator.Advance();
  const std::vector<RainDrop> second = Drops(generator);
  ASSERT_EQ(second.size(), 20u);
  // The mirror has used 60 numbers by now, so its next one must be the x of the first new drop.
  // This also shows that ending the old drops takes no number from the sequence.
  EXPECT_EQ(second[0].lower[0], -6000 + mirror.Next() % 12000);

  // A reversed box lets them fall through; two stages in one call keep the remainder.
  settings.y0 = 4000;
  // Falling lowers y. With y0 above y1 a drop has 8000 units to cross before it ends; in the
  // default box, which is the other way round, it starts beyond its end.
  settings.y1 = -4000;
  generator.SetDropParams(settings);
  generator.Start(0);
  // 120 ticks hold two periods of 50 and leave 20. Two stages emit 20 drops each, and none has
  // ended yet.
  tick_.Advance(120);
  generator.Advance();
  const std::vector<RainDrop> fallen = Drops(generator);
  ASSERT_EQ(fallen.size(), 40u);
  // The head of the list is a drop of the first stage. It began at 4000 or up to 99 lower and has
  // fallen one stage of 60 since, so 3940 is the highest it can be.
  EXPECT_LE(fallen[0].lower[1], 4000 - 60);
  // The 20 ticks kept from the last call and these 30 make one full period, so a third stage
  // brings the count to 60. If the remainder were dropped, it would stay at 40.
  tick_.Advance(30);
  generator.Advance();
  EXPECT_EQ(Drops(generator).size(), 60u);
}

// A long gap between two calls is skipped and not caught up: 500 ticks would hold ten stages, yet
// none runs. The gap also restarts the count, which the steps of 49 and 1 ticks show.
TEST_F(RainTest, APauseOfHalfASecondRunsNoStage) {
  NCRainGenerator generator;
  generator.SetDropParams({});
  generator.Start(0);
  tick_.Advance(500);
  generator.Advance();
  EXPECT_EQ(generator.drops().count(), 0);
  // Counted from the call after the pause, 49 ticks fall one short of a period. Had the old start
  // time been kept, a stage would be due here.
  tick_.Advance(49);
  generator.Advance();
  EXPECT_EQ(generator.drops().count(), 0);
  tick_.Advance(1);
  generator.Advance();
  EXPECT_EQ(generator.drops().count(), 20);
  // Started with the clock set back, the first stages are due at once.
  generator.Start(100);
  // Setting the clock back by 100 makes two stages due without any tick passing. The count is 20
  // and not 40, since under the default box the first stage's drops end in the second.
  generator.Advance();
  EXPECT_EQ(generator.drops().count(), 20);
}

// Feeds single points through ToView. No Start is needed, because the transform depends on the
// view settings alone.
TEST_F(RainTest, ViewTurnsByEachAngle) {
  struct Case {
    std::string name;
    RainViewSettings view;
    Point in, out;
  };
  // The view holds the position, the three angles and the projection. Angles are in tenths of a
  // degree, so 900 is a quarter turn. The viewer's position is subtracted: 100 - 10, 50 - 20 and 7
  // - 30 give 90, 30 and -23. A quarter turn by c takes (x, y) to (-y, x), by b (y, z) to (-z, y)
  // and by a (x, z) to (z, -x).
  const Case cases[] = {
      {"no turn, moved viewer", {{10, 20, 30}, {0, 0, 0}, 100}, {100, 50, 7}, {90, 30, -23}},
      {"c by 90 degrees", {{}, {0, 0, 900}, 100}, {100, 50, 7}, {-50, 100, 7}},
      {"b by 90 degrees", {{}, {0, 900, 0}, 100}, {1, 2, 3}, {1, -3, 2}},
      {"a by 90 degrees", {{}, {900, 0, 0}, 100}, {1, 2, 3}, {3, 2, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NCRainGenerator generator;
    generator.SetView(c.view);
    EXPECT_EQ(generator.ToView(c.in), c.out);
  }
}

// Checks the alpha that distance leaves to a drop, the depths at which nothing is drawn, and that
// repeated paints leave no trace of earlier ones.
TEST_F(RainTest, PaintDrawsOnlyWhatLiesBeforeTheProjection) {
  struct Case {
    std::string name;
    std::int32_t z;
    std::int32_t projection;
    std::uint32_t colour;  // of every painted pixel; 0: nothing painted
  };
  // Alpha is scaled by projection / (depth / 8) and capped at its own value. At depth 8000 it is
  // 255 x 100 / 1000 = 25, or 0x19. At depth 500 the divisor is 62 and the result 411, so 255
  // stays. At depth 5 the integer division gives 0, which is raised to 1 before it divides.
  const Case cases[] = {
      {"far: alpha 255 x 100 / (8000 / 8)", 8000, 100, 0x1900FF00},
      {"near: alpha kept", 500, 100, 0xFF00FF00},
      {"divisor below 1 counts as 1", 5, 2, 0xFF00FF00},
      {"behind the projection plane", 50, 100, 0},
      {"negative projection at depth 0", 0, -100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = ColumnScreen(c.z, c.projection);
    ASSERT_EQ(screen->Paint(), 0u);
    const auto painted = Painted(*screen);
    // A colour of 0 marks the cases in which nothing may be painted. The loop below would pass on
    // an empty list, so emptiness has to be checked separately.
    EXPECT_EQ(painted.empty(), c.colour == 0);
    for (const auto& [x, y, value] : painted) {
      // World x 0 falls on the middle of the 16 pixel wide surface, column 8.
      EXPECT_EQ(x, 8u) << y;  // the one-wide span's column only
      EXPECT_EQ(value, c.colour);
    }
  }
  // What the last paint drew is all that is cleared: drops that moved leave nothing behind.
  auto moving = ColumnScreen(500, 100);
  // With y1 below y0 the drops live on through the coming stages, so the second paint has moved
  // lines to clear as well as new ones to draw.
  moving->SetArea(0, 0, 500, 1, -4000, 501);
  moving->SetFallPerStage(20);
  moving->Start(0);
  tick_.Advance(50);
  moving->Advance();
  ASSERT_EQ(moving->Paint(), 0u);
  // Two stages pass between the paints, so a drop has moved by 2 x 20 units and its old line has
  // to be erased where the new one does not cover it.
  tick_.Advance(100);
  moving->Advance();
  ASSERT_EQ(moving->Paint(), 0u);
  const auto incremental = Painted(*moving);
  // Wipes the whole surface and paints the same drops again without an Advance. That picture holds
  // no leftovers, so if the incremental one equals it, the incremental one had none either.
  ClearRect(moving->surface(), nullptr);
  ASSERT_EQ(moving->Paint(), 0u);
  EXPECT_EQ(Painted(*moving), incremental);
  EXPECT_FALSE(incremental.empty());

  // An area without width emits nothing.
  auto screen = ColumnScreen(500, 100);
  // x0 and x1 are both 5, which leaves no span to pick an x from. The drops already in the list
  // end as well, as they lie below the far y of 4000, so the count falls to 0.
  screen->SetArea(5, 0, 500, 5, 4000, 600);
  tick_.Advance(100);
  screen->Advance();
  EXPECT_EQ(screen->generator()->drops().count(), 0);
}

// Walks one screen through its states: no surface, a surface but no start, started. The same table
// of setters runs on both sides of Start, so the two code columns can be compared directly.
TEST_F(RainTest, SettersAnswerTheirCodes) {
  CDspObjRainScrn screen(1);
  // With neither a surface nor a start, the missing surface is the one reported.
  EXPECT_EQ(screen.Paint(), kRainNoSurface);
  EXPECT_EQ(screen.SetScreenSize(0, 4), kRainSizeRefused);
  ASSERT_EQ(screen.SetScreenSize(8, 8), 0u);
  EXPECT_EQ(screen.Advance(), kRainNotStarted);
  EXPECT_EQ(screen.Paint(), kRainNotStarted);
  using Setter = std::function<std::uint32_t()>;
  struct Case {
    std::string name;
    Setter set;
    std::uint32_t before, after;  // before and after Start
  };
  // A refused 0 is reported ahead of the missing start, so those rows have the same code in both
  // columns. For the colour and the drops per stage 0 is an ordinary value. The rows run in order
  // on one screen, so what one stores is still there for the next.
  const Case cases[] = {
      {"area", [&] { return screen.SetArea(0, 0, 0, 1, 1, 1); }, kRainNotStarted, 0},
      {"fall 0", [&] { return screen.SetFallPerStage(0); }, kRainZeroRefused, kRainZeroRefused},
      {"fall 3", [&] { return screen.SetFallPerStage(3); }, kRainNotStarted, 0},
      {"length 0", [&] { return screen.SetDropLength(0); }, kRainZeroRefused, kRainZeroRefused},
      {"colour", [&] { return screen.SetColour(0); }, kRainNotStarted, 0},
      {"drops 0", [&] { return screen.SetDropsPerStage(0); }, kRainNotStarted, 0},
      {"period 0", [&] { return screen.SetStagePeriod(0); }, kRainZeroRefused, kRainZeroRefused},
      {"view position", [&] { return screen.SetViewPosition(1, 2, 3); }, kRainNotStarted, 0},
      {"view angles", [&] { return screen.SetViewAngles(1, 2, 3); }, kRainNotStarted, 0},
      {"projection 0", [&] { return screen.SetProjection(0); }, kRainZeroRefused, kRainZeroRefused},
  };
  for (const Case& c : cases) EXPECT_EQ(c.set(), c.before) << c.name;
  EXPECT_EQ(screen.drop_settings().stage_period, 50u);  // the refused 0 was not stored
  // The fall is kept shifted left by 8 bits, so 3 is stored as 768.
  EXPECT_EQ(screen.drop_settings().fall, 3 << 8);       // stored before the start
  screen.Start(0);
  for (const Case& c : cases) EXPECT_EQ(c.set(), c.after) << c.name;
  // No tick has passed since Start and the last row set the drops per stage to 0, so there is
  // nothing to emit or draw. Both calls still count as successful.
  EXPECT_EQ(screen.Advance(), 0u);
  EXPECT_EQ(screen.Paint(), 0u);

  MakeBitmap(1, 8, 8, kPixel8, [](int x, int) { return x; });
  MakeBitmap(2, 8, 4, kPixel8, [](int, int) { return 1; });
  MakeBitmap(3, 8, 8, kPixel32, [](int, int) { return 1; });
  // Bitmap 1 has the size and format of a fitting mask, 99 was never made, 2 is only 4 rows high
  // and 3 has 32-bit pixels. 0xFFFFFFFF is accepted although no bitmap has that number.
  const std::pair<std::uint32_t, std::uint32_t> masks[] = {
      {1, 0}, {99, kRainMaskMissing}, {2, kRainMaskUnfit}, {3, kRainMaskUnfit}, {0xFFFFFFFF, 0}};
  for (const auto& [bitmap, code] : masks) EXPECT_EQ(screen.SetMask(bitmap), code) << bitmap;
}

// Renders one prepared surface in five modes and rebuilds each result by calling the kernels
// directly. This pins which kernel a mode uses and which level it passes on, not the kernels' own
// arithmetic.
TEST_F(RainTest, EachMaskModeDrawsAsItsKernels) {
  CDspObjRainScrn screen(1);
  ASSERT_EQ(screen.SetScreenSize(8, 8), 0u);
  const ImageDescriptor& surface = screen.surface();
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      // Alpha rises by 32 per column, from 0 to 224, and the row number sits in the low bits of
      // the last colour byte. A kernel that mixes up rows or columns therefore gives a different
      // picture.
      const std::uint32_t v = (x * 32u) << 24 | 0x00406080u | y;
      std::memcpy(surface.Row(y) + 4 * x, &v, 4);
    }
  }
  // Every third diagonal of the mask is 0 and the rest is 200, so both fully masked and partly
  // masked pixels occur.
  MakeBitmap(1, 8, 8, kPixel8, [](int x, int y) { return (x + y) % 3 == 0 ? 0 : 200; });
  ASSERT_EQ(screen.SetMask(1), 0u);
  const ImageDescriptor mask = Bitmap(1);
  // The right and bottom edges are inclusive: 7 is the last column and row of the 8 x 8 image.
  const PixelRect whole{0, 0, 7, 7};
  for (const std::uint32_t mode : {0u, 1u, 32u, 2u, 128u}) {
    SCOPED_TRACE(mode);
    screen.Place(0, 0, mode, 100, 0);
    // Read after Place, so that it is the level belonging to the values just placed.
    const std::uint32_t level = screen.ComputeEffectiveLevel();
    ScratchImage drawn, expected;
    // Both images get the same background, because the kernels blend with what is already there.
    for (ImageDescriptor* view : {&drawn.image, &expected.image}) {
      ASSERT_EQ(AllocImage(view, 8, 8, kPixel24), 1u);
      FillImageRect(*view, nullptr, 0x00332211);
    }
    screen.Render(drawn.image, whole, 0);
    if (mode == 0) {
      // Mode 0 passes a fixed 0 here and not the computed level; modes 1 and 32 use the same
      // kernel with the level.
      MaskedComposeOnto24(expected.image, surface, mask, 0);
    } else if (mode == 1 || mode == 32) {
      MaskedComposeOnto24(expected.image, surface, mask, level);
    } else {
      // The other modes take two steps: the surface is masked into a 32-bit temporary, which is
      // then composed by the mode's own rule.
      ScratchImage temporary;
      ASSERT_EQ(AllocImage(&temporary.image, 8, 8, kPixel32), 1u);
      MaskedCompose32(temporary.image, surface, mask);
      ComposeBitmap(expected.image, temporary.image, mode, level, false);
    }
    // Compares 32 bytes a row, as the 24-bit format takes four bytes per pixel here. Going row by
    // row keeps bytes beyond the eighth pixel out of the comparison.
    for (std::uint32_t y = 0; y < 8; ++y)
      EXPECT_EQ(std::memcmp(drawn.image.Row(y), expected.image.Row(y), 8 * 4), 0) << y;
  }
}

// Three conditions must hold together: the display state, the global switch and a visibility other
// than 0. SetUp left the switch off, so being shown is not enough at first.
TEST_F(RainTest, TheSwitchDecidesWhetherRainIsDrawable) {
  CDspObjRainScrn screen(1);
  ASSERT_EQ(screen.SetScreenSize(8, 8), 0u);
  screen.SetDisplayState(1);
  EXPECT_FALSE(screen.IsDrawable());
  SetRainScrnsActive(1);
  EXPECT_TRUE(screen.IsDrawable());
  screen.SetVisibility(0);
  EXPECT_FALSE(screen.IsDrawable());
}

// The surface after a seeded run of many stages and paints, as a hash of all its bytes after
// every paint, for views that draw vertical, slanting and mostly horizontal lines, clipped at
// every edge, overlapping in different colours, moving beyond their last lines, and ends far
// outside the surface. A change in any painted or cleared pixel changes the hash.
TEST_F(RainTest, SeededRunsPaintTheSameSurfaces) {
  // The area lists x0, y0, z0, x1, y1, z1, in the order SetArea takes them.
  struct Case {
    std::string name;
    std::array<std::int32_t, 6> area;
    std::array<std::int32_t, 3> position, angles;
    std::int32_t projection;
    std::int32_t length, fall;
    std::uint32_t colour;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {"straight down",
       {-6000, 4000, 500, 6000, -7700, 4000},
       {0, 0, 0},
       {0, 0, 0},
       25,
       350,
       60,
       0xC0FFEEC0,
       0xEB382FC600970D7E},
      {"turned",
       {-3000, 3000, -2000, 3000, -3000, 2500},
       {100, -200, -1500},
       {150, -200, 300},
       60,
       350,
       60,
       0x80C06040,
       0x61D97BF19729E238},
      {"nearly level",
       {-2000, 2500, 50, 2000, -2500, 1500},
       {0, 0, -300},
       {0, 0, 700},
       90,
       500,
       80,
       0xFF3070F0,
       0x8228E23DB45FACB6},
      {"projection reversed",
       {-2000, 2000, 200, 2000, -2000, 1200},
       {0, 0, 0},
       {50, 0, 0},
       -80,
       200,
       40,
       0x40FFFFFF,
       0xB765D749CCEA3EF5},
      {"short drops falling far",
       {-5000, 3000, 400, 5000, -3000, 2000},
       {0, 0, 0},
       {0, 0, 0},
       30,
       40,
       300,
       0xE0408020,
       0x802DC383CE2057B7},
      {"far ends",
       {-300, 300000, 1100000, 300, -300000, 1300000},
       {0, 0, 0},
       {0, 0, 30},
       1 << 20,
       100000,
       30000,
       0xFF0000FF,
       0xFE23F43A2ABFE2A9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same seed, so its hash does not depend on the cases before it or
    // on their order.
    ThreadRandomSequence().Seed(7);
    CDspObjRainScrn screen(1);
    ASSERT_EQ(screen.SetScreenSize(240, 135), 0u);
    // Started before the settings are made, so that each setter answers 0 and can be asserted. No
    // stage runs until the loop first calls Advance, so the defaults never emit a drop.
    screen.Start(0);
    const auto& [x0, y0, z0, x1, y1, z1] = c.area;
    ASSERT_EQ(screen.SetArea(x0, y0, z0, x1, y1, z1), 0u);
    ASSERT_EQ(screen.SetViewPosition(c.position[0], c.position[1], c.position[2]), 0u);
    ASSERT_EQ(screen.SetViewAngles(c.angles[0], c.angles[1], c.angles[2]), 0u);
    ASSERT_EQ(screen.SetProjection(c.projection), 0u);
    ASSERT_EQ(screen.SetDropLength(c.length), 0u);
    ASSERT_EQ(screen.SetFallPerStage(c.fall), 0u);
    ASSERT_EQ(screen.SetColour(c.colour), 0u);
    ASSERT_EQ(screen.SetDropsPerStage(12), 0u);
    // FNV-1a over the bytes: xor one in, then multiply. The result depends on the order of the
    // bytes, so a pixel that merely moves changes it too.
    std::uint64_t hash = 0xCBF29CE484222325;
    const ImageDescriptor& surface = screen.surface();
    for (int stage = 0; stage < 160; ++stage) {
      // Every fifth step runs two stages before the next paint. The 160 steps therefore cover 192
      // stages, and some lines have to be cleared two falls away from where the drop is now.
      tick_.Advance(stage % 5 == 0 ? 100 : 50);
      ASSERT_EQ(screen.Advance(), 0u);
      ASSERT_EQ(screen.Paint(), 0u);
      for (std::uint32_t y = 0; y < surface.height; ++y) {
        const std::uint8_t* row = surface.Row(y);
        // Covers the pixels' bytes only. Row padding, if the surface has any, stays out of the
        // hash.
        for (std::uint32_t i = 0; i < surface.width * 4; ++i) {
          hash = (hash ^ row[i]) * 0x100000001B3;
        }
      }
    }
    // On a mismatch the computed hash is printed in hex, the form used in the table.
    EXPECT_EQ(hash, c.hash) << std::hex << hash;
  }
}

// A rain screen that records what the rows call and answers the code the test sets.
class SpyRainScreen : public testing::RecordingObject, public RainScreenOperations {
 public:
  SpyRainScreen(std::uint32_t serial, std::vector<std::string>* log)
      : RecordingObject(kObjectRainScreen, serial), log_(log) {
    // The same 10 x 10 that the test asks the manager for.
    SetSize(10, 10);
  }
  void Start(std::uint32_t) override { Log("Start"); }
  std::uint32_t SetMask(std::uint32_t) override { return Log("SetMask"); }
  void Place(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
    Log("Place");
  }
  std::uint32_t SetArea(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t) override {
    return Log("SetArea");
  }
  std::uint32_t SetFallPerStage(std::int32_t) override { return Log("SetFallPerStage"); }
  std::uint32_t SetDropLength(std::int32_t) override { return Log("SetDropLength"); }
  std::uint32_t SetColour(std::uint32_t) override { return Log("SetColour"); }
  std::uint32_t SetDropsPerStage(std::uint32_t) override { return Log("SetDropsPerStage"); }
  std::uint32_t SetStagePeriod(std::uint32_t) override { return Log("SetStagePeriod"); }
  std::uint32_t SetViewPosition(std::int32_t, std::int32_t, std::int32_t) override {
    return Log("SetViewPosition");
  }
  std::uint32_t SetViewAngles(std::int32_t, std::int32_t, std::int32_t) override {
    return Log("SetViewAngles");
  }
  std::uint32_t SetProjection(std::int32_t) override { return Log("SetProjection"); }
  std::uint32_t Advance() override { return Log("Advance"); }
  std::uint32_t Paint() override { return Log("Paint"); }

  // Answered by each operation that returns a code; Start and Place return nothing and ignore it.
  std::uint32_t code = 0;

 private:
  std::uint32_t Log(const std::string& call) {
    log_->push_back(call);
    return code;
  }
  // Not owned: the log belongs to the test and has to outlive the calls made on the spy.
  std::vector<std::string>* log_;
};

// Puts a spy in the place of the rain screen and checks three things for each manager row: the one
// operation it calls, how it maps that operation's code, and how often it asks for a redraw.
TEST_F(RainTest, ManagerRowsCallTheirOperationsAndMapTheirCodes) {
  std::vector<std::string> log;
  DisplayObjectClass spies;
  spies.make = [&log](std::uint32_t serial, const ObjectSetup&) -> std::unique_ptr<CDspObj> {
    return std::make_unique<SpyRainScreen>(serial, &log);
  };
  // Must come before CreateRainScrn, which makes its object through the class installed at that
  // moment.
  manager().SetObjectClass(PoolKind::kRainScrn, std::move(spies));
  std::uint32_t h = 0;
  ASSERT_EQ(manager().CreateRainScrn(&h, 10, 10), 0u);
  auto* spy = dynamic_cast<SpyRainScreen*>(manager().FindRainScrn(h));
  ASSERT_NE(spy, nullptr);
  // Switch and display state are both set, since the redraw counts below are those of a shown
  // screen.
  SetRainScrnsActive(1);
  ASSERT_EQ(manager().SetRainScrnDisplayState(h, 1), 1u);
  // A valid handle, but from another pool: the rows have to refuse it by its kind and not because
  // it is unknown.
  const std::uint32_t sprite = manager().CreateSprite();
  const std::array<std::int32_t, 6> area{};
  DCDspObjMngr& m = manager();
  using Row = std::function<std::int64_t(std::uint32_t)>;
  struct Case {
    std::string name;
    Row row;
    std::uint32_t class_code;
    std::int64_t result;
    std::int64_t invalid;  // for another pool's handle
    std::string call;
    int redraws;  // while shown
  };
  // A class code of 0 becomes 0, and 0x80000002, 4, 5 and 6 become 2, 3, 4 and 5. Start differs:
  // it answers 1, or 0 for a wrong handle, where the others answer -1. An accepted setting asks
  // for one redraw, Place for two, Start and the refused settings for none. The spy's code alone
  // decides the outcome, so the arguments hardly matter.
  const Case cases[] = {
      {"start", [&](std::uint32_t x) { return m.StartRainScrn(x, 5); }, 0, 1, 0, "Start", 0},
      {"mask", [&](std::uint32_t x) { return m.SetRainScrnMask(x, 1); }, 0, 0, -1, "SetMask", 1},
      {"mask missing", [&](std::uint32_t x) { return m.SetRainScrnMask(x, 1); }, 0x80000005, 4, -1,
       "SetMask", 0},
      {"mask unfit", [&](std::uint32_t x) { return m.SetRainScrnMask(x, 1); }, 0x80000006, 5, -1,
       "SetMask", 0},
      {"place", [&](std::uint32_t x) { return m.PlaceRainScrn(x, 1, 2, 0, 0, 0); }, 0, 0, -1,
       "Place", 2},
      {"area", [&](std::uint32_t x) { return m.SetRainScrnArea(x, area); }, 0, 0, -1, "SetArea", 1},
      {"area before start", [&](std::uint32_t x) { return m.SetRainScrnArea(x, area); }, 0x80000002,
       2, -1, "SetArea", 0},
      {"fall refused", [&](std::uint32_t x) { return m.SetRainScrnFallPerStage(x, 0); }, 0x80000004,
       3, -1, "SetFallPerStage", 0},
      {"length", [&](std::uint32_t x) { return m.SetRainScrnDropLength(x, 1); }, 0, 0, -1,
       "SetDropLength", 1},
      {"colour", [&](std::uint32_t x) { return m.SetRainScrnColor(x, 1); }, 0, 0, -1, "SetColour",
       1},
      {"drops", [&](std::uint32_t x) { return m.SetRainScrnDropsPerStage(x, 1); }, 0, 0, -1,
       "SetDropsPerStage", 1},
      {"period refused", [&](std::uint32_t x) { return m.SetRainScrnStagePeriod(x, 0); },
       0x80000004, 3, -1, "SetStagePeriod", 0},
      {"view position", [&](std::uint32_t x) { return m.SetRainScrnViewPosition(x, 1, 2, 3); }, 0,
       0, -1, "SetViewPosition", 1},
      {"view angles", [&](std::uint32_t x) { return m.SetRainScrnViewAngles(x, 1, 2, 3); }, 0, 0,
       -1, "SetViewAngles", 1},
      {"projection", [&](std::uint32_t x) { return m.SetRainScrnProjection(x, 5); }, 0, 0, -1,
       "SetProjection", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    spy->code = c.class_code;
    spy->invalidations = 0;
    EXPECT_EQ(c.row(h), c.result);
    EXPECT_EQ(log, std::vector<std::string>{c.call});
    EXPECT_EQ(spy->invalidations, c.redraws);
    log.clear();
    // With the wrong kind of handle the row must return before it reaches an operation, so the log
    // stays empty.
    EXPECT_EQ(c.row(sprite), c.invalid);
    EXPECT_TRUE(log.empty());
  }
  spy->code = 0;
  log.clear();
  EXPECT_TRUE(m.PaintAllRainScrns());
  m.AdvanceAllRainScrns();
  EXPECT_EQ(log, (std::vector<std::string>{"Paint", "Advance"}));
  // A failing Paint on one screen is enough to make the call for all of them answer false.
  spy->code = 0x80000002;
  EXPECT_FALSE(m.PaintAllRainScrns());
  EXPECT_EQ(m.GetObjectCount(7), 1);
  m.Reset();
  EXPECT_EQ(m.GetObjectCount(7), 0);
}

// Uses the manager's own rain class, with no spy installed, so the cast at the end shows what is
// really created.
TEST_F(RainTest, CreationAnswersItsCodes) {
  std::uint32_t h = 0;
  EXPECT_EQ(manager().CreateRainScrn(&h, 0, 10), 3u);
  // Eight screens fill the pool, and the ninth is answered with 1. h still names the eighth
  // afterwards, so the failed call has not overwritten it.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(manager().CreateRainScrn(&h, 4, 4), 0u);
  EXPECT_EQ(manager().CreateRainScrn(&h, 4, 4), 1u);
  EXPECT_NE(dynamic_cast<CDspObjRainScrn*>(manager().FindRainScrn(h)), nullptr);
}

}  // namespace
}  // namespace kve
