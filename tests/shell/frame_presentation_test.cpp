/*
 * Checks how a composed screen reaches the window: first the arithmetic of rectangles, point
 * mapping, frame pacing and the size table, then a device driven from creation to presented
 * pixels. The device tests replace time, sleeping, device probing and user questions with a fake
 * whose clock moves when code sleeps, so waits of many seconds finish at once. A stub composer
 * supplies dirty rectangles and a bitmap and counts what it is asked for. Settings such as frame
 * rate, style keys and screen mode are shared between tests, so the fixture resets them before and
 * after each one.
 */
#include "shell/frame_presentation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interpreter/run/script_exit.h"
#include "platform/presentation/presenter.h"
#include "platform/system/time.h"
#include "platform/window/window.h"
#include "shell/display_device.h"
#include "shell/main_window.h"
#include "shell/presentation_services.h"
#include "shell/screen_size_table.h"
#include "shell/startup_state.h"
#include "shell/window_geometry.h"
#include "tests/shell/shell_test_support.h"

namespace kve {
namespace {

// The display size comes before the screen size, both as width then height.
ScreenGeometry FullScreen(std::uint32_t scaling, int dw, int dh, int w, int h) {
  ScreenGeometry g;
  g.full_screen = true;
  g.scaling = scaling;
  g.display_width = dw;
  g.display_height = dh;
  g.screen_width = w;
  g.screen_height = h;
  return g;
}

TEST(ScreenGeometryTest, QuadOfAnSvgaScreenUsesPowerOfTwoTextures) {
  EXPECT_EQ(GetTextureSize(800), 1024);
  EXPECT_EQ(GetTextureSize(600), 1024);
  EXPECT_EQ(GetTextureSize(1024), 1024);
  EXPECT_EQ(GetTextureSize(1), 1);
  FrameVertex q[4];
  // The rectangle is inclusive, so the far edge is 799 + 1, and every edge moves by -0.5 to line
  // texels up with pixels: -0.5 to 799.5. The texture is larger than the screen, so u ends at 800
  // / 1024 = 0.78125 and v at 600 / 1024 = 0.5859375. The corners run top left, top right, bottom
  // left, bottom right.
  BuildFrameQuad({0, 0, 799, 599}, 800, 600, q);
  EXPECT_FLOAT_EQ(q[0].x, -0.5f);
  EXPECT_FLOAT_EQ(q[0].y, -0.5f);
  EXPECT_FLOAT_EQ(q[3].x, 799.5f);
  EXPECT_FLOAT_EQ(q[3].y, 599.5f);
  EXPECT_FLOAT_EQ(q[3].u, 0.78125f);
  EXPECT_FLOAT_EQ(q[3].v, 0.5859375f);
  EXPECT_FLOAT_EQ(q[1].v, 0.0f);
  EXPECT_FLOAT_EQ(q[2].u, 0.0f);
}

TEST(ScreenGeometryTest, UsableDisplayHalvesSpannedDesktops) {
  struct Case {
    int w, h, uw, uh;
  } cases[] = {{3840, 1080, 1920, 1080}, {1920, 2160, 1920, 1080}, {1080, 1920, 1080, 1920},
               {1920, 1080, 1920, 1080}, {2560, 1024, 1280, 1024}, {1000, 1000, 1000, 500}};
  for (const Case& c : cases) {
    int uw = 0, uh = 0;
    ComputeUsableDisplaySize(c.w, c.h, uw, uh);
    EXPECT_EQ(uw, c.uw) << c.w << "x" << c.h;
    EXPECT_EQ(uh, c.uh) << c.w << "x" << c.h;
  }
}

TEST(ScreenGeometryTest, DisplayRectangleForEachScaling) {
  struct Case {
    std::uint32_t scaling;
    int dw, dh, w, h;
    // Scaling 0 keeps the proportions: 1080 / 600 = 1.8 gives a width of 1440 and a margin of
    // (1920 - 1440) / 2 = 240. Scaling 1 stretches over the whole display. Scaling 2 centres the
    // unscaled screen: (1920 - 800) / 2 = 560, with the last column at 560 + 799 = 1359.
    InclusiveRect want;
  } cases[] = {
      {0, 1920, 1080, 800, 600, {240, 0, 1679, 1079}},
      {1, 1920, 1080, 800, 600, {0, 0, 1919, 1079}},
      {2, 1920, 1080, 800, 600, {560, 240, 1359, 839}},
      {2, 1920, 1080, 2560, 1440, {0, 0, 1919, 1079}},  // too large: fitted
  };
  for (const Case& c : cases) {
    InclusiveRect r = ComputeDisplayRect(FullScreen(c.scaling, c.dw, c.dh, c.w, c.h));
    EXPECT_EQ(r.left, c.want.left) << c.scaling;
    EXPECT_EQ(r.top, c.want.top) << c.scaling;
    EXPECT_EQ(r.right, c.want.right) << c.scaling;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.scaling;
  }
  // Outside full screen the picture fills the client area, whose last pixel is its size minus one.
  ScreenGeometry window;
  window.client_width = 1024;
  window.client_height = 768;
  InclusiveRect r = ComputeDisplayRect(window);
  EXPECT_EQ(r.right, 1023);
  EXPECT_EQ(r.bottom, 767);
}

TEST(ScreenGeometryTest, PointsMapBothWaysAndScalesFollowTheMode) {
  ScreenGeometry fit = FullScreen(0, 1920, 1080, 800, 600);
  int x = 100, y = 50;
  // The last argument picks the direction: 0 goes from screen to display, 1 goes back. With the
  // 1.8 fit, 100 becomes 240 + 180 and 50 becomes 90, and the second call must return the starting
  // point exactly.
  MapPointWith(fit, x, y, 0);
  EXPECT_EQ(x, 240 + 180);
  EXPECT_EQ(y, 90);
  MapPointWith(fit, x, y, 1);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);

