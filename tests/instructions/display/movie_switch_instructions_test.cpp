// The screen-movie and ZEL rows ($90F0-$90F7) against recording movie services, and the engine
// switches of group $91 that answer the script ($9105 over the real manager, $9109, $910A,
// $910C): their argument order, checks, pushed codes and the one-shot background switch.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/saves/save_data_area.h"
#include "graphics/movies/movie_service_hooks.h"
#include "instructions/display/display_instruction_rows.h"
#include "interpreter/run/engine_run_state.h"
#include "shell/frame_presentation.h"
#include "shell/presentation_services.h"
#include "tests/instructions/display/display_script.h"
#include "tests/instructions/display/scoped_display_manager.h"
#include "text/fonts/rendering_settings.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;
// Scripts run the movie and engine-switch rows while recording services stand behind them. Run
// passes the steps and head_ to the script helpers and returns the stack, the fatal text and the
// handler result; meanwhile the hook lambdas append to calls and return the shared answer. A test
// sets answer or the background switch first, runs, then compares the stack with calls. Hooks,
// presentation pointer and switch are global, so SetUp installs them and TearDown takes them back.
// The last test leaves the hooks aside and compares bitmap pixels drawn by the real display
// manager.
constexpr std::uint32_t kOut = 0x400;

// The defaulted equality lets a test compare the whole recorded list at once, which checks the
// order of the service calls together with their arguments.
struct Call {
  std::string name;
  Words values;
  bool operator==(const Call&) const = default;
};

class CountingPresentation : public PresentationServices {
 public:
  void RepaintTextEntryBox() override { ++frames; }
  int frames = 0;
};

class MovieSwitchInstructionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The save-data area outlives a single test, so it is allocated once and keeps its bytes; a
    // test must clear any word it reads back.
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    RegisterDisplayInstructions();
    SetRunNextInBackground(0);
    MovieServiceHooks hooks;
    // The lambdas capture this, so the hooks must be replaced before the fixture dies, which
    // TearDown does.
    hooks.unregister_zel_movie = [this](std::uint32_t movie) {
      calls.push_back({"unregister", {movie}});
      return answer;
    };
    // The id is written even when answer is a failure code, so a test can tell whether the row
    // holds it back from the script.
    hooks.duplicate_zel_movie = [this](std::uint32_t* id, std::uint32_t movie) {
      calls.push_back({"duplicate", {movie}});
      *id = 0x55;
      return answer;
    };
    hooks.decode_zel_frame = [this](std::uint32_t bitmap, std::uint32_t movie,
                                    std::uint32_t frame) {
      calls.push_back({"decode", {bitmap, movie, frame}});
      return answer;
    };
    // Recorded under a name different from the direct decode, because the name is what shows which
    // path a decode row took.
    hooks.queue_zel_frame_decode = [this](std::uint32_t bitmap, std::uint32_t movie,
                                          std::uint32_t frame, CThread*) {
      calls.push_back({"queue", {bitmap, movie, frame}});
      return answer;
    };
    hooks.stop_screen_movie = [this] { calls.push_back({"stop", {}}); };
    // Left unrecorded: the query changes nothing, and calls then lists just the actions.
    hooks.is_screen_movie_before_end = [this] { return answer; };
    hooks.set_screen_movie_volume = [this](std::uint32_t volume) {
      calls.push_back({"volume", {volume}});
    };
    hooks.start_screen_movie = [this](std::uint32_t*, const char*, const char*) {
      calls.push_back({"start", {}});
      return 0u;
    };
    SetMovieServiceHooks(std::move(hooks));
    SetPresentationServices(&presentation_);
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  }
  void TearDown() override {
    head_->DeleteFollowingThreads();
    SetPresentationServices(nullptr);
    SetMovieServiceHooks({});
    SetRunNextInBackground(0);
  }
  testing::DisplayOutcome Run(const std::vector<testing::DisplayStep>& steps) {
    return testing::ContinueDisplayScript(testing::LoadDisplaySteps(head_.get(), steps));
  }

  std::uint32_t answer = 0;
  std::vector<Call> calls;
  CountingPresentation presentation_;
  testing::ScopedDisplayManager display_{64, 48};
  // Declared after display_, so it is destroyed first and the display manager still exists while
  // the head thread goes.
  std::unique_ptr<CThread> head_;
};

