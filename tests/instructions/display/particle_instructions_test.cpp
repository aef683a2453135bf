// The instructions of group $C0 run by the interpreter against the real display-object manager
// and bitmap table: each failure's message typed from the tables, the particle image speeds per
// control mode, the auto-update timing, the rain painting rate, and the splines kept by id.
// Scripts keep their records in the save-data area, whose script pointers are the offsets.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "display/manager/rain_screen_operations.h"
#include "display/particles/particle_patterns.h"
#include "foundation/saves/save_data_area.h"
#include "graphics/graphic_mngr.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/particle_services.h"
#include "interpreter/run/main_loop_services.h"
#include "interpreter/vm/group_dispatch.h"
#include "tests/instructions/display/display_script.h"
#include "tests/instructions/display/scoped_display_manager.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;

// Scripts of group $C0 steps run against real screens, bitmaps and splines, and are judged by
// their fatal text, their stack and the state they leave. Run adds the group number to each Step
// and passes the list to the script helpers; Create uses it to obtain a screen handle for later
// steps. Pointer arguments are offsets at which PutWords and WordsAt write and read records.
// Schedules, splines, modes and patterns live outside the fixture, so TearDown clears them after
// deleting the threads.
constexpr std::uint32_t kBuffer = 0x400;
// Passed wherever a particle or rain handle is expected, to provoke the refusal of a handle of the
// wrong kind.
constexpr std::uint32_t kSpriteHandle = 0x80000000;
// Typed as a 64-bit integer so that it can stand in the argument lists, which hold that type.
constexpr std::int64_t kNull = 0;

struct Step {
  std::uint8_t sub;
  std::vector<std::int64_t> pushed;
};

class ParticleInstructionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    RegisterDisplayInstructions();
    InitParticlePatterns();
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  }
  void TearDown() override {
    head_->DeleteFollowingThreads();
    // A schedule or spline left behind would be visible to the next test:
    // RainFrameRateSetsTheIntervalAndTheSwitch, for one, expects the rain switch to start at 0.
    ClearParticleAutoUpdates();
    DeleteAllSplines();
    SetParticleControlMode(0);
    SetRainScrnsActive(0);
    ReleaseParticlePatterns();
  }
  testing::DisplayOutcome Run(const std::vector<Step>& steps) {
    std::vector<testing::DisplayStep> display_steps;
    for (const Step& step : steps) display_steps.push_back({0xC0, step.sub, step.pushed});
    return testing::ContinueDisplayScript(testing::LoadDisplaySteps(head_.get(), display_steps));
  }
  // Runs the creating row, 0x00 for particles or 0x40 for rain, with a 16 by 16 screen and returns
  // the pushed handle. An empty stack gives 0 after the failed expectation; the ASSERT macros
  // cannot be used here because they need a function returning void.
  std::uint32_t Create(std::uint8_t sub) {
    const testing::DisplayOutcome made = Run({{sub, {16, 16}}});
    EXPECT_EQ(made.fatal, "");
    return made.stack.empty() ? 0 : made.stack[0];
  }
  // Each bitmap is 4 by 4, so an 8-bit one has the right format for a rain mask but does not fit
  // the 16 by 16 screen from Create. A failed assertion leaves this helper only, not the calling
  // test.
  void MakeBitmap(std::int32_t number, std::uint32_t format) {
    ASSERT_EQ(display_.graphics.CreateBitmap(number, 4, 4, format), 1u);
  }
  // The caller must keep the offset plus 4 bytes a word inside the save-data area; the copy does
  // not check it.
  static void PutWords(std::uint32_t offset, const Words& words) {
    std::memcpy(GetSaveDataArea().data() + offset, words.data(), words.size() * 4);
  }
  static Words WordsAt(std::uint32_t offset, std::size_t count) {
    Words words(count);
    std::memcpy(words.data(), GetSaveDataArea().data() + offset, count * 4);
    return words;
  }

  testing::ScopedDisplayManager display_{64, 48};
  std::unique_ptr<CThread> head_;
};

// The sub-opcodes of the particle, pattern, rain and spline tables.
constexpr std::uint8_t kExpectedRows[] = {
    0x00, 0x01, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x18, 0x1A,
    0x1B, 0x1F, 0x20, 0x24, 0x25, 0x28, 0x29, 0x2C, 0x2D, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0xC0, 0xC1, 0xC2, 0xC3};

