// Game pads on virtual devices through the real window, message queue and controller modules
// (offscreen video driver): script events, mapped key presses, whole states and hot-plugging.
#include "shell/game_controllers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

#include "foundation/engine/engine_clock.h"
#include "platform/input/game_controllers.h"
#include "platform/system/time.h"
#include "platform/window/window.h"
#include "shell/engine_input_devices.h"
#include "shell/engine_subsystems.h"
#include "shell/main_window.h"
#include "shell/virtual_buttons.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using testing::PostedEvent;

using RecordingEngineServices = testing::EventRecordingServices<EngineShellServices>;

// Drives the controls of virtual devices and checks the results in three places: the script events
// recorded by the services object, the press counts of mapped keys, and the arrays filled by
// GetControllerState. Attach adds a device and returns its engine id; a test then changes
// controls, and Frame pumps messages and polls so that the engine notices. Two numbers name a
// device: the platform's device number sets its controls, the engine id appears in events and
// queries. The key map, id list and clock outlive a test, so SetUp starts them afresh. A second
// fixture reaches the key map through script steps instead.
constexpr std::uint32_t kEnter = 13;
constexpr std::uint32_t kLeftKey = 37;
constexpr std::uint32_t kUpKey = 38;
constexpr std::uint32_t kRightKey = 39;
constexpr std::uint32_t kDownKey = 40;

class GameControllersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(runtime_.path().c_str(), 0700);
    // These must be set before CreateMainWindow, because SDL picks its drivers from the
    // environment when it starts video and audio.
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    // Time moves only when a test advances tick_. The source goes in before the clock is reset, so
    // later readings rest on the manual ticks.
    platform::SetTickSourceForTesting(&tick_);
    ResetEngineClockForTesting();
    ResetMainWindowState();
    platform::ClearMessageQueue();
    ResetInputState();
    SetShellServices(&services_);
    ASSERT_EQ(CreateMainWindow(), 1);
    InitInput();
    ASSERT_EQ(InitDirectInput(), 1);
    // The key map is module state and keeps what an earlier test stored. Emptying all of it first
    // leaves only the four directions mapped, in the order up, down, left, right from kKeyMapUp.
    for (std::uint32_t i = 0; i < kControllerKeyMapSize; ++i) SetControllerKeyMap(i, 0);
    const std::uint32_t keys[] = {kUpKey, kDownKey, kLeftKey, kRightKey};
    for (std::uint32_t i = 0; i < 4; ++i) SetControllerKeyMap(kKeyMapUp + i, keys[i]);
  }
  // services_ and tick_ are members that die with the fixture, so the global pointers to them must
  // be replaced here.
  void TearDown() override {
    ReleaseDirectInput();
    ResetMainWindowState();
    platform::QuitVideo();
    platform::ClearMessageQueue();
    SetShellServices(nullptr);
    ResetInputState();
    platform::SetTickSourceForTesting(nullptr);
    ResetEngineClockForTesting();
  }

  // Attaches a device and lets the engine find it; its engine id (0 when it was not listed).
  std::uint32_t Attach(const platform::VirtualControllerLayout& layout, std::uint32_t& device) {
    // The ids listed beforehand show whether the device was accepted: the list grows only then,
    // and the newest id stands at its front.
    const std::vector<std::uint32_t> before = GetControllerIds();
    device = platform::AttachVirtualController(layout);
    EXPECT_NE(device, 0u);
    EnumerateControllers();
    Frame();
    // Anything posted while the device was being attached is dropped, so a test sees only the
    // events its own changes cause.
    services_.events.clear();
    const std::vector<std::uint32_t> after = GetControllerIds();
    return after.size() > before.size() ? after.front() : 0;
  }
  void Frame() {
    PumpMessages();
    PollGameControllers();
  }

  testing::TempFolder runtime_;
  testing::ScopedEnvironment environment_;
  platform::ManualTickSource tick_{1000};
  RecordingEngineServices services_;
};

// Four axes, two hats and eight buttons, with no known controller type.
const platform::VirtualControllerLayout kStick{platform::ControllerType::kUnknown, false, 4, 2, 8};

