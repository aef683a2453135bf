// Touch screens through the real window, message queue and touch modules (offscreen video
// driver, a declared touch device, pushed finger events): points, the trail, key 7, the pointer,
// gestures and the click of a tap.
#include "shell/touch_input.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "platform/input/touch.h"
#include "platform/window/window.h"
#include "shell/input_services.h"
#include "shell/main_window.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using testing::PostedEvent;

using RecordingInput = testing::EventRecordingServices<InputServices>;

// The window shows the engine screen at twice its size.
class DoubleSize final : public DisplayGeometry {
 public:
  // Integer division, in place: 100 becomes 50, and an odd coordinate loses its half.
  void DisplayToEngine(std::int32_t& x, std::int32_t& y) override {
    x /= 2;
    y /= 2;
  }
};

class TouchInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The XDG rules ask for a runtime folder that only its owner can enter.
    chmod(runtime_.path().c_str(), 0700);
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
    // SDL picks its drivers when its subsystems start, so the variables must be set before the
    // main window is created.
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    ResetMainWindowState();
    platform::ClearMessageQueue();
    ResetInputState();
    SetShellServices(&services_);
    SetDisplayGeometry(&geometry_);
    ASSERT_EQ(CreateMainWindow(), 1);
    InitInput();
    window_ = GetMainWindow();
    // Finger divides by this size, so it has to be read before the first finger event is pushed.
    platform::GetClientSize(window_, width_, height_);
    // Activation is posted by hand, so the tests don't depend on the video driver to activate the
    // window.
    platform::PostWindowMessage(window_, platform::kMsgActivate, 1, 0);
    PumpMessages();
    ASSERT_EQ(IsMainWindowActive(), 1u);
    // The device must be declared before InitTouch: the last test shows that initialising without
    // one leaves touch unavailable.
    platform::DeclareTouchDevice(true);
    InitTouch();
  }
  // Touch is shut down while the window still exists, and the shell's pointers to `services_` and
  // `geometry_` are cleared before those members are destroyed.
  void TearDown() override {
    ShutdownTouch();
    platform::DeclareTouchDevice(false);
    ResetMainWindowState();
    platform::QuitVideo();
    platform::ClearMessageQueue();
    SetShellServices(nullptr);
    SetDisplayGeometry(nullptr);
    ResetInputState();
  }

  // A finger event at a client point.
  void Finger(Uint32 type, SDL_FingerID id, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.windowID = window_;
    // SDL gives finger positions as fractions of the window, so the client point is divided by the
    // client size.
    e.tfinger.x = static_cast<float>(x) / static_cast<float>(width_);
    e.tfinger.y = static_cast<float>(y) / static_cast<float>(height_);
    SDL_PushEvent(&e);
    // Pumping at once means that the caller sees the effect of this event before it pushes the
    // next.
    PumpMessages();
  }
  // Flattens the trail to x, y, distance triples with the newest point first. The distance is to
  // the next older point, and -1 marks the oldest.
  std::vector<std::int32_t> Trail() {
    std::vector<std::int32_t> out;
    for (const TouchTrailPoint& p : GetTouchTrail(0, 100)) {
      out.push_back(p.x);
      out.push_back(p.y);
      out.push_back(p.distance);
    }
    return out;
  }

  // Members are destroyed in reverse order, so `environment_` goes before the folder that
  // XDG_RUNTIME_DIR names.
  testing::TempFolder runtime_;
  testing::ScopedEnvironment environment_;
  RecordingInput services_;
  DoubleSize geometry_;
  platform::WindowId window_ = 0;
  int width_ = 0;
  int height_ = 0;
};

TEST_F(TouchInputTest, FirstOfTwoFingersIsThePointerAndTheTrailFollowsIt) {
  ASSERT_EQ(RegisterTouch(true), 1u);
  // Up to 8 points, with a new one taken only at 10 or more engine pixels from the newest.
  ASSERT_EQ(ResetTouchTrail(8, 10), 1u);
  Finger(SDL_FINGERDOWN, 70, 100, 100);
  Finger(SDL_FINGERDOWN, 71, 300, 200);
  std::vector<TouchPoint> points = GetTouchPoints();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].sequence, 0u);
  EXPECT_EQ(points[0].x, 50);
  EXPECT_EQ(points[1].sequence, 1u);
  EXPECT_EQ(points[1].y, 100);
  std::int32_t x = 0;
  std::int32_t y = 0;
  GetPointerPosition(x, y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 50);
  // Key 7 once for the touch, not for the second finger.
  EXPECT_EQ(GetVirtualButton(kKeyTouch).presses, 1u);
  EXPECT_EQ(GetRawKeyState(kKeyTouch), 0x8000u);

  Finger(SDL_FINGERMOTION, 70, 110, 100);  // 5 engine pixels: too short for the trail
  Finger(SDL_FINGERMOTION, 70, 130, 100);  // 15 from the newest trail point
  Finger(SDL_FINGERMOTION, 71, 400, 400);  // the second finger adds nothing
  // 130 halves to 65, which is 15 from the starting point at 50. The stop at 55 left no point.
  EXPECT_EQ(Trail(), (std::vector<std::int32_t>{65, 50, 15, 50, 50, -1}));

  // With the first finger gone the second one takes over the pointer, at 400 / 2 = 200, but keeps
  // its sequence number 1.
  Finger(SDL_FINGERUP, 70, 130, 100);
  points = GetTouchPoints();
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].sequence, 1u);
  GetPointerPosition(x, y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(Trail().size(), 6u);  // kept until the new first point moves
  Finger(SDL_FINGERMOTION, 71, 402, 400);
  // The trail starts over for the new finger. Its first point has no predecessor, so the spacing
  // of 10 doesn't hold back a move of one engine pixel.
  EXPECT_EQ(Trail(), (std::vector<std::int32_t>{201, 200, -1}));
  Finger(SDL_FINGERUP, 71, 402, 400);
  EXPECT_TRUE(GetTouchPoints().empty());
  EXPECT_TRUE(Trail().empty());
  Finger(SDL_FINGERDOWN, 72, 10, 10);
  // Two presses, because nothing has read the button since the first touch; GetVirtualButton only
  // looks.
  EXPECT_EQ(GetVirtualButton(kKeyTouch).presses, 2u);
  EXPECT_EQ(GetTouchPoints().at(0).sequence, 0u);  // the count starts again
  // A registered window gets no gestures.
  for (const PostedEvent& e : services_.events) EXPECT_LT(e.code, kScriptEventZoom);
}