  ScreenGeometry unscaled = FullScreen(2, 1920, 1080, 800, 600);
  x = 0, y = 0;
  MapPointWith(unscaled, x, y, 0);
  EXPECT_EQ(x, 560);
  EXPECT_EQ(y, 240);

  ScreenGeometry window;
  window.client_width = 1600;
  window.client_height = 1200;
  window.screen_width = 800;
  window.screen_height = 600;
  x = 10, y = 20;
  MapPointWith(window, x, y, 0);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 40);

  std::int32_t sx = 0, sy = 0;
  // Scales are 16.16 fixed point with the fraction cut off: 1.8 * 65536 = 117964.8 gives 117964. A
  // shrunk client yields the inverse ratio, so 0x20000 by itself does not tell doubling from
  // halving.
  ComputeScreenScaleWith(fit, sx, sy);
  EXPECT_EQ(sx, static_cast<std::int32_t>(1.8 * 65536));
  EXPECT_EQ(sy, sx);
  ComputeScreenScaleWith(unscaled, sx, sy);
  EXPECT_EQ(sx, 0x10000);
  ComputeScreenScaleWith(window, sx, sy);
  EXPECT_EQ(sx, 0x20000);
  window.client_width = 400;  // smaller than the screen: the inverse ratio
  ComputeScreenScaleWith(window, sx, sy);
  EXPECT_EQ(sx, 0x20000);
}

TEST(FramePacingTest, MissedFramesAreSkippedNotMadeUp) {
  // The due time moves in whole intervals to the first one strictly after now: from 100 at 150 it
  // takes four steps to 164, and at exactly 100 it still takes one. An interval of 0 leaves it
  // unchanged. In the last case 0x20 ms have passed across the wrap, which is two full intervals,
  // so three steps lead to 0x20.
  EXPECT_EQ(AdvanceDueTime(100, 150, 16), 164u);
  EXPECT_EQ(AdvanceDueTime(100, 100, 16), 116u);
  EXPECT_EQ(AdvanceDueTime(100, 115, 16), 116u);
  EXPECT_EQ(AdvanceDueTime(100, 150, 0), 100u);
  EXPECT_EQ(AdvanceDueTime(0xFFFFFFF0u, 0x10, 16), 0x20u);  // across the wrap
}

