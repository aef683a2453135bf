// System key and mouse events reach the virtual buttons and the pointer through the real window,
// message queue and window procedure (offscreen video driver).
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "platform/window/key_state.h"
#include "platform/window/window.h"
#include "shell/cursor_control.h"
#include "shell/input_services.h"
#include "shell/main_window.h"
#include "shell/system_info.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

// Builds SDL events by hand, addresses them to the engine's window and checks the virtual buttons,
// pointer position and script events that result. Push queues an event and pumps at once, so a
// test can check its effect on the next line. Script events land in RecordingInput, while
// DoubleSize halves display coordinates on the way in. Buttons, pointer, key state and message
// queue are global, so the fixture clears them both before and after a test. The monitor list and
// simulated clicks are tested by direct calls, without SDL events.
struct Event {
  std::uint32_t code;
  std::uint64_t a;
  bool operator==(const Event&) const = default;
};

// Keeps the code and first argument of each script event in the order posted; the third parameter
// is ignored, so comparisons cannot notice it.
class RecordingInput final : public InputServices {
 public:
  void PostScriptEvent(std::uint32_t code, std::uint64_t a, std::uint64_t) override {
    events.push_back({code, a});
  }
  std::vector<Event> events;
};

// The window shows the 800 x 600 engine screen at twice its size.
class DoubleSize final : public DisplayGeometry {
 public:
  void DisplayToEngine(std::int32_t& x, std::int32_t& y) override {
    x /= 2;
    y /= 2;
  }
  void EngineToDisplay(std::int32_t& x, std::int32_t& y) override {
    x *= 2;
    y *= 2;
  }
};

class InputEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(runtime_.path().c_str(), 0700);
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    ResetMainWindowState();
    platform::ClearMessageQueue();
    ResetInputState();
    ResetPointerState();
    platform::ReleaseAllVirtualKeys();
    // Both hooks are in place before the window exists, so messages handled during its creation
    // already find them.
    SetShellServices(&services_);
    SetDisplayGeometry(&geometry_);
    ASSERT_EQ(CreateMainWindow(), 1);
    InitInput();
    window_ = GetMainWindow();
    // Activation is posted by hand instead of being left to the offscreen driver. If the assertion
    // below fails, googletest skips the test body but still runs TearDown.
    platform::PostWindowMessage(window_, platform::kMsgActivate, 1, 0);
    PumpMessages();
    ASSERT_EQ(IsMainWindowActive(), 1u);
  }
  void TearDown() override {
    ResetMainWindowState();
    platform::QuitVideo();
    platform::ClearMessageQueue();
    platform::ReleaseAllVirtualKeys();
    // The hooks point at members of this fixture and must be cleared before it is destroyed.
    SetShellServices(nullptr);
    SetDisplayGeometry(nullptr);
    ResetInputState();
    ResetPointerState();
  }

  void Push(SDL_Event e) {
    SDL_PushEvent(&e);
    PumpMessages();
  }
  void Key(Uint32 type, SDL_Keycode key, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event e;
    // SDL_Event is a union, so it is zeroed as a whole; fields not set below, such as the
    // modifiers, then hold 0 rather than stack contents.
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.key.windowID = window_;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scancode;
    Push(e);
  }
  // Coordinates are display pixels, twice the engine's. A clicks value of 2 marks the press as the
  // second half of a double click.
  void Button(Uint32 type, Uint8 button, int x, int y, Uint8 clicks = 1) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.button.windowID = window_;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }

  testing::TempFolder runtime_;
  testing::ScopedEnvironment environment_;
  RecordingInput services_;
  DoubleSize geometry_;
  platform::WindowId window_ = 0;
};

