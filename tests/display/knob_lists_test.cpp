// The knob lists through the real pointer code: SDL mouse events pushed into the offscreen main
// window reach the window procedure, which drags, marks and steps knobs over sprites of a real
// scene; the main loop's drag step follows the pointer and asks the presenter for frames only
// when it moved; deletions and resets mid-drag leave no node behind.
#include "display/engine/knob_lists.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/engine/display_startup.h"
#include "display/engine/scene_objects.h"
#include "display/engine/scene_presentation.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_knob.h"
#include "graphics/graphic_mngr.h"
#include "platform/window/key_state.h"
#include "platform/window/window.h"
#include "shell/display_device.h"
#include "shell/frame_presentation.h"
#include "shell/input_services.h"
#include "shell/main_window.h"
#include "shell/pointer_input.h"
#include "shell/startup_state.h"
#include "shell/virtual_buttons.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

// One logged script event, reduced to its code and first argument. The defaulted equality lets a
// test compare a whole log with an expected list in one check.
struct Event {
  std::uint32_t code;
  std::uint64_t a;
  bool operator==(const Event&) const = default;
};

class RecordingServices final : public InputServices {
 public:
  // The second argument is dropped, so an expected list says nothing about it.
  void PostScriptEvent(std::uint32_t code, std::uint64_t a, std::uint64_t) override {
    events.push_back({code, a});
  }
  std::vector<Event> events;
};

constexpr std::int32_t kThumb = 1;  // 20 x 10