TEST(FramePacingTest, FrameRatesGiveIntervals) {
  ResetFramePresentation();
  EXPECT_EQ(GetFrameInterval(), 4u);
  struct Case {
    // The interval is 1000 / fps rounded down, so 7 gives 142, and a rate of 0 gives an interval
    // of 0. The rows depend on their order: the refused 1001 must leave the 142 set by the row
    // before it.
    std::uint32_t fps, result, interval;
  } cases[] = {{0, 1, 0}, {1000, 1, 1}, {7, 1, 142}, {1001, 0, 142}};
  for (const Case& c : cases) {
    EXPECT_EQ(SetFrameRate(c.fps), c.result) << c.fps;
    EXPECT_EQ(GetFrameInterval(), c.interval) << c.fps;
  }
}

TEST(ScreenSizeTableTest, EntriesAndRefusals) {
  ResetScreenSizeTable();
  int w = 0, h = 0;
  GetScreenSizeTableEntry(2, w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  GetScreenSizeTableEntry(15, w, h);
  EXPECT_EQ(w, 960);
  // Index 15 is the last one. An index past the end returns 1 and a zero width or height returns
  // 2; entry 3 is read afterwards to show that the refusals left it alone.
  EXPECT_EQ(SetScreenSizeTableEntry(16, 10, 10), 1u);
  EXPECT_EQ(SetScreenSizeTableEntry(3, 0, 10), 2u);
  EXPECT_EQ(SetScreenSizeTableEntry(3, 10, 0), 2u);
  GetScreenSizeTableEntry(3, w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(SetScreenSizeTableEntry(3, 640, 360), 0u);
  GetScreenSizeTableEntry(3, w, h);
  EXPECT_EQ(h, 360);
  // The table outlives the test, so the 640 x 360 entry has to go before other tests use it.
  ResetScreenSizeTable();
}

TEST(DisplayStyleKeysTest, ListOfAtMostFifteenKeys) {
  ResetFramePresentation();
  // The list ends at the zero byte, which does not count towards the fifteen keys.
  const std::uint8_t keys[] = {0x7A, 0x0D, 0};
  EXPECT_EQ(SetDisplayStyleChangeKeys(1, keys), 1u);
  EXPECT_TRUE(IsDisplayStyleChangeKey(0x7A));
  EXPECT_FALSE(IsDisplayStyleChangeKey(0x41));
  // Sixteen keys are one too many. The list is refused as a whole and not cut to fifteen, which is
  // why 0x41 does not count as a key afterwards.
  std::vector<std::uint8_t> many(16, 0x41);
  many.push_back(0);
  EXPECT_EQ(SetDisplayStyleChangeKeys(1, many.data()), 0u);
  EXPECT_TRUE(IsDisplayStyleChangeKey(0x7A));  // the old list stays
  EXPECT_FALSE(IsDisplayStyleChangeKey(0x41));
  // A first argument of 0 switches the keys off even though a filled list is passed along.
  SetDisplayStyleChangeKeys(0, keys);
  EXPECT_FALSE(IsDisplayStyleChangeKey(0x7A));
  EXPECT_EQ(GetWindowStyle(), 0x90CA0000u);
  // The resizable style adds the bit 0x00040000 and leaves the others as they are.
  SetResizableWindowStyle(1);
  EXPECT_EQ(GetWindowStyle(), 0x90CE0000u);
  ResetFramePresentation();
}

TEST(FilterModeTest, ShaderModesAreRefusedWithoutShaders) {
  EXPECT_EQ(CreateFramePixelShader(), 15);
  EXPECT_LT(GetPixelShaderVersion(), 0xFFFF0300u);
  // A mode that works is set first, so that the read after the two refusals can show that it was
  // kept.
  ASSERT_EQ(SetFilterMode(2), 1u);
  EXPECT_EQ(SetFilterMode(1), 0u);
  EXPECT_EQ(SetFilterMode(4), 0u);
  EXPECT_EQ(GetFilterMode(), 2u);
  EXPECT_EQ(SetFilterMode(5), 0u);
  EXPECT_EQ(SetFilterMode(3), 1u);
  EXPECT_EQ(SetFilterMode(0), 1u);
  EXPECT_EQ(SetFullScreenScaling(3), 0u);
  EXPECT_EQ(SetBorderlessFullScreen(2), 0u);
  std::uint32_t line = 0;
  EXPECT_EQ(GetScanLine(line), -1);
}

// Counts what the device's surroundings were asked, on a clock that sleeps move.
struct FakeSurroundings {
  // Starts at 1000, so absolute times in the tests are 1000 plus the time slept or advanced.
  platform::ManualTickSource clock{1000};
  // The number of probes that fail before the device becomes available.
  int probes_unavailable = 0;
  int probes = 0;
  std::vector<std::uint32_t> sleeps;
  std::vector<std::uint32_t> asked_at;
  std::vector<bool> answers;

  // The callbacks capture this object by address, so they must be uninstalled before it is
  // destroyed; the fixture's TearDown does that.
  DisplayDeviceHooks Hooks() {
    DisplayDeviceHooks h;
    h.milliseconds = [this] { return clock.Milliseconds(); };
    // Moving the clock by the slept time is what lets loops with a deadline come to an end.
    h.sleep = [this](std::uint32_t ms) {
      sleeps.push_back(ms);
      clock.Advance(ms);
    };
    h.probe_device = [this] { return ++probes <= probes_unavailable ? 1 : 0; };
    h.error_box = [](const char*) {};
    h.ask_retry = [this](const char*) {
      asked_at.push_back(clock.Milliseconds());
      // With no answers left the reply is no, so a test that lists too few cannot keep a retry
      // loop running.
      bool yes = !answers.empty() && answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      return yes;
    };
    return h;
  }
};

class DisplayDeviceTest : public testing::ShellTest {
 protected:
  // The hooks and services are in place before the main window exists, so nothing that creates a
  // window or device runs against the real surroundings. If the window cannot be created the test
  // body is skipped, but TearDown still runs.
  void SetUp() override {
    ShellTest::SetUp();
    ResetFramePresentation();
    SetDisplayDeviceHooks(fake_.Hooks());
    SetPresentationServices(&presentation_);
    ASSERT_NE(CreateMainWindow(), 0);
  }
  // Tests may leave the presenter lost, so it is made usable before the device is released. The
  // services and hooks point into this fixture and are detached after that release and before its
  // members are destroyed.
  void TearDown() override {
    platform::SetPresenterStateForTesting(platform::PresenterState::kUsable);
    ReleaseDirect3D();
    SetPresentationServices(nullptr);
    ResetDisplayDeviceHooks();
    ResetFramePresentation();
    ShellTest::TearDown();
  }

  struct Composer : PresentationServices {
    // Reports whatever a test put into rects. An empty list still succeeds, which makes it the
    // case of a compose that changed nothing.
    bool UpdateScreen(std::uint32_t& count, std::vector<InclusiveRect>& out) override {
      ++updates;
      count = static_cast<std::uint32_t>(rects.size());
      out = rects;
      return true;
    }
    bool RedrawScreen() override { return ++redraws, true; }
    void AttachScreenTexture(std::uint8_t* p, int pitch, int w, int h) override {
      pixels = p, this->pitch = pitch, width = w, height = h;
    }
    bool GetBitmapPixels(std::int32_t number, BitmapPixels& out) override {
      // Number 5 is the one bitmap that exists: 4 x 2 pixels of 4 bytes, hence 16 bytes a row,
      // with every byte 0xC0. Other numbers act as missing bitmaps.
      if (number != 5) return false;
      out = {bitmap.data(), 4, 2, 16, 4};
      return true;
    }
    void FreeAllBitmaps() override { calls.push_back("FreeAllBitmaps"); }
    void ResetDisplayObjects() override { calls.push_back("ResetDisplayObjects"); }
    std::vector<InclusiveRect> rects;
    std::vector<std::uint8_t> bitmap = std::vector<std::uint8_t>(4 * 2 * 4, 0xC0);
    std::vector<std::string> calls;
    int updates = 0;
    int redraws = 0;
    std::uint8_t* pixels = nullptr;
    int pitch = 0, width = 0, height = 0;
  };

  FakeSurroundings fake_;
  Composer presentation_;
};

TEST_F(DisplayDeviceTest, StartsInWindowModeWithAnSvgaStagingSurface) {
  ASSERT_EQ(InitDirect3D(), 1);
  EXPECT_TRUE(IsDeviceCreated());
  EXPECT_EQ(GetScreenMode(), 0u);
  EXPECT_EQ(presentation_.width, 800);
  EXPECT_EQ(presentation_.height, 600);
  ASSERT_NE(presentation_.pixels, nullptr);
  EXPECT_EQ(CheckDeviceState(), 0u);
  InclusiveRect r = GetDisplayRect();
  EXPECT_EQ(r.right, 799);
  EXPECT_EQ(r.bottom, 599);
}

TEST_F(DisplayDeviceTest, UnavailableDeviceIsRetriedForTenSecondsThenTheUserIsAsked) {
  // More failures than the waits can use up, so the device stays unavailable throughout.
  fake_.probes_unavailable = 1000;
  fake_.answers = {true, false};
  EXPECT_EQ(InitDirect3D(), 0);
  // 200 ms pauses until the 10 s deadline, the question, 2 s more, the question again.
  ASSERT_EQ(fake_.asked_at.size(), 2u);
  // The clock starts at 1000: 50 sleeps of 200 ms lead to 11000, and 10 more after the first yes
  // lead to 13000. The second answer is no and ends the attempt.
  EXPECT_EQ(fake_.asked_at[0], 11000u);
  EXPECT_EQ(fake_.asked_at[1], 13000u);
  EXPECT_EQ(fake_.sleeps.size(), 60u);
  for (std::uint32_t ms : fake_.sleeps) EXPECT_EQ(ms, 200u);
}

TEST_F(DisplayDeviceTest, DeviceThatComesUpDuringTheWaitNeedsNoQuestion) {
  fake_.probes_unavailable = 3;
  EXPECT_EQ(InitDirect3D(), 1);
  EXPECT_TRUE(fake_.asked_at.empty());
  // One sleep follows each of the three failed probes, and the fourth probe succeeds.
  EXPECT_EQ(fake_.sleeps.size(), 3u);
}

TEST_F(DisplayDeviceTest, ResetCodesAndDeviceStates) {
  ASSERT_EQ(InitDirect3D(), 1);
  platform::SetPresenterStateForTesting(platform::PresenterState::kLost);
  EXPECT_EQ(CheckDeviceState(), kDeviceLost);
  EXPECT_EQ(ResetDevice(0, 0), kDeviceLost);
  platform::SetPresenterStateForTesting(platform::PresenterState::kNoPresenter);
  EXPECT_EQ(CheckDeviceState(), kDeviceFailure);
  platform::SetPresenterStateForTesting(platform::PresenterState::kUsable);
  EXPECT_EQ(ResetDevice(0, 0), 0u);
  EXPECT_EQ(CheckDeviceState(), 0u);
  // The presenter is usable at this point, so the failure comes from the released device alone.
  ReleaseDirect3D();
  EXPECT_EQ(CheckDeviceState(), kDeviceFailure);
}

TEST_F(DisplayDeviceTest, LostDeviceSleepsFourSecondsThenSchedulesARecreation) {
  ASSERT_EQ(InitDirect3D(), 1);
  platform::SetPresenterStateForTesting(platform::PresenterState::kLost);
  // PresentFrame returns 1 for each call that slept 200 ms and -1 once the 4000 ms are used up.
  // The loop ends because the fake sleep moves the clock.
  int waits = 0;
  std::int32_t result;
  while ((result = PresentFrame()) == 1) ++waits;
  EXPECT_EQ(result, -1);
  EXPECT_EQ(waits, 20);  // 4000 ms in 200 ms sleeps
  // Still lost: a new wait begins.
  EXPECT_EQ(PresentFrame(), 1);
}

TEST_F(DisplayDeviceTest, PendingRedrawIsShownWhenDueAndPacedAfterwards) {
  ASSERT_EQ(InitDirect3D(), 1);
  SetFrameRate(62);              // 16 ms
  // The redraw goes through RedrawScreen and not UpdateScreen, and it counts as the first
  // presented frame. The later update makes the frame count 2.
  EXPECT_GE(PresentFrame(), 0);  // the full redraw from the mode switch
  EXPECT_EQ(presentation_.redraws, 1);
  EXPECT_EQ(PresentFrame(), -1);  // nothing requested
  RequestRedraw();
  presentation_.rects = {{0, 0, 9, 9}};
  EXPECT_EQ(PresentFrame(), -1);  // not due yet
  fake_.clock.Advance(16);
  EXPECT_EQ(PresentFrame(), 0);
  EXPECT_EQ(presentation_.updates, 1);
  EXPECT_EQ(GetFrameCount(), 2u);
  // A compose that reports nothing presents nothing unless forced.
  presentation_.rects.clear();
  RequestRedraw();
  fake_.clock.Advance(16);
  // Taken before the compose with no rectangles, so an unchanged value afterwards shows that
  // nothing reached the window.
  std::uint32_t presented = GetLastPresentTime();
  fake_.clock.Advance(1);
  PresentFrame();
  EXPECT_EQ(GetLastPresentTime(), presented);
  // Forcing takes effect without another RequestRedraw and without the clock moving on.
  SetForcedPresent(1);
  EXPECT_EQ(PresentFrame(), 0);
  EXPECT_EQ(GetLastPresentTime(), fake_.clock.Milliseconds());
}

TEST_F(DisplayDeviceTest, StagingPatternIsPresentedWithTheShakeOffsetAndReadBack) {
  ASSERT_EQ(InitDirect3D(), 1);
  platform::SetFrameCapture(true);
  platform::StagingSurface s = platform::GetStagingSurface();
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      // Each pixel stores the low bytes of its own x and y, so a misplaced copy shows up as a
      // wrong value. The constant 0x40 keeps even pixel (0, 0) different from the black of
      // uncovered areas.
      std::uint32_t v = static_cast<std::uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | 0x40);
      std::memcpy(s.pixels + y * s.pitch + x * 4, &v, 4);
    }
  SetFilterMode(2);
  RenderFrame(0, nullptr, 5, -3);
  std::vector<std::uint8_t> frame;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::ReadPresentedFrame(frame, w, h));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 600);
  auto at = [&](int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, frame.data() + (y * w + x) * 4, 4);
    // The top byte is masked off, so the comparison covers the three colour bytes only.
    return v & 0xFFFFFFu;
  };
  // The picture moves 5 right and 3 up, so the pixel at (16, 7) must show the source at (11, 10).
  // The ranges leave out the 5 columns and 3 rows that the shift uncovers, and the steps of 7 and
  // 11 take a sample of the rest.
  for (int y = 0; y < 597; y += 7)
    for (int x = 5; x < 800; x += 11)
      ASSERT_EQ(at(x, y),
                static_cast<std::uint32_t>(((x - 5) & 0xFF) << 16 | ((y + 3) & 0xFF) << 8 | 0x40))
          << x << "," << y;
  EXPECT_EQ(at(2, 10), 0u);  // uncovered by the shift
  EXPECT_EQ(at(10, 599), 0u);
  testing::TempFolder folder;
  EXPECT_TRUE(SaveScreenshot(folder.EnginePath() + "screen.png"));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "screen.png"));
}