// Hat directions count clockwise from up as 0, so the bits 4 | 2 (down and right) give 3, and
// 0xFFFF means centred. Hat 1 adds 0x40000 to its direction. A button going down adds 128 to its
// index: button 3 posts 131 when pressed and 3 when released.
TEST_F(GameControllersTest, ControlsPostEventsAndPressMappedKeys) {
  std::uint32_t pad_device = 0;
  std::uint32_t stick_device = 0;
  const std::uint32_t pad = Attach({}, pad_device);
  const std::uint32_t stick = Attach(kStick, stick_device);
  ASSERT_NE(pad, 0u);
  ASSERT_NE(stick, 0u);
  ASSERT_NE(pad, stick);
  SetControllerKeyMap(3, kEnter);

  struct Case {
    const char* what;
    std::function<void()> drive;
    std::vector<PostedEvent> events;
    std::uint32_t key;  // the key pressed once, 0 none
  };
  // The cases run in order on the same two devices and build on each other. Axes are scaled to
  // -1024..1024 and packed as 12-bit two's complement, x low and y shifted by 12: fully left is
  // 0xC00, half up is 0xE00. "Stick fully down" still carries 0xC00 because x was never moved
  // back, yet the left key is not pressed again. A diagonal hat presses one key, not two.
  const Case cases[] = {
      {"hat down-right",
       [&] { platform::SetVirtualControllerHat(stick_device, 0, 4 | 2); },
       {{kScriptEventControllerHat, 3, stick}},
       kRightKey},
      {"hat centred",
       [&] { platform::SetVirtualControllerHat(stick_device, 0, 0); },
       {{kScriptEventControllerHat, 0xFFFF, stick}},
       0},
      {"hat 1 up-right",
       [&] { platform::SetVirtualControllerHat(stick_device, 1, 1 | 2); },
       {{kScriptEventControllerHat, 0x40001, stick}},
       kUpKey},
      {"pad button 3 down",
       [&] { platform::SetVirtualControllerButton(pad_device, platform::kPadY, true); },
       {{kScriptEventControllerButton, 131, pad}},
       kEnter},
      {"pad button 3 up",
       [&] { platform::SetVirtualControllerButton(pad_device, platform::kPadY, false); },
       {{kScriptEventControllerButton, 3, pad}},
       0},
      {"stick fully left",
       [&] { platform::SetVirtualControllerAxis(pad_device, platform::kPadLeftX, -32768); },
       {{kScriptEventControllerStick, 0xC00, pad}},
       kLeftKey},
      {"stick fully down",
       [&] { platform::SetVirtualControllerAxis(pad_device, platform::kPadLeftY, 32767); },
       {{kScriptEventControllerStick, (0x400u << 12) | 0xC00, pad}},
       kDownKey},
      {"right stick right",
       [&] { platform::SetVirtualControllerAxis(pad_device, platform::kPadRightX, 32767); },
       {{kScriptEventControllerStick, (1u << 24) | 0x400, pad}},
       0},
      {"other device's stick keeps its own axes",
       [&] { platform::SetVirtualControllerAxis(stick_device, 1, -16384); },
       {{kScriptEventControllerStick, (0xE00u << 12), stick}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Total presses keep growing from case to case, so each case compares against the counts taken
    // just before it.
    std::vector<std::uint32_t> totals;
    for (std::uint32_t key : {kEnter, kLeftKey, kUpKey, kRightKey, kDownKey})
      totals.push_back(GetButtonTotalPresses(key));
    services_.events.clear();
    c.drive();
    Frame();
    EXPECT_EQ(services_.events, c.events);
    std::size_t i = 0;
    for (std::uint32_t key : {kEnter, kLeftKey, kUpKey, kRightKey, kDownKey}) {
      EXPECT_EQ(GetButtonTotalPresses(key) - totals[i++], key == c.key ? 1u : 0u) << key;
      // A mapped press is counted but not held: the key is already up after the frame, even while
      // the control stays deflected.
      EXPECT_EQ(GetVirtualButton(key).down, 0u);
    }
  }
}

TEST_F(GameControllersTest, OnlyJoysticksAndPadsWithTwoAxesAndAButtonAreListed) {
  std::uint32_t device = 0;
  EXPECT_EQ(Attach({platform::ControllerType::kUnknown, false, 1, 0, 4}, device), 0u);
  // Turned down for its type alone, since four axes and four buttons would be enough. The lines
  // around it fail on the axis count and on the missing buttons.
  EXPECT_EQ(Attach({platform::ControllerType::kWheel, false, 4, 0, 4}, device), 0u);
  EXPECT_EQ(Attach({platform::ControllerType::kUnknown, false, 2, 0, 0}, device), 0u);
  EXPECT_NE(Attach({platform::ControllerType::kArcadeStick, false, 2, 1, 6}, device), 0u);
  EXPECT_NE(Attach({}, device), 0u);
}

TEST_F(GameControllersTest, StateSumsClampsAndTakesTheFirstHatThatIsNotCentred) {
  std::uint32_t first_device = 0;
  std::uint32_t second_device = 0;
  const std::uint32_t first = Attach(kStick, first_device);
  const std::uint32_t second = Attach(kStick, second_device);
  platform::SetVirtualControllerAxis(first_device, 0, 24575);   // 768
  platform::SetVirtualControllerAxis(second_device, 0, 24575);  // 768
  platform::SetVirtualControllerAxis(second_device, 1, -16384);
  // Hat bit 8 is left, which the state reports as direction 6.
  platform::SetVirtualControllerHat(second_device, 0, 8);
  platform::SetVirtualControllerButton(first_device, 1, true);
  platform::SetVirtualControllerButton(second_device, 7, true);
  Frame();

  ControllerState state{};
  ASSERT_EQ(GetControllerState(state, 0), kResultOk);
  // Id 0 merges all controllers: 768 + 768 = 1536 is clamped to 1024, and the button masks are
  // joined, 0x02 | 0x80 = 0x82.
  EXPECT_EQ(state, (ControllerState{1024, static_cast<std::uint32_t>(-512), 0, 0, 6, 0x82}));
  ASSERT_EQ(GetControllerState(state, first), kResultOk);
  EXPECT_EQ(state, (ControllerState{768, 0, 0, 0, 0xFFFFFFFF, 0x2}));
  // Up is direction 0, a real value distinct from the centred 0xFFFFFFFF. The merged hat becomes 0
  // although the second device still points left, so the device attached first wins.
  platform::SetVirtualControllerHat(first_device, 0, 1);
  Frame();
  ASSERT_EQ(GetControllerState(state, 0), kResultOk);
  EXPECT_EQ(state[4], 0u);
  EXPECT_EQ(GetControllerState(state, second + 100), kNoControllerAnswered);
  EXPECT_EQ(SetControllerKeyMap(36, 13), kKeyMapIndexInvalid);
  EXPECT_EQ(SetControllerKeyMap(35, 39), kResultOk);
}

TEST_F(GameControllersTest, HotPlugIsFoundHalfASecondLaterAndDetachedDevicesAreDropped) {
  GetMilliseconds();
  std::uint32_t first_device = 0;
  const std::uint32_t first = Attach({}, first_device);
  ASSERT_NE(first, 0u);
  PumpMessages();
  RescanDevicesIfDue();

  const std::uint32_t second_device = platform::AttachVirtualController(kStick);
  PumpMessages();  // the device-change notice
  // The wait includes its end: at 499 ms after the notice nothing is scanned, at exactly 500 ms
  // the new device is listed.
  tick_.Advance(499);
  RescanDevicesIfDue();
  EXPECT_EQ(GetControllerIds().size(), 1u);
  tick_.Advance(1);
  RescanDevicesIfDue();
  ASSERT_EQ(GetControllerIds().size(), 2u);
  const std::uint32_t second = GetControllerIds().front();
  EXPECT_GT(second, first);

  ASSERT_TRUE(platform::DetachVirtualController(first_device));
  // Dropping a detached device needs no rescan and no waiting; one pump and poll is enough.
  Frame();
  EXPECT_EQ(GetControllerIds(), std::vector<std::uint32_t>{second});
  ControllerState state{};
  EXPECT_EQ(GetControllerState(state, first), kNoControllerAnswered);

  // Found again, a device gets a new id.
  platform::DetachVirtualController(second_device);
  // The old id must be gone before Attach takes its first list. Otherwise one id would leave while
  // another arrives, the list would not grow, and Attach would return 0.
  Frame();
  std::uint32_t device = 0;
  EXPECT_GT(Attach(kStick, device), second);
}

TEST_F(GameControllersTest, EventsAreReadWhileTheWindowIsInactive) {
  std::uint32_t device = 0;
  const std::uint32_t id = Attach(kStick, device);
  platform::PostWindowMessage(GetMainWindow(), platform::kMsgActivate, 0, 0);
  PumpMessages();
  ASSERT_EQ(IsMainWindowActive(), 0u);
  platform::SetVirtualControllerButton(device, 2, true);
  Frame();
  EXPECT_EQ(services_.events, (std::vector<PostedEvent>{{kScriptEventControllerButton, 130, id}}));
}

}  // namespace
}  // namespace kve

