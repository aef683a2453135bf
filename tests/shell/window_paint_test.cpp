// What a repaint of the main window shows, and the procedures of the engine's other windows.
#include <gtest/gtest.h>

#include "shell/main_window.h"
#include "shell/startup_state.h"
#include "tests/shell/shell_test_support.h"

namespace kve {
namespace {

// Tests how the window procedure answers messages, using a services double whose flags a test sets
// and whose painting calls are recorded by name. The fixture installs the double and creates the
// main window. Each test then posts messages, delivers them with PumpMessages and compares what
// was recorded. The running state is not held in the double but set through SetEngineRunning.
struct PaintServices : testing::RecordingServices {
  bool IsPresentationOn() override { return presentation; }
  bool IsExclusiveScreenWithoutDialog() override { return exclusive_without_dialog; }
  void FillClientBlack() override { calls.push_back("Black"); }
  bool IsScreenMoviePlaying() override { return screen_movie; }
  bool IsMoviePlayerPlaying() override { return player; }
  void RepaintMoviePlayerVideo() override { calls.push_back("Video"); }
  void RenderFrame() override { calls.push_back("Render"); }

  bool presentation = true;
  bool exclusive_without_dialog = false;
  bool screen_movie = false;
  bool player = false;
};

class WindowPaintTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Installed before the window is created, so calls made during creation already reach the
    // double.
    SetShellServices(&paint_);
    ASSERT_EQ(CreateMainWindow(), 1);
    // Drains what creation queued; otherwise the exact message counts expected from later
    // PumpMessages calls would be off.
    PumpMessages();
  }
  PaintServices paint_;
};

TEST_F(WindowPaintTest, RepaintShowsWhatOwnsTheWindow) {
  struct Case {
    bool presentation;
    bool running;
    bool screen_movie;
    bool player;
    bool exclusive_without_dialog;
    const char* shown;  // "" for nothing
  };
  // With both the screen movie and the player on, the answer is "Video": the player takes
  // precedence over the silent screen movie.
  const Case cases[] = {
      {false, true, false, false, false, ""},  // screen update or main-loop presentation off
      {false, false, false, false, false, ""},
      {true, false, false, false, false, "Black"},  // start-up has not finished
      {true, true, true, false, false, ""},         // the screen movie repaints itself
      {true, true, true, true, false, "Video"},
      {true, true, false, true, false, "Video"},
      {true, true, false, false, true, ""},  // exclusive full screen, no dialog
      {true, true, false, false, false, "Render"},
  };
  for (const Case& c : cases) {
    // The double lives through the whole loop, so calls from the previous row would otherwise be
    // compared again.
    paint_.calls.clear();
    paint_.presentation = c.presentation;
    paint_.screen_movie = c.screen_movie;
    paint_.player = c.player;
    paint_.exclusive_without_dialog = c.exclusive_without_dialog;
    SetEngineRunning(c.running ? 1 : 0);
    platform::PostWindowMessage(GetMainWindow(), platform::kMsgPaint, 0, 0);
    // The paint message counts as handled even in rows that show nothing.
    EXPECT_EQ(PumpMessages(), 1);
    std::vector<std::string> expected;
    // An empty string leaves the expected list empty, so such a row fails on any recorded call,
    // not just a wrong one.
    if (*c.shown != '\0') expected.push_back(c.shown);
    EXPECT_EQ(paint_.calls, expected)
        << "presentation " << c.presentation << " running " << c.running << " screen movie "
        << c.screen_movie << " player " << c.player << " exclusive " << c.exclusive_without_dialog;
  }
  SetEngineRunning(0);
}

TEST_F(WindowPaintTest, OtherWindowsGetTheirMessagesThroughTheirOwnProcedure) {
  constexpr platform::WindowId kChild = 0x7777;
  std::vector<std::uint32_t> seen;
  SetWindowProcedure(kChild, [&](const platform::WindowMessage& message) -> std::int64_t {
    // Recorded before the close branch, so the close message itself is in the list.
    seen.push_back(message.message);
    // A procedure may take itself away while it runs.
    if (message.message == platform::kMsgClose) SetWindowProcedure(kChild, nullptr);
    return 0;
  });
  platform::PostWindowMessage(kChild, platform::kMsgKeyDown, 0x41, 1);
  platform::PostWindowMessage(kChild, platform::kMsgClose, 0, 0);
  // All three are queued before the pump runs. By the time this one is delivered the procedure is
  // gone, so it is counted among the 3 but not seen.
  platform::PostWindowMessage(kChild, platform::kMsgKeyDown, 0x42, 1);
  EXPECT_EQ(PumpMessages(), 3);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{platform::kMsgKeyDown, platform::kMsgClose}));
  // None of it reached the main window.
  EXPECT_TRUE(paint_.events.empty());
}

}  // namespace
}  // namespace kve