// Codes 0x80000003, 4, 5 and 7 lose their high bit on the way to the script, while 0x8000000A and
// 0x8000000B arrive whole. All three ZEL rows must translate alike, hence three equal values on
// the stack.
TEST_F(MovieSwitchInstructionsTest, RegistryCodesReachTheScriptByTheirNumbers) {
  const struct {
    std::uint32_t answer;
    std::uint32_t pushed;
  } codes[] = {{0, 0},          {0x80000003, 3},          {0x80000004, 4},         {0x80000005, 5},
               {0x80000007, 7}, {0x8000000A, 0x8000000A}, {0x8000000B, 0x8000000B}};
  for (const auto& code : codes) {
    answer = code.answer;
    calls.clear();
    // The success case leaves 0x55 in this word; without the reset, the failure cases after it
    // would read that old id.
    std::memset(GetSaveDataArea().data() + kOut, 0, 4);
    const testing::DisplayOutcome outcome =
        Run({{0x90, 0xF6, {12, 3, 40}}, {0x90, 0xF5, {3}}, {0x90, 0xF7, {kOut, 3}}});
    ASSERT_EQ(outcome.fatal, "");
    EXPECT_EQ(outcome.stack, (Words{code.pushed, code.pushed, code.pushed}));
    EXPECT_EQ(calls, (std::vector<Call>{
                         {"decode", {12, 3, 40}}, {"unregister", {3}}, {"duplicate", {3}}}));
    std::uint32_t id = 0;
    std::memcpy(&id, GetSaveDataArea().data() + kOut, 4);
    EXPECT_EQ(id, code.answer == 0 ? 0x55u : 0u);  // the new id only when duplicated
  }
}

// With the switch on, a queued decode leaves the result to the thread's procedure; a refusal is
// pushed at once. Either way the switch is spent.
TEST_F(MovieSwitchInstructionsTest, TheBackgroundSwitchQueuesOneDecode) {
  SetRunNextInBackground(1);
  testing::DisplayOutcome outcome = Run({{0x90, 0xF6, {12, 3, 40}}});
  EXPECT_EQ(outcome.result, kHandlerReexamine);
  EXPECT_TRUE(outcome.stack.empty());
  EXPECT_EQ(GetRunNextInBackground(), 0u);
  // The first decode has spent the switch, so it is set again to send the second one down the
  // queue path, where 0x80000004 is refused and pushed as 4.
  SetRunNextInBackground(1);
  answer = 0x80000004;
  outcome = Run({{0x90, 0xF6, {12, 3, 41}}});
  EXPECT_EQ(outcome.stack, Words{4});
  EXPECT_EQ(GetRunNextInBackground(), 0u);
  // Both requests went to the queue, the refused one too; a refusal does not fall back to the
  // direct decode.
  EXPECT_EQ(calls, (std::vector<Call>{{"queue", {12, 3, 40}}, {"queue", {12, 3, 41}}}));
}

TEST_F(MovieSwitchInstructionsTest, ScreenMovieRows) {
  // A size below 1 ends the script before the file is looked for or the movie started.
  const testing::DisplayOutcome refused = Run({{0x90, 0xF0, {0, 0, 0, 5, 0}}});
  // The message quotes the fourth and fifth arguments, 5 and 0, which are the window's size.
  EXPECT_EQ(refused.Message(), "無効な動画ウィンドウサイズ [ 5, 0 ] が指定されました");
  EXPECT_TRUE(calls.empty());
  // Read by the before-end query behind row 0xF2. It is the one value on the stack, since the
  // volume and stop rows push nothing.
  answer = 1;
  const testing::DisplayOutcome outcome =
      Run({{0x90, 0xF3, {64}}, {0x90, 0xF3, {129}}, {0x90, 0xF2, {}}, {0x90, 0xF1, {}}});
  ASSERT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.stack, Words{1});
  // The volume above 128 is the service's to ignore.
  EXPECT_EQ(calls, (std::vector<Call>{{"volume", {64}}, {"volume", {129}}, {"stop", {}}}));
  EXPECT_EQ(presentation_.frames, 1);  // stopping shows a whole frame at once
}

// With empty hooks the before-end query gives 0 and each ZEL row gives 3, the number 0x80000003 is
// turned into above. The size mode row still answers 1 for modes 0 and 1 and 0 for mode 2.
TEST_F(MovieSwitchInstructionsTest, WithoutTheMovieServicesNothingPlays) {
  SetMovieServiceHooks({});
  const testing::DisplayOutcome outcome = Run({{0x90, 0xF2, {}},
                                               {0x90, 0xF5, {1}},
                                               {0x90, 0xF6, {1, 1, 1}},
                                               {0x90, 0xF7, {kOut, 1}},
                                               {0x91, 0x09, {0}},
                                               {0x91, 0x09, {1}},
                                               {0x91, 0x09, {2}}});
  ASSERT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.stack, (Words{0, 3, 3, 3, 1, 1, 0}));
}