TEST_F(ParticleInstructionsTest, EveryRowOfTheGroupIsRegisteredOnce) {
  std::map<std::uint8_t, int> seen;
  for (const InstructionFamily& family : DisplayInstructionFamilies()) {
    if (family.group != 0xC0) continue;
    for (const InstructionRow& row : family.rows) {
      // The count is raised before the comparison, so a sub-opcode listed twice shows up as 2 at
      // its second row.
      EXPECT_EQ(++seen[row.sub], 1) << std::hex << int(row.sub);
      EXPECT_EQ((*GroupInstructionTable(0xC0))[row.sub], row.handler) << row.mnemonic;
    }
  }
  // Equal sizes plus the presence of each expected code leave no room for an extra row, so a new
  // instruction has to be added to the list above too.
  EXPECT_EQ(seen.size(), std::size(kExpectedRows));
  for (std::uint8_t sub : kExpectedRows) EXPECT_EQ(seen.count(sub), 1u) << std::hex << int(sub);
}

TEST_F(ParticleInstructionsTest, FailuresEndTheScriptWithTheirMessages) {
  // The handles p and r are valid and serve the cases about other arguments; s is used where the
  // handle itself must be refused.
  const std::uint32_t p = Create(0x00);
  const std::uint32_t r = Create(0x40);
  MakeBitmap(5, kPixel8);
  MakeBitmap(6, kPixel24);
  MakeBitmap(7, kPixel8);  // not the rain screen's size
  // The layer case passes this offset and the one 4 bytes on as its two arrays. They overlap as 0,
  // 70000 and 70000, 0, so the out-of-range priority is in both.
  PutWords(kBuffer, {0, 70000, 0});
  const char* particle = display_messages::kParticleScreenHandle;
  const char* rain = display_messages::kRainScreenHandle;
  const std::int64_t s = kSpriteHandle;
  struct Case {
    Step step;
    std::string message;
  };
  // In row 0x18 the third argument is a count and the fourth the first bitmap. Three from 6 on
  // would need bitmap 8, which does not exist, yet the message names 6; one from 5 on exists but
  // is 8-bit, which gives the message about unsuitable bitmaps.
  const Case cases[] = {
      {{0x00, {0, 5}}, "無効なスクリーンサイズ [ 0 , 5 ] が指定されました"},
      {{0x01, {s}}, particle},
      {{0x04, {s, 1}}, particle},
      {{0x05, {s, 0, 0, 0, 0, 0}}, particle},
      {{0x06, {p, 17, kNull, kNull}}, "無効なレイヤー数 [ 17 ] が指定されました"},
      {{0x06, {p, 2, kBuffer, kBuffer + 4}},
       "指定された相対プライオリティの中に無効なものが存在します"},
      {{0x06, {s, 1, kNull, kNull}}, particle},
      {{0x08, {s}}, particle},
      {{0x09, {s, 10}}, particle},
      {{0x0A, {s, 10}}, particle},
      {{0x0B, {p, 0, 0, 0, 0, 0, 0, 0, 8, 8}}, "無効な縮尺 [ 0 ] が指定されました"},
      {{0x0C, {p, 101}}, "無効な処理間隔 [ 101 ] が指定されました"},
      {{0x0D, {s, 10}}, particle},
      {{0x0F, {s}}, particle},
      {{0x10, {s, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, particle},
      {{0x18, {2, 0, 0, 0, 0, 0, 0}}, "無効なパーティクルタイプ [ 2 ] が指定されました"},
      {{0x18, {0, 64, 0, 0, 0, 0, 0}}, "無効なオブジェクトパターン [ 64 ] が指定されました"},
      {{0x18, {0, 0, 3, 6, 0, 0, 0}}, "指定されたビットマップ [ 6 ] は存在しません"},
      {{0x18, {0, 0, 0xFFFFFFFF, 5, 0, 0, 0}}, "指定されたビットマップ [ 5 ] は存在しません"},
      {{0x18, {0, 0, 1, 5, 0, 0, 0}},
       "指定されたビットマップ [ 5 ～5 ] の中に適合しないものが含まれています"},
      {{0x1A, {1, 0, 0, 0, 0, 0, 0, 257}}, "無効な混合比 [ 257 ] が指定されました"},
      {{0x1B, {1, 0, 0}},
       "パーティクルタイプ [ 1 ] のオブジェクトパターン [ 0 ] には別イメージが設定されていません"},
      {{0x1F, {3}}, "無効な制御モード [ 3 ] が指定されました"},
      {{0x20, {p, 64, 1, 10}}, "無効なパターン番号 [ 64 ] が指定されました"},
      {{0x20, {p, 0, 40000, 10}}, "無効な最大オブジェクト数 [ 40000 ] が指定されました"},
      {{0x24, {64, 6}}, "無効なパターン番号 [ 64 ] が指定されました"},
      {{0x24, {0, 5}}, "指定されたビットマップ [ 5 ] はパーティクルには使用できません"},
      {{0x24, {0, 9}}, "指定されたビットマップ [ 9 ] は存在しません"},
      {{0x25, {64, 0, 0, 0, 0, 0, 0, 0, 0, 0, kBuffer}},
       "無効なパターン番号 [ 64 ] が指定されました"},
      {{0x28, {s, 0, 1, 10}}, particle},
      {{0x29, {p, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
       "無効なパターン番号 [ 64 ] が指定されました"},
      {{0x2C, {0, 5}}, "指定されたビットマップ [ 5 ] はパーティクルには使用できません"},
      {{0x2D, {64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kBuffer, 0, 0, 0}},
       "無効なパターン番号 [ 64 ] が指定されました"},
      {{0x40, {5, 0}}, "無効なスクリーンサイズ [ 5 , 0 ] が指定されました"},
      {{0x41, {s}}, rain},
      {{0x42, {s, 0}}, rain},
      {{0x43, {r, 9}}, "指定されたマスキング用ビットマップ [ 9 ] は存在しません"},
      {{0x43, {r, 7}},
       "指定されたマスキング用ビットマップ [ 7 ] はグレイスケールではない、或いはレインスクリーン"
       "とサイズが一致しません"},
      {{0x44, {s, 1}}, rain},
      {{0x45, {s, 0, 0, 0, 0, 0}}, rain},
      {{0x46, {s, 0, 0, 0, 1, 1, 1}}, rain},
      {{0x47, {r, 0}}, "無効なステージ当たりの落下距離 [ 0 ] が指定されました"},
      {{0x48, {r, 0}}, "無効な雨の長さ [ 0 ] が指定されました"},
      {{0x49, {s, 0}}, rain},
      {{0x4A, {s, 0}}, rain},
      {{0x4B, {r, 0}}, "無効なステージ当たりの時間 [ 0 ] が指定されました"},
      {{0x4C, {s, 0, 0, 0}}, rain},
      {{0x4D, {s, 0, 0, 0}}, rain},
      {{0x4E, {r, 0}}, "無効なプロジェクション値 [ 0 ] が指定されました"},
      {{0x4F, {1, 0}}, "無効なフレームレート [ 0 ] が指定されました"},
      {{0x4F, {1, 1001}}, "無効なフレームレート [ 1001 ] が指定されました"},
  };
  for (const Case& c : cases) {
    // Each case gets its own script, because a fatal report ends the script and would hide the
    // steps behind it.
    const testing::DisplayOutcome outcome = Run({c.step});
    // A substring search, since the report may carry more than the message itself.
    EXPECT_NE(outcome.fatal.find(c.message), std::string::npos)
        << c.message << " / " << outcome.fatal;
  }
  // Values that are stored before the rain starts, and a layer without arrays, are no failures.
  EXPECT_EQ(Run({{0x46, {r, 0, 0, 0, 1, 1, 1}}, {0x06, {p, 1, kNull, kNull}}}).fatal, "");
}

TEST_F(ParticleInstructionsTest, PoolsEndTheScriptWhenFull) {
  for (const auto& [sub, message] :
       {std::pair{std::uint8_t{0x00},
                  "これ以上、パーティクルスクリーンオブジェクトを生成することはできません"},
        std::pair{std::uint8_t{0x40},
                  "これ以上、レインスクリーンオブジェクトを生成することはできません"}}) {
    // Nine screens are asked for: eight handles reach the stack and the ninth request ends the
    // script. The test does not delete the particle screens before the rain pass, which still gets
    // its full eight.
    const testing::DisplayOutcome full = Run(std::vector<Step>(9, Step{sub, {4, 4}}));
    EXPECT_EQ(full.stack.size(), 8u);
    EXPECT_NE(full.fatal.find(message), std::string::npos) << full.fatal;
  }
}

TEST_F(ParticleInstructionsTest, ImageSpeedsFollowTheControlMode) {
  struct Case {
    std::uint32_t mode, a, b, scale;
    std::array<std::uint32_t, 2> speeds;
  };
  // Mode 0 divides 65536 by a and by b, with 0 for a zero divisor. In mode 1 the second speed is
  // 65536 / (a + b) less the first: for 4 and 4, 8192 - 16384. The mode 2 rows fit s = 65536 *
  // scale / a, then s * b / a: for 4 and 2, 16384 and 16384 * 2 / 4 = 8192. In the last row 65536
  // * 0x80000000 / 3 is 0x2AAAAAAAAAAA, of which the low 32 bits stay.
  const Case cases[] = {
      {0, 4, 8, 1, {16384, 8192}},
      {0, 0, 0, 1, {0, 0}},
      {1, 4, 4, 1, {16384, 0xFFFFFFFFu - 8192 + 1}},  // 65536 / 8 - 65536 / 4, wrapping
      {1, 4, 0, 1, {16384, 0}},
      {1, 1, 0xFFFFFFFF, 1, {65536, 0}},  // a + b wraps to 0
      {2, 4, 2, 1, {16384, 8192}},
      {2, 0, 2, 1, {0, 0}},
      {2, 1, 0xFFFFFFFF, 0x10000, {0, 0}},          // the scale wraps s to 0
      {2, 3, 0x80000000u, 3, {65536, 0xAAAAAAAA}},  // the product in 64 bits, cut to 32
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParticleImageSpeeds(c.mode, c.a, c.b, c.scale), c.speeds)
        << c.mode << " " << c.a << " " << c.b;
  }
  EXPECT_EQ(Run({{0x1F, {2}}}).fatal, "");
  EXPECT_EQ(GetParticleControlMode(), 2u);
}

TEST_F(ParticleInstructionsTest, AutoUpdatesKeepTheirScheduleAndDropDeletedScreens) {
  const std::uint32_t h = Create(0x00);
  ASSERT_EQ(Run({{0x04, {h, 1}}, {0x09, {h, 100}}}).fatal, "");
  // With a redraw limit of 0 every refresh redraws the whole screen object.
  ASSERT_EQ(Run({{0x0A, {h, 0}}}).fatal, "");
  std::vector<std::uint8_t> texture(64 * 48 * 4);
  const ScreenTexture target{texture.data(), 64 * 4, 64, 48};
  display_.manager->SetScreenTexture(&target);
  // Sized to the manager's maximum, so that the update has room for as many rectangles as it can
  // report.
  std::vector<PixelRect> rects(DCDspObjMngr::kDirtyMaximum);
  // Composes the screen and returns the number of changed rectangles. The call also uses up the
  // pending changes, so a second one with nothing new in between gives 0.
  auto composed = [&] {
    std::int32_t count = 0;
    display_.manager->UpdateScreen(&count, rects.data());
    return count;
  };
  // Drops the changes made by the setup; otherwise the first check would pass without a refresh.
  composed();
  auto refreshed_at = [&](std::uint32_t now) {
    RefreshParticleScreens(now);
    return composed() != 0;
  };
  EXPECT_TRUE(refreshed_at(1000));
  // The next time is counted in whole intervals from 1000, not from the late call: 1100 and 1200
  // are past, so 1300 follows, not 1350.
  EXPECT_TRUE(refreshed_at(1250));  // due at 1100; next at 1300
  EXPECT_FALSE(refreshed_at(1299));
  EXPECT_TRUE(refreshed_at(1300));
  EXPECT_EQ(SetPrtclScrnAutoUpdate(kSpriteHandle, 100), 0u);

  // A restart empties the list.
  ConnectParticleServices();
  // Goes through the hook the interpreter calls on a restart, which ConnectParticleServices has
  // just filled in. With the list emptied, even time 5000 refreshes nothing.
  GetMainLoopServices().reset_display_instruction_state();
  EXPECT_FALSE(refreshed_at(5000));
  GetMainLoopServices() = {};

  // A deleted screen leaves the list at its next due time; a new one in its slot is not refreshed.
  ASSERT_EQ(SetPrtclScrnAutoUpdate(h, 100), 1u);
  RefreshParticleScreens(6000);
  ASSERT_EQ(Run({{0x01, {h}}}).fatal, "");
  RefreshParticleScreens(6100);
  const std::uint32_t again = Create(0x00);
  // The new screen must get the old handle, or the check at 6200 would not show that a stale entry
  // is gone.
  ASSERT_EQ(again, h);
  ASSERT_EQ(Run({{0x04, {h, 1}}, {0x0A, {h, 0}}}).fatal, "");
  composed();
  EXPECT_FALSE(refreshed_at(6200));
}

TEST_F(ParticleInstructionsTest, RainFrameRateSetsTheIntervalAndTheSwitch) {
  const std::uint32_t r = Create(0x40);
  EXPECT_EQ(GetRainScrnsActive(), 0u);
  ASSERT_EQ(Run({{0x4F, {1, 1000}}}).fatal, "");
  EXPECT_EQ(GetRainPaintInterval(), 1u);
  ASSERT_EQ(Run({{0x4F, {1, 3}}}).fatal, "");
  // The interval is 1000 divided by the rate with the remainder dropped: 1000 / 3 gives 333, and
  // the highest rate, 1000, gives 1.
  EXPECT_EQ(GetRainPaintInterval(), 333u);
  EXPECT_EQ(GetRainScrnsActive(), 1u);
  ASSERT_EQ(Run({{0x4F, {0, 3}}}).fatal, "");
  EXPECT_EQ(GetRainScrnsActive(), 0u);
  ASSERT_EQ(Run({{0x42, {r, 0}}, {0x4A, {r, 1}}}).fatal, "");
}

TEST_F(ParticleInstructionsTest, SplinesAreKeptByIdsThatAreNeverReused) {
  // Points (0, 0, 0) and (100, -50, 7) with their spare words.
  PutWords(kBuffer, {0, 0, 0, 99, 100, static_cast<std::uint32_t>(-50), 7, 99});
  const testing::DisplayOutcome made = Run({{0xC0, {}},
                                            {0xC0, {}},
                                            {0xC0, {}},
                                            {0xC0, {}},
                                            {0xC1, {3}},
                                            {0xC1, {3}},
                                            {0xC0, {}},
                                            {0xC2, {9, 1, kBuffer, 1000}},
                                            {0xC2, {9, 2, kBuffer, 1}},
                                            {0xC2, {9, 2, kBuffer, 1000}},
                                            {0xC2, {0, 2, kBuffer, 1000}},
                                            {0xC3, {kBuffer + 64, 0, 500}},
                                            {0xC3, {kBuffer + 64, 0, 1000}},
                                            {0xC3, {kBuffer + 64, 9, 0}},
                                            {0xC3, {kBuffer + 64, 1, 0}}});
  EXPECT_EQ(made.fatal, "");
  // Ids 0 to 3 are made; deleting 3 gives 0, then 1 as it is gone, and the next id is 4, not 3.
  // Setting points gives 2 for a single point and 3 for a length of 1, both ahead of the unknown
  // id 9, which gives 1. Reading gives 0 at 500, 4 at the end time 1000, 1 for id 9 and 4 for
  // spline 1, which has no points.
  EXPECT_EQ(made.stack, (Words{0, 1, 2, 3, 0, 1, 4, 2, 3, 1, 0, 0, 4, 1, 4}));
  // Halfway through, at 500 of 1000: 100 gives 50, -50 gives -25, and 7 gives 3 with the half
  // dropped. The three failed reads after it had the same target and left it alone.
  EXPECT_EQ(WordsAt(kBuffer + 64, 3), (Words{50, static_cast<std::uint32_t>(-25), 3}));
  // A count above the 100 points a spline keeps reads only those 100 records.
  const std::uint32_t last = static_cast<std::uint32_t>(GetSaveDataArea().size()) - 1600;
  EXPECT_EQ(Run({{0xC2, {0, 5000, last, 1000}}}).stack, (Words{0}));
  EXPECT_NE(Run({{0xC2, {0, 5000, last + 16, 1000}}}).fatal, "");
}

}  // namespace
}  // namespace kve