TEST_F(DisplayDeviceTest, FailedFullScreenFallsBackAndTheEventSaysWindow) {
  ASSERT_EQ(InitDirect3D(), 1);
  const std::uint8_t keys[] = {0x7A, 0};
  // Toggles are ignored while the style keys are off, so without this list the test would pass
  // without attempting a switch.
  SetDisplayStyleChangeKeys(1, keys);
  // A lost device refuses the switch to full screen.
  platform::SetPresenterStateForTesting(platform::PresenterState::kLost);
  RequestDisplayStyleToggle();
  UpdateScreenModeState();
  // The device comes back only after the attempt, so the window mode seen next is the result of
  // the refused switch.
  platform::SetPresenterStateForTesting(platform::PresenterState::kUsable);
  EXPECT_EQ(GetScreenMode(), 0u);
  ASSERT_EQ(services_.events.size(), 1u);
  // The event carries the mode actually reached, 0, and not the full screen that was asked for.
  EXPECT_EQ(services_.events[0], (testing::PostedEvent{kScriptEventScreenMode, 0, 0}));
}

TEST_F(DisplayDeviceTest, ToggleDoesNothingWhileTheStyleKeysAreOff) {
  ASSERT_EQ(InitDirect3D(), 1);
  // No key list was set, and the reset in SetUp left the keys off, so the request is dropped and
  // posts no event.
  RequestDisplayStyleToggle();
  UpdateScreenModeState();
  EXPECT_TRUE(services_.events.empty());
  EXPECT_EQ(GetScreenMode(), 0u);
}