TEST_F(MovieSwitchInstructionsTest, SwitchesAnswerAsTheirServices) {
  MovieServiceHooks hooks;
  hooks.set_video_size_mode = [this](std::uint32_t mode) {
    calls.push_back({"size mode", {mode}});
    return mode == 1 ? 1u : 0u;
  };
  SetMovieServiceHooks(std::move(hooks));
  // A known curve is set beforehand, so the check at the end can tell a curve that was kept from
  // one that was replaced.
  fonts::SetGlyphAlphaCurve(1);
  const testing::DisplayOutcome outcome = Run({{0x91, 0x09, {1}},
                                               {0x91, 0x0A, {0x12345, 1}},
                                               {0x91, 0x0C, {2}},
                                               {0x91, 0x0B, {1}},
                                               {0x91, 0x00, {0}}});
  ASSERT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.stack, (Words{1, 0, 0}));
  EXPECT_EQ(calls, (std::vector<Call>{{"size mode", {1}}}));
  EXPECT_EQ(fonts::GetGlyphAlphaCurve(), fonts::AlphaCurve::kSine);  // 2 keeps the curve
  EXPECT_EQ(GetPoolForImageJobs(), 1u);
  // The fixture does not reset this switch, so the test itself puts it back for those that follow.
  SetPoolForImageJobs(0);
}

// The scene drawn with the screen's (0, 0) at (10, 20) of the bitmap; only a 24-bit bitmap
// takes it.
TEST_F(MovieSwitchInstructionsTest, RenderSceneToBitmapShiftsTheScene) {
  DCGraphicMngr& graphics = display_.graphics;
  DCDspObjMngr& manager = *display_.manager;
  ASSERT_EQ(graphics.CreateBitmap(1, 4, 4, kPixel24), 1u);
  ImageDescriptor sprite_image;
  ASSERT_EQ(graphics.GetBitmapDescriptor(&sprite_image, 1), 1u);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      // The column number is added to the colour, so a pixel tells which column it came from:
      // column 3 holds 0x102033.
      const std::uint32_t colour = 0x00102030 + x;
      std::memcpy(sprite_image.Row(y) + 4 * x, &colour, 4);
    }
  }
  const std::uint32_t sprite = manager.CreateSprite();
  ASSERT_EQ(manager.SetSpriteBitmap(sprite, 1, 0, 0, 0, 0, 5), 0);
  ASSERT_EQ(manager.SetObjectDisplayState(sprite, 1), 1u);
  ASSERT_EQ(graphics.CreateBitmap(2, 64, 48, kPixel24), 1u);
  // Same size as bitmap 2 and different in format alone, so the code 1 it gets below can come from
  // nothing else.
  ASSERT_EQ(graphics.CreateBitmap(3, 64, 48, kPixel32), 1u);
  ImageDescriptor target;
  ASSERT_EQ(graphics.GetBitmapDescriptor(&target, 2), 1u);
  // Filled with a non-zero pattern, so that zeros found later prove the row cleared the bitmap.
  for (std::uint32_t y = 0; y < 48; ++y) std::memset(target.Row(y), 0x77, 64 * 4);
  const testing::DisplayOutcome outcome = Run({{0x91, 0x05, {2, 10, 20, 65535}},
                                               {0x91, 0x05, {3, 10, 20, 65535}},
                                               {0x91, 0x05, {9, 0, 0, 1}}});
  ASSERT_EQ(outcome.fatal, "");
  // 0 for the 24-bit bitmap, 1 for the 32-bit one and 2 for number 9, which was never created.
  EXPECT_EQ(outcome.stack, (Words{0, 1, 2}));
  const auto pixel = [&target](std::uint32_t x, std::uint32_t y) {
    std::uint32_t value = 0;
    std::memcpy(&value, target.Row(y) + 4 * x, 4);
    // The fourth byte of the pixel is masked off, so the comparisons concern the colour alone.
    return value & 0xFFFFFF;
  };
  EXPECT_EQ(pixel(10, 20), 0x102030u);
  EXPECT_EQ(pixel(13, 23), 0x102033u);
  // The sprite is 4 pixels wide from x = 10, so x = 14 and x = 9 are its nearest neighbours and
  // must be cleared.
  EXPECT_EQ(pixel(14, 20), 0u);
  EXPECT_EQ(pixel(9, 20), 0u);
  EXPECT_EQ(pixel(0, 0), 0u);

  // The lowest integer as an offset puts the scene off the bitmap, which is only cleared.
  const testing::DisplayOutcome far = Run({{0x91, 0x05, {2, 0x80000000u, 0x80000000u, 65535}}});
  ASSERT_EQ(far.fatal, "");
  EXPECT_EQ(far.stack, (Words{0}));
  // This pixel held the sprite's 0x102030 after the first run, so 0 shows a new clear.
  EXPECT_EQ(pixel(10, 20), 0u);
}

}  // namespace
}  // namespace kve
