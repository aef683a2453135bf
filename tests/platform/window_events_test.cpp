/*
 * Sends hand-made SDL events and posted messages through the platform layer's queue and checks the
 * window messages that come out. The fixture opens a 320 by 240 window on SDL's offscreen driver
 * and empties the queue, so that a test starts with nothing pending. Where an event should give
 * exactly one message, PushOne pushes it and returns the result; where it gives several or none,
 * the test pushes it and looks at what Drain collects. Messages and key state carry over from one
 * push to the next, so the order of the pushes is part of what is tested.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/window/window.h"
#include "tests/support/scoped_environment.h"

namespace kve::platform {
namespace {

class WindowEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL chooses its drivers when it starts, so both variables have to be set before InitVideo.
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(InitVideo());
    window_ = CreateTopWindow("test", 0, 0, 320, 240);
    ASSERT_NE(window_, 0u);
    // Drops whatever creating the window queued, which would otherwise upset the count in PushOne.
    Drain();
  }
  // The window goes while the video system is still up, and the queue is cleared last so that
  // messages from the shutdown do not reach the next test. GoogleTest also calls this after a
  // failed ASSERT in SetUp, when window_ may still be 0.
  void TearDown() override {
    DestroyTopWindow(window_);
    QuitVideo();
    ClearMessageQueue();
  }

  // Relies on each successful peek taking its message off the queue; the loop ends at the first
  // peek that finds none.
  std::vector<WindowMessage> Drain() {
    std::vector<WindowMessage> messages;
    WindowMessage message;
    while (PeekWindowMessage(message)) messages.push_back(message);
    return messages;
  }

  SDL_Event Key(Uint32 type, SDL_Keycode key, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event e;
    // Zeroing leaves the modifier field empty, so a test that wants a modifier in the event sets
    // it itself.
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.key.windowID = window_;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scancode;
    return e;
  }

  // Uses EXPECT because ASSERT cannot return from a function with a result. With no message it
  // returns a default one, so the caller's own checks go on without reading the front of an empty
  // vector.
  WindowMessage PushOne(SDL_Event e) {
    SDL_PushEvent(&e);
    std::vector<WindowMessage> messages = Drain();
    EXPECT_EQ(messages.size(), 1u);
    return messages.empty() ? WindowMessage{} : messages.front();
  }

  // A member and not a local of SetUp, so that it lives through the test body and TearDown.
  testing::ScopedEnvironment environment_;
  WindowId window_ = 0;
};

TEST_F(WindowEventsTest, KeysCarryTheVirtualKeyRepeatBitAndAltAsSystemKeys) {
  // Without text input keys make no characters.
  SetTextInputActive(false);
  struct Case {
    SDL_Event event;
    std::uint32_t message;
    std::uint64_t wparam;
    std::uint32_t lparam;
  };
  // The rows form one sequence and must keep their order. No event here carries modifier flags, so
  // the Alt bit on F4 can only come from the Alt press pushed before it; after the Alt release,
  // Return is a plain key again. F10 is a system key even without Alt, and so lacks the Alt bit.
  std::vector<Case> cases = {
      {Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A), kMsgKeyDown, 0x41, 1},
      {Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, true), kMsgKeyDown, 0x41, 1 | kKeyWasDown},
      {Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A), kMsgKeyUp, 0x41, 1 | kKeyWasDown | kKeyReleased},
      {Key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT), kMsgKeyDown, 0x25, 1 | kKeyExtended},
      {Key(SDL_KEYDOWN, SDLK_F10, SDL_SCANCODE_F10), kMsgSysKeyDown, 0x79, 1},
      {Key(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT), kMsgSysKeyDown, 0x12, 1 | kKeyAltDown},
      {Key(SDL_KEYDOWN, SDLK_F4, SDL_SCANCODE_F4), kMsgSysKeyDown, 0x73, 1 | kKeyAltDown},
      {Key(SDL_KEYUP, SDLK_F4, SDL_SCANCODE_F4), kMsgSysKeyUp, 0x73,
       1 | kKeyAltDown | kKeyWasDown | kKeyReleased},
      {Key(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT), kMsgSysKeyUp, 0x12,
       1 | kKeyWasDown | kKeyReleased},
      {Key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN), kMsgKeyDown, 0x0D, 1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    WindowMessage m = PushOne(cases[i].event);
    EXPECT_EQ(m.window, window_);
    EXPECT_EQ(m.message, cases[i].message);
    EXPECT_EQ(m.wparam, cases[i].wparam);
    EXPECT_EQ(static_cast<std::uint32_t>(m.lparam), cases[i].lparam);
  }
}

TEST_F(WindowEventsTest, TextInputMakesCharactersOfTypingAndOfTheControlKeys) {
  SetTextInputActive(true);
  SDL_Event e = Key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
  SDL_PushEvent(&e);
  e = Key(SDL_KEYDOWN, SDLK_v, SDL_SCANCODE_V);
  // With Ctrl held the character is the control code of the letter: 'V' is 0x56, and its low five
  // bits give 0x16.
  e.key.keysym.mod = KMOD_LCTRL;
  SDL_PushEvent(&e);
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window_;
  // One text event yields two characters: the byte 'a', then E5 90 8D, whose payload bits 0x5,
  // 0x10 and 0x0D join to 0x540D.
  std::strcpy(e.text.text, "a\xE5\x90\x8D");  // "a名"
  SDL_PushEvent(&e);
  std::vector<std::pair<std::uint32_t, std::uint64_t>> seen;
  for (const WindowMessage& m : Drain()) seen.emplace_back(m.message, m.wparam);
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{kMsgKeyDown, 0x0D},
                                                                        {kMsgChar, 0x0D},
                                                                        {kMsgKeyDown, 'V'},
                                                                        {kMsgChar, 0x16},
                                                                        {kMsgChar, 'a'},
                                                                        {kMsgChar, 0x540D}}));
  // TearDown does not switch text input off, so the test does it.
  SetTextInputActive(false);
}

TEST_F(WindowEventsTest, MouseMessagesPackThePointAndCountWheelNotches) {
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window_;
  e.motion.x = 300;
  e.motion.y = 7;
  // The window is asked for its cursor (client area, caused by a move) before the move arrives.
  SDL_PushEvent(&e);
  std::vector<WindowMessage> moved = Drain();
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].window, window_);
  EXPECT_EQ(moved[0].message, kMsgSetCursor);
  EXPECT_EQ(moved[0].wparam, window_);
  // The high half holds the message that caused the query, the low half the part of the window
  // that was hit.
  EXPECT_EQ(moved[0].lparam, (kMsgMouseMove << 16) | kHitClient);
  EXPECT_EQ(moved[1].message, kMsgMouseMove);
  EXPECT_EQ(moved[1].lparam, (7 << 16) | 300);
  // Moves that touch input made up are left to the touch handling.
  e.motion.which = SDL_TOUCH_MOUSEID;
  SDL_PushEvent(&e);
  // Not even the cursor query may come for such a move.
  EXPECT_TRUE(Drain().empty());
  WindowMessage m;

  std::memset(&e, 0, sizeof(e));
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = window_;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.clicks = 1;
  e.button.x = 10;
  e.button.y = 20;
  m = PushOne(e);
  EXPECT_EQ(m.message, kMsgLeftButtonDown);
  EXPECT_EQ(m.lparam, (20 << 16) | 10);
  // The click count alone turns the same press into a double click.
  e.button.clicks = 2;
  EXPECT_EQ(PushOne(e).message, kMsgLeftButtonDoubleClick);
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.clicks = 1;
  EXPECT_EQ(PushOne(e).message, kMsgRightButtonDown);
  e.button.button = SDL_BUTTON_X2;
  m = PushOne(e);
  EXPECT_EQ(m.message, kMsgExtraButtonDown);
  // The high half tells which extra button it was: 2 for X2.
  EXPECT_EQ(m.wparam >> 16, 2u);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_MIDDLE;
  EXPECT_EQ(PushOne(e).message, kMsgMiddleButtonUp);

  std::memset(&e, 0, sizeof(e));
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window_;
  e.wheel.y = -2;
  m = PushOne(e);
  EXPECT_EQ(m.message, kMsgMouseWheel);
  // One notch counts 120, so -2 gives -240. It sits in the upper 16 bits as 0xFF10, and the cast
  // brings the sign back.
  EXPECT_EQ(static_cast<std::int16_t>(m.wparam >> 16), -240);
}

TEST_F(WindowEventsTest, WindowEventsBecomeSizeActivatePaintAndClose) {
  struct Case {
    Uint8 event;
    std::uint32_t message;
    std::uint64_t wparam;
  };
  const Case cases[] = {
      {SDL_WINDOWEVENT_MINIMIZED, kMsgSize, kSizeMinimised},
      {SDL_WINDOWEVENT_RESTORED, kMsgSize, kSizeRestored},
      {SDL_WINDOWEVENT_MAXIMIZED, kMsgSize, kSizeMaximised},
      {SDL_WINDOWEVENT_FOCUS_GAINED, kMsgActivate, 1},
      {SDL_WINDOWEVENT_FOCUS_LOST, kMsgActivate, 0},
      {SDL_WINDOWEVENT_EXPOSED, kMsgPaint, 0},
      {SDL_WINDOWEVENT_CLOSE, kMsgClose, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.event));
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_;
    e.window.event = c.event;
    WindowMessage m = PushOne(e);
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(m.wparam, c.wparam);
  }
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window_;
  e.window.event = SDL_WINDOWEVENT_RESTORED;
  WindowMessage m = PushOne(e);
  // The pushed events change no real window, so even after the minimise and maximise rows the size
  // is still the one from SetUp: height in the high half, width in the low.
  EXPECT_EQ(m.lparam, (240 << 16) | 320);  // the client size
}

TEST_F(WindowEventsTest, DroppedFileAndDisplayChange) {
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_DROPFILE;
  e.drop.windowID = window_;
  // SDL hands out dropped names as allocated memory that the receiver frees, so a string literal
  // will not do here. The blank checks that the path stays whole.
  e.drop.file = SDL_strdup("/home/a b/game.arc");
  WindowMessage m = PushOne(e);
  EXPECT_EQ(m.message, kMsgDropFiles);
  EXPECT_EQ(m.text, "/home/a b/game.arc");

  std::memset(&e, 0, sizeof(e));
  e.type = SDL_DISPLAYEVENT;
  e.display.event = SDL_DISPLAYEVENT_CONNECTED;
  EXPECT_EQ(PushOne(e).message, kMsgDisplayChange);
}

TEST_F(WindowEventsTest, PostedMessagesAndQuitComeInOrder) {
  PostWindowMessage(window_, 0x8001, 1, 2);
  PostQuit(0);
  // Quit has to come out of the peek as an ordinary message, or Drain would stop before it.
  std::vector<WindowMessage> messages = Drain();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, 0x8001u);
  EXPECT_EQ(messages[0].lparam, 2);
  EXPECT_EQ(messages[1].message, kMsgQuit);
  EXPECT_TRUE(IsHeadless());
  EXPECT_TRUE(LoadArrowCursor());
}

// The wait for messages ends when something comes, not only at its time-out (a wait that did
// not would hold this test for the whole minute).
TEST_F(WindowEventsTest, AWaitForMessagesEndsWhenOneComes) {
  constexpr std::uint32_t kMinute = 60000;
  EXPECT_FALSE(WaitForWindowMessage(1));

  PostWindowMessage(window_, 0x9001, 1, 2);
  EXPECT_TRUE(WaitForWindowMessage(kMinute));  // queued already
  // The wait leaves the message queued, so it is still there to drain.
  ASSERT_EQ(Drain().size(), 1u);

  std::thread poster([this] {
    // The pause lets the test thread enter its wait first, so that the post has to wake it from
    // another thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostWindowMessage(window_, 0x9001, 3, 4);
  });
  EXPECT_TRUE(WaitForWindowMessage(kMinute));
  poster.join();
  ASSERT_EQ(Drain().size(), 1u);

  SDL_Event event;
  std::memset(&event, 0, sizeof(event));
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = window_;
  SDL_PushEvent(&event);
  EXPECT_TRUE(WaitForWindowMessage(kMinute));
  // A move can bring a cursor query along, so the count is left open.
  EXPECT_FALSE(Drain().empty());
}

}  // namespace
}  // namespace kve::platform