TEST_F(TouchInputTest, TrailKeepsItsCapacityAndRefusesMoreThan512) {
  EXPECT_EQ(ResetTouchTrail(513, 0), 0u);
  ASSERT_EQ(ResetTouchTrail(2, 0), 1u);
  RegisterTouch(true);
  Finger(SDL_FINGERDOWN, 1, 0, 0);
  Finger(SDL_FINGERMOTION, 1, 20, 0);
  Finger(SDL_FINGERMOTION, 1, 60, 0);
  // Three points (0, 10 and 30) meet a capacity of 2, so the oldest is dropped. The point at 10 is
  // now the oldest and reports -1 instead of its distance to the dropped one.
  EXPECT_EQ(Trail(), (std::vector<std::int32_t>{30, 0, 20, 10, 0, -1}));
  // The first argument is the index to start from and the second a maximum: from 1 a single point
  // is left, from 2 none.
  EXPECT_EQ(GetTouchTrail(1, 5).size(), 1u);
  EXPECT_TRUE(GetTouchTrail(2, 5).empty());
}

// A location packs y above x in 16 bits each. The value is the distance between the fingers in
// window pixels, not halved, plus 0x10000 on the first event of a gesture.
TEST_F(TouchInputTest, UnregisteredWindowGetsZoomAndPanGestures) {
  Finger(SDL_FINGERDOWN, 1, 100, 100);
  Finger(SDL_FINGERDOWN, 2, 200, 100);
  Finger(SDL_FINGERMOTION, 2, 204, 100);  // below the threshold
  Finger(SDL_FINGERMOTION, 2, 220, 100);  // distance 120: a zoom begins
  // The zoom goes on without the begin flag: distance 140, midpoint (170, 100), which halves to
  // (85, 50).
  Finger(SDL_FINGERMOTION, 2, 240, 100);
  // Lifting a finger ends the gesture, so the next pair is measured afresh from distance 100 and
  // midpoint (150, 100).
  Finger(SDL_FINGERUP, 2, 240, 100);
  Finger(SDL_FINGERDOWN, 2, 200, 100);
  // The fingers are now 100 apart across and 20 down, about 102 in all. That is too small a change
  // for a zoom, so the moved midpoint decides.
  Finger(SDL_FINGERMOTION, 2, 200, 120);  // the midpoint moves 10 down: a pan
  // Other script events are recorded in the same list, so only codes from the zoom code upwards
  // are compared.
  std::vector<PostedEvent> gestures;
  for (const PostedEvent& e : services_.events)
    if (e.code >= kScriptEventZoom) gestures.push_back(e);
  // Locations in engine coordinates: the midpoints halved.
  const std::vector<PostedEvent> expected = {
      {kScriptEventZoom, (50u << 16) | 80u, 120 + 0x10000},
      {kScriptEventZoom, (50u << 16) | 85u, 140},
      {kScriptEventPan, (55u << 16) | 75u, 102 + 0x10000},
  };
  EXPECT_EQ(gestures, expected);
  EXPECT_TRUE(GetTouchPoints().empty());  // no points without registering
}

TEST_F(TouchInputTest, TapClicksTheLeftButton) {
  Finger(SDL_FINGERDOWN, 5, 40, 60);
  // The button goes down with the finger, not when the tap is complete.
  EXPECT_EQ(GetVirtualButton(kKeyMouseLeft).presses, 1u);
  Finger(SDL_FINGERUP, 5, 40, 60);
  EXPECT_EQ(GetVirtualButton(kKeyMouseLeft).down, 0u);
  std::int32_t x = 0;
  std::int32_t y = 0;
  // The click is reported in engine coordinates: (40, 60) halves to (20, 30).
  EXPECT_EQ(GetClickPosition(x, y, 0), 1u);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 30);
}

TEST_F(TouchInputTest, WithoutATouchDeviceEveryCallGivesNothing) {
  // SetUp has already started touch with a device, so it is stopped and started again without one.
  ShutdownTouch();
  platform::DeclareTouchDevice(false);
  InitTouch();
  EXPECT_FALSE(IsTouchAvailable());
  EXPECT_EQ(RegisterTouch(true), 0u);
  EXPECT_EQ(ResetTouchTrail(16, 0), 0u);
  // The event is pushed all the same, to show that it leaves no point, no trail and no press of
  // key 7.
  Finger(SDL_FINGERDOWN, 1, 100, 100);
  EXPECT_TRUE(GetTouchPoints().empty());
  EXPECT_TRUE(GetTouchTrail(0, 10).empty());
  std::int32_t x = 0;
  std::int32_t y = 0;
  EXPECT_EQ(GetFirstTouchPoint(x, y), 0);
  EXPECT_EQ(GetVirtualButton(kKeyTouch).presses, 0u);
}

}  // namespace
}  // namespace kve