TEST_F(DisplayDeviceTest, ClientSizeFollowsTheTableUntilAScriptSetsOne) {
  ASSERT_EQ(InitDirect3D(), 1);
  int w = 0, h = 0;
  platform::GetClientSize(GetMainWindow(), w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  SetWindowClientSizeAndApply(640, 400, nullptr);
  platform::GetClientSize(GetMainWindow(), w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 400);
  // The screen stays 800 x 600 and is scaled into the smaller client.
  EXPECT_EQ(presentation_.width, 800);
  InclusiveRect r = GetDisplayRect();
  EXPECT_EQ(r.right, 639);
  // The screen is scaled separately on each axis: 400 * 640 / 800 = 320 and 300 * 400 / 600 = 200.
  int x = 400, y = 300;
  MapPoint(x, y, 0);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 200);
  SetScreenMode(1, 1, 0, nullptr, 0);  // 640 x 480 from the table: the set size stays
  platform::GetClientSize(GetMainWindow(), w, h);
  EXPECT_EQ(h, 400);
  // A zero width drops the script's size even though the height is not zero. The size then comes
  // from the table entry chosen above, 640 x 480.
  SetWindowClientSizeAndApply(0, 5, nullptr);
  GetWindowClientSize(w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  int tw = 0, th = 0;
  GetMainWindowTrackSize(tw, th);
  EXPECT_GE(tw, 640);
  EXPECT_GE(th, 480);
}

TEST_F(DisplayDeviceTest, FullScreenCoversTheDisplayAndEventOneReportsIt) {
  ASSERT_EQ(InitDirect3D(), 1);
  const std::uint8_t keys[] = {0x7A, 0};
  SetDisplayStyleChangeKeys(1, keys);
  RequestDisplayStyleToggle();
  UpdateScreenModeState();
  ASSERT_EQ(GetScreenMode(), 1u);
  ASSERT_EQ(services_.events.size(), 1u);
  EXPECT_EQ(services_.events[0], (testing::PostedEvent{kScriptEventScreenMode, 1, 0}));
  int dw = 0, dh = 0;
  GetDisplaySize(1, dw, dh);
  InclusiveRect r = GetDisplayRect();
  // Equal margins make left and right add up to the display width minus one: on a display 1920
  // wide, 240 + 1679 = 1919. This holds for whatever display the test runs on.
  EXPECT_EQ(r.left + r.right, dw - 1);  // centred
  EXPECT_EQ(r.top + r.bottom, dh - 1);
  EXPECT_EQ(presentation_.width, 800);
  RequestDisplayStyleToggle();
  UpdateScreenModeState();
  EXPECT_EQ(GetScreenMode(), 0u);
  EXPECT_EQ(services_.events.back(), (testing::PostedEvent{kScriptEventScreenMode, 0, 0}));
}

TEST_F(DisplayDeviceTest, BitmapDrawnStraightOntoTheWindow) {
  ASSERT_EQ(InitDirect3D(), 1);
  platform::SetFrameCapture(true);
  // A bitmap number that does not exist returns 2, and nothing needs to be drawn for it.
  EXPECT_EQ(DrawBitmapToWindow(10, 20, 6), 2u);
  ASSERT_EQ(DrawBitmapToWindow(10, 20, 5), 0u);
  std::vector<std::uint8_t> frame;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::ReadPresentedFrame(frame, w, h));
  auto at = [&](int x, int y) { return frame[(y * w + x) * 4]; };
  // The bitmap covers columns 10 to 13 and rows 20 to 21. The next column and the next row must
  // still be black, so these four reads catch a size that is off by one.
  EXPECT_EQ(at(10, 20), 0xC0);
  EXPECT_EQ(at(13, 21), 0xC0);
  EXPECT_EQ(at(14, 21), 0);
  EXPECT_EQ(at(10, 22), 0);
  ResetScreenObjects();
  // Display objects are reset before the bitmaps are freed, and the recorded call order pins that
  // down.
  EXPECT_EQ(presentation_.calls,
            (std::vector<std::string>{"ResetDisplayObjects", "FreeAllBitmaps"}));
  ReleaseDirect3D();
  DestroyMainWindow();
  // With neither device nor window the result is 1, although bitmap 5 exists.
  EXPECT_EQ(DrawBitmapToWindow(0, 0, 5), 1u);
}