TEST_F(InputEventsTest, KeysArriveAsVirtualButtons) {
  struct Case {
    SDL_Keycode key;
    SDL_Scancode scancode;
    std::uint32_t code;
  };
  // The codes are Windows virtual keys. Left shift and right control arrive as the general codes
  // 16 and 17, without their side. Digits and letters match upper-case ASCII, so SDLK_a gives 65,
  // and the keypad has its own range from 96.
  const Case cases[] = {
      {SDLK_TAB, SDL_SCANCODE_TAB, 9},        {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16}, {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},   {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 40},     {SDLK_0, SDL_SCANCODE_0, 48},
      {SDLK_9, SDL_SCANCODE_9, 57},           {SDLK_a, SDL_SCANCODE_A, 65},
      {SDLK_z, SDL_SCANCODE_Z, 90},           {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
      {SDLK_KP_9, SDL_SCANCODE_KP_9, 105},    {SDLK_F1, SDL_SCANCODE_F1, 112},
      {SDLK_F12, SDL_SCANCODE_F12, 123},
  };
  for (const Case& c : cases) {
    Key(SDL_KEYDOWN, c.key, c.scancode);
    Key(SDL_KEYDOWN, c.key, c.scancode, true);  // auto-repeat adds nothing
    // The platform's key state and the engine's button record are separate, so both are checked
    // while the key is down and again after its release.
    EXPECT_TRUE(platform::IsVirtualKeyDown(c.code)) << c.code;
    // The count stays 1 despite the repeat. The read has to come before the key is released, as
    // the flag is added only for a press still held.
    EXPECT_EQ(ReadVirtualButton(c.code), 1u | kFirstReadOfHeldPress) << c.code;
    Key(SDL_KEYUP, c.key, c.scancode);
    EXPECT_FALSE(platform::IsVirtualKeyDown(c.code)) << c.code;
    EXPECT_EQ(GetVirtualButton(c.code).down, 0u) << c.code;
  }
}

TEST_F(InputEventsTest, MouseEventsGiveButtonsEventsAndEngineCoordinates) {
  SDL_Event motion;
  std::memset(&motion, 0, sizeof(motion));
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = window_;
  motion.motion.x = 200;
  motion.motion.y = 100;
  Push(motion);
  std::int32_t x = 0;
  std::int32_t y = 0;
  GetPointerPosition(x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);

  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 300, 400);
  EXPECT_EQ(GetClickPosition(x, y, 0), 1u);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(ReadVirtualButton(kKeyMouseLeft), 1u | kFirstReadOfHeldPress);
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 300, 400);
  EXPECT_EQ(GetVirtualButton(kKeyMouseLeft).down, 0u);

  // A double click of the right button: its event, then a press like any other.
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 20, 40, 2);
  // The second click of a double click counts as one press, not two; the double click itself shows
  // up only as an extra script event.
  EXPECT_EQ(ReadVirtualButton(kKeyMouseRight), 1u | kFirstReadOfHeldPress);
  EXPECT_EQ(GetClickPosition(x, y, 1), 1u);
  EXPECT_EQ(x, 10);
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 20, 40);

  // The right button as the left one.
  SetRightButtonAsLeft(1);
  // With the swap on, the press goes to the left button and leaves the right one untouched. The
  // setting is restored only after the release, so both halves of the click are taken under the
  // same rule.
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 20, 40);
  EXPECT_EQ(ReadVirtualButton(kKeyMouseLeft), 1u | kFirstReadOfHeldPress);
  EXPECT_EQ(ReadVirtualButton(kKeyMouseRight), 0u);
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 20, 40);
  SetRightButtonAsLeft(0);

  SDL_Event wheel;
  std::memset(&wheel, 0, sizeof(wheel));
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = window_;
  wheel.wheel.y = -1;
  Push(wheel);
  // A wheel step has no held state, so the read gives the bare count without the first-read flag.
  EXPECT_EQ(ReadVirtualButton(kKeyWheelDown), 1u);

  // Only presses post events; releases and the motion add none. The double-click event comes ahead
  // of the press it belongs to, and the swapped right click is reported as button 1.
  const std::vector<Event> expected = {{kScriptEventKey, 1},
                                       {kScriptEventDoubleClickRight, 0},
                                       {kScriptEventKey, 2},
                                       {kScriptEventKey, 1},
                                       {kScriptEventKey, kKeyWheelDown}};
  EXPECT_EQ(services_.events, expected);
  // Five script events but a count of 4: the double-click notice is not counted as input, only the
  // three button presses and the wheel step.
  EXPECT_EQ(GetInputEventCount(), 4u);
}

}  // namespace
}  // namespace kve

namespace kve {
namespace {

// A nonzero user value changes how auto-repeat is treated: one press and two repeats read as 3 and
// post three events, where a plain key would give 1.
TEST_F(InputEventsTest, KeyWithAUserValueCountsEveryRepeat) {
  SetButtonUserValue(65, 1);
  Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A);
  Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, true);
  Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, true);
  EXPECT_EQ(ReadVirtualButton(65), 3u | kFirstReadOfHeldPress);
  EXPECT_EQ(services_.events.size(), 3u);
}

TEST_F(InputEventsTest, MonitorListComesFromTheDisplays) {
  RebuildMonitorList();
  ASSERT_GE(GetMonitorCount(), 1u);
  EXPECT_TRUE(IsPositionOnMonitor(0, 0));
  // After the list is freed, lookups must not fall back on old rectangles: the position accepted
  // above is now refused.
  FreeMonitorList();
  EXPECT_EQ(GetMonitorCount(), 0u);
  EXPECT_FALSE(IsPositionOnMonitor(0, 0));
}

TEST_F(InputEventsTest, SimulatedClicksPressAndReleaseTheButton) {
  struct Case {
    std::uint32_t button;
    std::uint32_t result;
  };
  // In the virtual-key numbering 1, 2, 4, 5 and 6 are mouse buttons. Code 3 lies between them but
  // is the Cancel key, so it is refused, as is 7 just past the end.
  const Case cases[] = {{1, 1}, {2, 1}, {4, 1}, {5, 1}, {6, 1}, {3, 0}, {7, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SimulateMouseClick(c.button), c.result) << c.button;
    // A refused code made no press, so there is nothing to read back.
    if (c.result == 0) continue;
    EXPECT_EQ(GetVirtualButton(c.button).down, 0u) << c.button;
    // The press has ended by the time it is read, yet it is not lost: the count is 1, without the
    // flag for a held press.
    EXPECT_EQ(ReadVirtualButton(c.button), 1u) << c.button;
  }
}

}  // namespace
}  // namespace kve