// Each test runs against process-wide state (window, input, presentation, knob lists), so SetUp
// resets it before building anything and TearDown undoes it. A new global hook set in SetUp needs
// its counterpart in TearDown, or the next test starts with a dangling pointer.
class KnobListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The XDG rules ask for a runtime folder that only its owner can access. The environment has
    // to be complete before CreateMainWindow, because SDL picks its drivers when it starts.
    chmod(runtime_.path().c_str(), 0700);
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    ResetStartupState();
    ResetMainWindowState();
    ResetFramePresentation();
    platform::ClearMessageQueue();
    ResetInputState();
    ResetPointerState();
    platform::ReleaseAllVirtualKeys();
    SetShellServices(&services_);
    ASSERT_EQ(CreateMainWindow(), 1);
    InitInput();
    window_ = GetMainWindow();
    platform::PostWindowMessage(window_, platform::kMsgActivate, 1, 0);
    PumpMessages();
    SetGraphicMngr(&graphics_);
    ASSERT_EQ(graphics_.CreateBitmap(kThumb, 20, 10, kPixel24), 1u);
    manager_ = std::make_unique<DCDspObjMngr>(window_, 0, nullptr);
    SetDspObjMngr(manager_.get());
    // The attach calls take no argument, so they come after the managers they refer to are set.
    // TearDown calls two of them again once those pointers are null.
    DCDspObjMngr::AttachBitmapTable();
    CDspObj::AttachManager();
    CDspObj::AttachBitmapTable();
    // Both listeners must hear of deletions: the knob lists hold handles, and the mid-drag test
    // expects them gone as soon as an object is deleted.
    manager_->AddDeletionListener(&clickable_);
    manager_->AddDeletionListener(&GetKnobLists());
    SetClickableObjects(&clickable_);
    SetKnobInput(&GetKnobListInput());
    SetPresentationServices(&presentation_);
    ASSERT_EQ(InitDirect3D(), 1);
    SetFrameRate(0);
    // Presents once before the test body, so that the start-up frame is out of the way when a test
    // checks whether a drag asked for one.
    PresentFrame();
  }
  void TearDown() override {
    ClearKnobLists();
    // The knob lists outlive the fixture, and the wheel test switches this mode off.
    GetKnobLists().SetWheelKnobMode(1);
    ReleaseDirect3D();
    SetPresentationServices(nullptr);
    SetKnobInput(nullptr);
    SetClickableObjects(nullptr);
    // The manager goes only after the input and presentation hooks are cleared, and while the
    // listener clickable_ still exists.
    manager_.reset();
    SetDspObjMngr(nullptr);
    CDspObj::AttachManager();
    SetGraphicMngr(nullptr);
    CDspObj::AttachBitmapTable();
    ResetFramePresentation();
    ResetMainWindowState();
    platform::QuitVideo();
    platform::ClearMessageQueue();
    platform::ReleaseAllVirtualKeys();
    SetShellServices(nullptr);
    ResetInputState();
    ResetPointerState();
    ResetStartupState();
  }

  // A shown knob over a shown 20 x 10 sprite at (x, y) of the priority, with a track of the
  // size, listed as draggable.
  std::uint32_t Knob(std::int32_t x, std::int32_t y, std::uint32_t priority, std::uint32_t width,
                     std::uint32_t height) {
    // The return codes differ by call: the sprite, creation and range calls answer 0 on success,
    // the display state and list calls 1. The travel is the track less the sprite, so a 120 x 10
    // track gives 100 pixels across and none down.
    const std::uint32_t sprite = manager_->CreateSprite();
    EXPECT_EQ(manager_->SetSpriteBitmap(sprite, kThumb, x, y, 0, 0, priority), 0);
    std::uint32_t knob = 0;
    EXPECT_EQ(manager_->CreateKnob(&knob, sprite), 0u);
    EXPECT_EQ(manager_->SetKnobRange(knob, width, height), 0);
    EXPECT_EQ(manager_->SetKnobDisplayState(knob, 1), 1u);
    EXPECT_EQ(GetKnobLists().AddDraggableKnob(knob), 1u);
    return knob;
  }
  // The handle must name a live knob: the lookup result is cast and dereferenced without a check.
  CDspObjKnob& KnobObject(std::uint32_t h) {
    return *static_cast<CDspObjKnob*>(manager_->FindKnob(h));
  }
  // SDL copies the event into its queue, and pumping at once means the window procedure has run
  // before the helper returns.
  void Push(SDL_Event e) {
    SDL_PushEvent(&e);
    PumpMessages();
  }
  void Motion(int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
  void Button(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.button.windowID = window_;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  void Wheel(int y) {
    SDL_Event e;
    // Zeroing also leaves the direction at SDL's normal setting, where a positive y is a turn away
    // from the user.
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window_;
    e.wheel.y = y;
    Push(e);
  }
  // Presses the left button at the point (moving there first).
  void PressAt(int x, int y) {
    Motion(x, y);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
  }

  testing::TempFolder runtime_;
  testing::ScopedEnvironment environment_;
  RecordingServices services_;
  DCGraphicMngr graphics_;
  // Held by pointer because the constructor needs the window, which exists only once SetUp has
  // made it.
  std::unique_ptr<DCDspObjMngr> manager_;
  SceneClickableObjects clickable_;
  ScenePresentation presentation_;
  platform::WindowId window_ = 0;
};

TEST_F(KnobListsTest, TheHigherKeyWinsAndADragMovesByWholeSteps) {
  const std::uint32_t low = Knob(100, 100, 3, 120, 10);
  const std::uint32_t high = Knob(110, 100, 5, 120, 10);  // overlaps the first
  // Five positions have four gaps, and 100 pixels of travel / 4 = 25.
  ASSERT_EQ(manager_->SetKnobSteps(high, 5, 0), 0);       // steps of 25 pixels
  // The point lies in both sprites (x 100 to 119 and 110 to 129), so priority 5 against 3 decides.
  // The grab is 5 pixels into the upper sprite.
  PressAt(115, 105);
  EXPECT_EQ(GetKnobLists().GetDraggedKnob(), high);
  EXPECT_EQ(GetVirtualButton(kKeyMouseLeft).down, 0u);  // the knob took the press
  // 61 pixels right of the grab: value (61 + 12) / 25 = 2, 50 pixels along the track.
  Motion(176, 140);
  // The value is read after the drag step, not straight after the motion. The pointer also went
  // down 35 pixels, but a track as high as the sprite keeps y at 100.
  GetKnobLists().UpdateKnobDrag();
  EXPECT_EQ(KnobObject(high).GetValue().x, 2);
  EXPECT_EQ(KnobObject(high).GetTarget().GetPosition().x, 160);
  EXPECT_EQ(KnobObject(high).GetTarget().GetPosition().y, 100);
  EXPECT_GE(PresentFrame(), 0);
  // A still pointer asks for nothing.
  GetKnobLists().UpdateKnobDrag();
  EXPECT_EQ(PresentFrame(), -1);
  // Released outside the window: the drag ends at the next frame.
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, -40, 900);
  EXPECT_EQ(GetKnobLists().GetDraggedKnob(), high);
  GetKnobLists().UpdateKnobDrag();
  EXPECT_EQ(GetKnobLists().GetDraggedKnob(), 0u);
  // The comparison is exact: the press still posts its key event although the button does not read
  // as down, and neither the motion nor the release adds a key event.
  const std::vector<Event> expected = {{kScriptEventKey, kKeyMouseLeft},
                                       {kScriptEventKnobGrabbed, high},
                                       {kScriptEventKnobReleased, high}};
  EXPECT_EQ(services_.events, expected);
  EXPECT_EQ(KnobObject(low).GetValue().x, 0);
  // A press beside every knob is a plain press.
  PressAt(400, 400);
  EXPECT_EQ(GetKnobLists().GetDraggedKnob(), 0u);
  EXPECT_NE(GetVirtualButton(kKeyMouseLeft).down, 0u);
}