TEST_F(DisplayDeviceTest, WindowModeDeviceFailureAsksAndDecliningQuits) {
  ASSERT_EQ(InitDirect3D(), 1);
  ReleaseDirect3D();
  DestroyMainWindow();
  // Leaves just the pauses made by SetScreenMode in the count.
  fake_.sleeps.clear();
  fake_.answers = {true, false};
  // Without a main window every attempt fails. The first answer buys a second round of ten
  // attempts, and the refusal leaves the switch as an exception.
  EXPECT_THROW(SetScreenMode(2, 1, 0, nullptr, 1), UserQuitRequest);
  EXPECT_EQ(fake_.asked_at.size(), 2u);
  EXPECT_EQ(fake_.sleeps.size(), 18u);  // nine pauses between ten attempts, twice
  // The switch is over: a later one is not refused as re-entry.
  ASSERT_NE(CreateMainWindow(), 0);
  EXPECT_EQ(SetScreenMode(2, 1, 0, nullptr, 1), 1u);
  EXPECT_TRUE(IsDeviceCreated());
}

TEST_F(DisplayDeviceTest, ScheduledRecreationRunsWhenDueAndRedrawsAfterwards) {
  ASSERT_EQ(InitDirect3D(), 1);
  PresentFrame();
  // Taken after the redraw that the mode switch asked for, so the later counts cover just what the
  // re-creation adds.
  int redraws = presentation_.redraws;
  ScheduleScreenModeReapply(true);  // due 1 + 6000 / 60 ms later
  // One millisecond short of the 101 ms delay: the update must do nothing yet, and PresentFrame
  // finds no request.
  fake_.clock.Advance(100);
  UpdateScreenModeState();
  EXPECT_EQ(PresentFrame(), -1);
  fake_.clock.Advance(1);
  UpdateScreenModeState();  // re-created: the mode switch asks for a full redraw
  PresentFrame();
  EXPECT_EQ(presentation_.redraws, redraws + 1);
  fake_.clock.Advance(17);
  UpdateScreenModeState();  // and once more after the settling delay
  fake_.clock.Advance(16);
  PresentFrame();
  EXPECT_EQ(presentation_.redraws, redraws + 2);
}

}  // namespace
}  // namespace kve