namespace kve {
namespace {

// Installs the engine's input devices on top of the base fixture, and removes them before the base
// is torn down.
class ControllerRowsTest : public testing::ShellRowsTest {
 protected:
  void SetUp() override {
    ShellRowsTest::SetUp();
    InstallEngineInputDevices();
  }
  void TearDown() override {
    SetInputDevices(nullptr);
    ShellRowsTest::TearDown();
  }
};

// The key map is data: it is set without any controller, and a key past the buttons ends the
// script before it could be pressed.
TEST_F(ControllerRowsTest, KeyMapRowChecksIndexAndKey) {
  // The step leaves 1 on the stack when the entry is stored and 0 when the index is refused; 35 is
  // the last valid index.
  EXPECT_EQ(testing::RunScriptSteps({{0x81, 0x1B, {3, 13}}}).stack, std::vector<std::uint32_t>{1});
  EXPECT_EQ(testing::RunScriptSteps({{0x81, 0x1B, {36, 13}}}).stack, std::vector<std::uint32_t>{0});
  // Key 256 is one past the highest code, 255. Unlike a bad index, it is fatal and gives the
  // script no answer to test.
  const testing::ScriptOutcome outcome = testing::RunScriptSteps({{0x81, 0x1B, {3, 256}}});
  EXPECT_TRUE(testing::EndsWith(outcome.fatal_message, "不正な仮想キーコードが指定されています"))
      << outcome.fatal_message;
  // Clears the entry that the first step set to 13, so the mapping does not outlive the test.
  EXPECT_EQ(SetControllerKeyMap(3, 0), kResultOk);
}

}  // namespace
}  // namespace kve