TEST_F(KnobListsTest, ARightPressMarksTheKnobOnly) {
  const std::uint32_t knob = Knob(100, 100, 3, 120, 10);
  Motion(105, 105);
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 105, 105);
  EXPECT_EQ(GetKnobLists().GetDraggedKnob(), 0u);
  EXPECT_EQ(GetVirtualButton(kKeyMouseRight).down, 0u);
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 105, 105);
  EXPECT_EQ(GetVirtualButton(kKeyMouseRight).down, 0u);
  // Taking the marked knob also clears it, so the second call answers 0.
  EXPECT_EQ(GetKnobLists().TakeDroppedKnob(), knob);
  EXPECT_EQ(GetKnobLists().TakeDroppedKnob(), 0u);
}

TEST_F(KnobListsTest, TheWheelStepsTheStackedKnobWhileTheModeIsOn) {
  const std::uint32_t knob = Knob(100, 100, 3, 20, 40);  // 30 pixels down
  EXPECT_EQ(GetKnobLists().PushWheelKnob(knob), 1u);
  // A second push adds a second entry, which is why one removal still leaves the knob on top.
  EXPECT_EQ(GetKnobLists().PushWheelKnob(knob), 1u);
  EXPECT_EQ(GetKnobLists().PushWheelKnob(0x80000000), 0u);  // a sprite is no knob
  EXPECT_EQ(GetKnobLists().RemoveWheelKnob(knob), 1u);
  EXPECT_EQ(GetKnobLists().GetTopWheelKnob(), &KnobObject(knob));  // one entry left
  // With no steps set, one notch is one pixel of the 30: the value goes 0, 1, 2 and back to 1.
  Wheel(-1);                                                       // toward the user: one step down
  Wheel(-1);
  Wheel(1);
  EXPECT_EQ(KnobObject(knob).GetValue().y, 1);
  // While the knob takes the wheel, the virtual wheel button stays unset. With the mode off it is
  // the reverse: the value stays 1 and the button reads 1.
  EXPECT_EQ(ReadVirtualButton(kKeyWheelDown), 0u);
  GetKnobLists().SetWheelKnobMode(0);
  Wheel(-1);
  EXPECT_EQ(KnobObject(knob).GetValue().y, 1);
  EXPECT_EQ(ReadVirtualButton(kKeyWheelDown), 1u);
  Wheel(1);
  EXPECT_EQ(ReadVirtualButton(kKeyWheelUp), 1u);
  // Switching the mode off left the stack alone, so the last entry is still there to remove, once.
  EXPECT_EQ(GetKnobLists().RemoveWheelKnob(knob), 1u);
  EXPECT_EQ(GetKnobLists().RemoveWheelKnob(knob), 0u);
}

TEST_F(KnobListsTest, DeletionAndResetMidDragLeaveNoNode) {
  // Single deletion and a full reset must both empty the lists at once, before any drag step runs.
  for (bool reset : {false, true}) {
    const std::uint32_t knob = Knob(100, 100, 3, 120, 10);
    EXPECT_EQ(GetKnobLists().PushWheelKnob(knob), 1u);
    PressAt(105, 105);
    ASSERT_EQ(GetKnobLists().GetDraggedKnob(), knob);
    if (reset) {
      manager_->Reset();
    } else {
      EXPECT_EQ(manager_->DeleteObject(knob), 0);
    }
    EXPECT_EQ(GetKnobLists().GetDraggedKnob(), 0u);
    EXPECT_EQ(GetKnobLists().GetTopWheelKnob(), nullptr);
    EXPECT_EQ(GetKnobLists().RemoveDraggableKnob(knob), 0u);
    // Plays the rest of the gesture, motion, drag step and release, against the deleted knob. The
    // release must not mark the old handle as dropped.
    Motion(130, 105);
    GetKnobLists().UpdateKnobDrag();  // nothing left to touch
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 130, 105);
    EXPECT_EQ(GetKnobLists().TakeDroppedKnob(), 0u);
  }
}

}  // namespace
}  // namespace kve