namespace kve {
namespace {

// The main window moves at a script's request in window mode only.
TEST_F(DisplayDeviceTest, TheMainWindowMovesOnlyInWindowMode) {
  ASSERT_EQ(InitDirect3D(), 1);
  const std::uint8_t keys[] = {0x7A, 0};
  SetDisplayStyleChangeKeys(1, keys);
  RequestDisplayStyleToggle();
  UpdateScreenModeState();
  ASSERT_EQ(GetScreenMode(), 1u);
  int x = 0, y = 0;
  platform::GetTopWindowPosition(GetMainWindow(), x, y);
  // A refused move returns 0, and the position read before it must be unchanged. It is compared
  // with the earlier reading because where a full screen window sits depends on the display.
  EXPECT_EQ(MoveMainWindow(30, 40), 0u);
  int after_x = 0, after_y = 0;
  platform::GetTopWindowPosition(GetMainWindow(), after_x, after_y);
  EXPECT_EQ(after_x, x);
  EXPECT_EQ(after_y, y);
  RequestDisplayStyleToggle();
  UpdateScreenModeState();
  ASSERT_EQ(GetScreenMode(), 0u);
  // Back in window mode the same call returns 1 and puts the top window at exactly the given
  // coordinates.
  EXPECT_EQ(MoveMainWindow(30, 40), 1u);
  platform::GetTopWindowPosition(GetMainWindow(), x, y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
}

}  // namespace
}  // namespace kve
