/*
 * Drives the main window and checks its effects in the recording services that the base fixture
 * installs. Messages either go straight to the window procedure, where the reply can be checked,
 * or through the platform queue, where PumpMessages must run before they take effect. Script
 * events land in services_.events, while engine actions such as muting or pausing land in
 * services_.calls by name and in order. The cursor tests build on the same fixture and read back
 * the cursor that the platform shows.
 */
#include "shell/main_window.h"

#include <cstring>

#include "foundation/engine/engine_clock.h"
#include "interpreter/services/service_hooks.h"
#include "platform/system/named_objects.h"
#include "platform/system/resources.h"
#include "platform/system/time.h"
#include "shell/cursor_shapes.h"
#include "shell/single_instance.h"
#include "shell/startup_state.h"
#include "tests/shell/shell_test_support.h"

namespace kve {
namespace {

using testing::PostedEvent;

class MainWindowTest : public testing::ShellTest {
 protected:
  // The base set-up comes first, because it picks the offscreen driver and resets the window state
  // that creation then fills. The pump must return 0 here, so that what a later pump returns comes
  // from the test's own messages.
  void SetUp() override {
    ShellTest::SetUp();
    SetWindowTitle("Palmivert - Quorvane ( test )");
    ASSERT_EQ(CreateMainWindow(), 1);
    ASSERT_EQ(PumpMessages(), 0);
  }

  // Calls the window procedure directly and returns its reply. Whatever the procedure itself posts
  // still waits in the queue until the test pumps. The reply token is left as constructed; only
  // the test for other processes sets it.
  std::int64_t Send(std::uint32_t message, std::uint64_t wparam = 0, std::int64_t lparam = 0) {
    platform::WindowMessage m;
    m.window = GetMainWindow();
    m.message = message;
    m.wparam = wparam;
    m.lparam = lparam;
    return MainWindowProc(m);
  }
};

// With closing disabled, the message turns into a script event and the window survives. With
// closing enabled, the pump answers -1 and the window id falls to 0. The event count staying at 1
// shows that the second close told the scripts nothing.
TEST_F(MainWindowTest, CloseDisabledPostsEventTwoAndEnabledEndsTheLoop) {
  SetCloseEnabled(0);
  Send(platform::kMsgClose);
  EXPECT_EQ(services_.events, (std::vector<PostedEvent>{{kScriptEventClose, 0, 0}}));
  EXPECT_NE(GetMainWindow(), 0u);
  EXPECT_EQ(PumpMessages(), 0);

  SetCloseEnabled(1);
  platform::PostWindowMessage(GetMainWindow(), platform::kMsgClose, 0, 0);
  EXPECT_EQ(PumpMessages(), -1);
  EXPECT_EQ(GetMainWindow(), 0u);
  EXPECT_EQ(services_.events.size(), 1u);
  EXPECT_EQ(services_.input_events, 2);
}

// An event belongs to a press, not to a release: 0x41 goes down, repeats, comes up and goes down
// again, which gives two events. The kKeyWasDown bit is what marks the repeat.
TEST_F(MainWindowTest, KeysBecomeKeyEventsOncePerPress) {
  Send(platform::kMsgKeyDown, 0x41, 1);
  Send(platform::kMsgKeyDown, 0x41, 1 | platform::kKeyWasDown);  // auto-repeat
  Send(platform::kMsgKeyUp, 0x41);
  Send(platform::kMsgKeyDown, 0x41, 1);
  // Alt pressed and released alone counts as one press of key 18; F10 as key 121.
  EXPECT_EQ(Send(platform::kMsgSysKeyDown, 0x12, 1), 0);
  EXPECT_EQ(Send(platform::kMsgSysKeyUp, 0x12), 0);
  Send(platform::kMsgSysKeyDown, 0x79, 1);
  Send(platform::kMsgSysKeyUp, 0x79);
  EXPECT_EQ(services_.events, (std::vector<PostedEvent>{{kScriptEventKey, 0x41, 0},
                                                        {kScriptEventKey, 0x41, 0},
                                                        {kScriptEventKey, 18, 0},
                                                        {kScriptEventKey, 121, 0}}));
  // Key 0x41 ends on a press, so it is still held; 0x12 (18) and 0x79 (121) were released and have
  // left the set.
  EXPECT_EQ(services_.down, (std::set<std::uint32_t>{0x41}));
}

// Neither combination shows up as a key event: the list at the end holds the close event alone.
TEST_F(MainWindowTest, AltEnterTogglesOnlyWhenNotRepeatedAndAltF4Closes) {
  Send(platform::kMsgSysKeyDown, 0x0D, 1 | platform::kKeyAltDown);
  Send(platform::kMsgSysKeyDown, 0x0D, 1 | platform::kKeyAltDown | platform::kKeyWasDown);
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"Toggle"}));

  SetCloseEnabled(0);
  Send(platform::kMsgSysKeyDown, 0x73, 1 | platform::kKeyAltDown);
  // Alt+F4 is not acted on at once but queues a message, so the pump has work to do. With closing
  // disabled, that message ends as a script event.
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(services_.events, (std::vector<PostedEvent>{{kScriptEventClose, 0, 0}}));
}

// Before the running flag is set, size and activation messages reach no service, yet the window
// still records that it is minimised. Afterwards the same messages mute, pause and resume.
TEST_F(MainWindowTest, MinimisingAndActivationFollowTheRunningFlag) {
  Send(platform::kMsgSize, platform::kSizeMinimised);
  Send(platform::kMsgActivate, 0);
  EXPECT_TRUE(services_.calls.empty());  // start-up has not finished
  EXPECT_EQ(IsMainWindowRestored(), 0u);

  SetEngineRunning(1);
  Send(platform::kMsgSize, platform::kSizeMinimised);
  // The size travels packed in one value, height in the upper half and width in the low 16 bits:
  // 800 by 600 here.
  Send(platform::kMsgSize, platform::kSizeRestored, (600 << 16) | 800);
  Send(platform::kMsgActivate, 0);
  Send(platform::kMsgActivate, 1);
  // The order matters as well as the content. The clock is paused twice but resumed once, at the
  // very end, when the window becomes active again.
  EXPECT_EQ(services_.calls,
            (std::vector<std::string>{"MuteAll", "MuteMovies", "PauseClock", "UnmuteAll",
                                      "UnmuteMovies", "PauseClock", "ResumeClock"}));
  EXPECT_EQ(IsMainWindowRestored(), 1u);
  EXPECT_EQ(IsMainWindowActive(), 1u);
}

// While the movie player plays, a restored or resized window gives it the client size; a
// minimised one does not.
TEST_F(MainWindowTest, ResizingHandsThePlayingMoviePlayerTheClientSize) {
  int width = 0;
  int height = 0;
  platform::GetClientSize(GetMainWindow(), width, height);
  // The expected text uses the window's real client size. The size messages below carry no
  // dimensions, so the handler has to ask the window itself.
  const std::string size = "MovieSize " + std::to_string(width) + "x" + std::to_string(height);
  Send(platform::kMsgSize, platform::kSizeRestored);
  EXPECT_TRUE(services_.calls.empty());
  services_.movie_player_playing = true;
  Send(platform::kMsgSize, platform::kSizeMinimised);
  Send(platform::kMsgSize, platform::kSizeRestored);
  Send(platform::kMsgSize, platform::kSizeMaximised);
  // Three messages give two entries, for the restored and the maximised state. The running flag is
  // unset, so no muting or pausing mixes into the list.
  EXPECT_EQ(services_.calls, (std::vector<std::string>{size, size}));
}

// A user event passes its two parameters on unchanged, 5 and 6. A drop event carries only zeros;
// its path is kept apart in dropped_path, where the script fetches it.
TEST_F(MainWindowTest, UserEventsAndDroppedFilesReachTheScripts) {
  EXPECT_EQ(Send(kUserEventMessage, 5, 6), 0);
  platform::WindowMessage drop;
  drop.window = GetMainWindow();
  drop.message = platform::kMsgDropFiles;
  // The system names the file as Linux does; the script reads the engine's form.
  drop.text = "/home/a/game.arc";
  MainWindowProc(drop);
  EXPECT_EQ(services_.events,
            (std::vector<PostedEvent>{{kScriptEventUser, 5, 6}, {kScriptEventDrop, 0, 0}}));
  EXPECT_EQ(services_.dropped_path, "\\home\\a\\game.arc");
  // While the script has drops switched off, a drop posts and stores nothing.
  services_.drop_enabled = false;
  drop.text = "/home/a/other.arc";
  MainWindowProc(drop);
  EXPECT_EQ(services_.events.size(), 2u);
  EXPECT_EQ(services_.dropped_path, "\\home\\a\\game.arc");
}

TEST_F(MainWindowTest, HandOverCopiesAtMostTheStoreAndEndsTheText) {
  std::string long_path(1000, 'p');
  // The sender's number, passed as the first parameter, also forms the name of the shared block.
  // The block has to stay alive until Send returns, since the window opens it by that name during
  // the call.
  auto block = platform::SharedMemory::Create(FormatMappingName(0x00c0ffee), long_path.size() + 1);
  ASSERT_NE(block, nullptr);
  std::memcpy(block->data(), long_path.c_str(), long_path.size() + 1);
  Send(kHandOverMessage, 0x00c0ffee, static_cast<std::int64_t>(long_path.size() + 1));
  // The text is 1000 characters long, but the store keeps one place for the terminator, so
  // kDroppedPathSize - 1 characters remain. A cut path is still announced with one drop event.
  EXPECT_EQ(services_.dropped_path, std::string(kDroppedPathSize - 1, 'p'));
  EXPECT_EQ(services_.events, (std::vector<PostedEvent>{{kScriptEventDrop, 0, 0}}));

  // A block that is not there: nothing is posted.
  Send(kHandOverMessage, 0x12345678, 10);
  EXPECT_EQ(services_.events.size(), 1u);
}

// A watch is found by its number and message together. Taking returns 1 as long as the watch
// exists, even with nothing new, so callers must look at the arrived field; 0 means there is no
// such watch.
TEST_F(MainWindowTest, WatchedMessagesKeepTheLatestArrival) {
  WatchWindowMessage(7, 0x0200);
  WatchWindowMessage(8, 0x0201);
  Send(0x0200, 1, 0x00050004);
  Send(0x0200, 2, 0x00070006);
  WatchedMessageRecord out;
  ASSERT_EQ(TakeWatchedWindowMessage(out, 7, 0x0200), 1);
  // Two messages came in, yet the field reads 1: it is a flag and not a count, and the second
  // message overwrote the first.
  EXPECT_EQ(out.arrived, 1u);
  EXPECT_EQ(out.wparam, 2u);
  EXPECT_EQ(out.lparam, 0x00070006u);
  ASSERT_EQ(TakeWatchedWindowMessage(out, 7, 0x0200), 1);
  EXPECT_EQ(out.arrived, 0u);  // taken once
  ASSERT_EQ(TakeWatchedWindowMessage(out, 8, 0x0201), 1);
  EXPECT_EQ(out.arrived, 0u);
  UnwatchWindowMessage(7, 0x0200);
  EXPECT_EQ(TakeWatchedWindowMessage(out, 7, 0x0200), 0);
}

TEST_F(MainWindowTest, ShowingAndTheWindowedClientSize) {
  EXPECT_EQ(ShowMainWindow(true), 1u);
  EXPECT_EQ(IsMainWindowShown(), 1u);
  // Hiding also returns 1, so the result reports success and not the earlier visibility.
  EXPECT_EQ(ShowMainWindow(false), 1u);
  EXPECT_EQ(IsMainWindowShown(), 0u);

  int w = 0;
  int h = 0;
  platform::GetScreenSize(w, h);
  // Twice the screen in both directions keeps its proportions and is accepted, although it is
  // larger than the screen.
  EXPECT_EQ(SetWindowedClientSize(w * 2, h * 2), 0u);
  int mw = 0;
  int mh = 0;
  GetWindowedClientSize(mw, mh);
  EXPECT_EQ(mw, w * 2);
  // Doubling only the height breaks the proportion and is refused. A pair of zeros, next, is
  // exempt from that rule.
  EXPECT_EQ(SetWindowedClientSize(w, h * 2), kAspectRatioMismatch);
  EXPECT_EQ(SetWindowedClientSize(0, 0), 0u);

  DestroyMainWindow();
  EXPECT_EQ(ShowMainWindow(true), 0u);
}

TEST_F(MainWindowTest, OtherProcessesReachOnlyTheHandOverAndTheUserEvent) {
  // A peer on the instance channel: its messages arrive with a reply token.
  for (std::uint32_t number : {platform::kMsgClose, platform::kMsgQuit, kUserEventMessage}) {
    platform::WindowMessage m;
    m.window = GetMainWindow();
    m.message = number;
    m.wparam = 9;
    m.reply = 1;
    platform::PostWindowMessage(m);
  }
  // A result of 1 rather than -1 shows that the foreign quit did not end the loop. The foreign
  // close left no trace either: there is no close event and the window still exists.
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(services_.events, (std::vector<PostedEvent>{{kScriptEventUser, 9, 0}}));
  EXPECT_NE(GetMainWindow(), 0u);
}

TEST_F(MainWindowTest, DialogsCentreWithTheStoredSizeOnce) {
  int sw = 0;
  int sh = 0;
  platform::GetScreenSize(sw, sh);
  // A zero side or one wider than the screen is refused; the valid size is stored after both
  // refusals.
  EXPECT_EQ(SetNextDialogSize(0, 10), kDialogSizeRefused);
  EXPECT_EQ(SetNextDialogSize(sw + 1, 10), kDialogSizeRefused);
  ASSERT_EQ(SetNextDialogSize(200, 100), 0u);
  platform::WindowId main = GetMainWindow();
  CenterWindowOnScreen(main);
  int x = 0;
  int y = 0;
  platform::GetTopWindowPosition(main, x, y);
  // The main window stands in for a dialog. On a 1024 by 768 screen, for example, the stored 200
  // by 100 would give x = 412 and y = 334.
  EXPECT_EQ(x, (sw - 200) / 2);
  EXPECT_EQ(y, (sh - 100) / 2);
  CenterWindowOnScreen(main);  // the stored size was used up: the window's own size counts
  platform::GetTopWindowPosition(main, x, y);
  EXPECT_EQ(x, (sw - 800) / 2);
  EXPECT_EQ(y, (sh - 600) / 2);
}

TEST_F(MainWindowTest, StoredShowPositionIsUsedOnce) {
  SetNextShowPosition(12, 34);
  ShowMainWindow(true);
  int x = 0;
  int y = 0;
  platform::GetTopWindowPosition(GetMainWindow(), x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  // The window is moved by hand before it is hidden and shown again. If the stored 12, 34 were
  // still in force, the second showing would put it back there.
  platform::MoveTopWindow(GetMainWindow(), 50, 60);
  ShowMainWindow(false);
  ShowMainWindow(true);
  platform::GetTopWindowPosition(GetMainWindow(), x, y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 60);
}

// The first change, at 0 ms, would be due at 500. The second, at 499 ms, puts that off to 999, so
// the call at 500 does nothing and the one at 999 does the work.
TEST_F(MainWindowTest, DeviceChangesAreRescannedHalfASecondLater) {
  // The engine clock reads 0 at its first reading and follows the tick from there.
  platform::ManualTickSource tick{1000};
  platform::SetTickSourceForTesting(&tick);
  ResetEngineClockForTesting();
  GetMilliseconds();
  services_.monitors = 2;
  Send(platform::kMsgDeviceChange);
  tick.Advance(499);
  RescanDevicesIfDue();
  EXPECT_TRUE(services_.calls.empty());
  Send(platform::kMsgDeviceChange);  // a later change moves the time on
  tick.Advance(1);
  RescanDevicesIfDue();
  EXPECT_TRUE(services_.calls.empty());
  tick.Advance(499);
  RescanDevicesIfDue();
  RescanDevicesIfDue();  // once per change
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"RescanControllers", "Reapply recreate"}));
  // A display change needs no waiting and no rescan call: its entry is there as soon as the
  // message returns.
  Send(platform::kMsgDisplayChange);
  EXPECT_EQ(services_.calls.back(), "Reapply");
  // The tick source is a local of this test and the fixture's tear-down does not reset it, so it
  // must be unhooked here. Only EXPECT checks come before, so a failed one still reaches this
  // line.
  platform::SetTickSourceForTesting(nullptr);
  ResetEngineClockForTesting();
}

// The reply is the icon's id as an integer, 0 for none. The second small kind shares the id of the
// first, and the sizes are 16 and 32 pixels.
TEST_F(MainWindowTest, TheWindowAnswersWithTheProgramIconOfEachKind) {
  const std::int64_t small = Send(platform::kMsgGetIcon, platform::kIconSmall);
  const std::int64_t big = Send(platform::kMsgGetIcon, platform::kIconBig);
  ASSERT_NE(small, 0);
  ASSERT_NE(big, 0);
  EXPECT_EQ(Send(platform::kMsgGetIcon, platform::kIconSmall2), small);
  EXPECT_EQ(platform::GetIconSize(static_cast<platform::IconId>(small)), 16);
  EXPECT_EQ(platform::GetIconSize(static_cast<platform::IconId>(big)), 32);
  EXPECT_EQ(Send(platform::kMsgGetIcon, 3), 0);  // no such kind
}

class CursorShapesTest : public MainWindowTest {
 protected:
  // What the window shows after the system asked it for a cursor.
  platform::CursorId ShownFor(std::uint32_t shape) {
    EXPECT_TRUE(SetCursorShape(shape));
    // The message names the window, with the hit area in the low half of the last parameter and
    // the mouse message in the upper half. It must be pumped before the active cursor is read.
    platform::PostWindowMessage(GetMainWindow(), platform::kMsgSetCursor, GetMainWindow(),
                                (platform::kMsgMouseMove << 16) | platform::kHitClient);
    EXPECT_EQ(PumpMessages(), 1);
    return platform::GetActiveCursor();
  }
};

TEST_F(CursorShapesTest, EveryShapeWithoutACursorOfItsOwnShowsTheArrow) {
  ASSERT_TRUE(LoadCursors());
  EXPECT_EQ(GetCursorShape(), kCursorShapeArrow);
  const platform::CursorId arrow = platform::LoadArrowCursor();
  const platform::CursorId own = ShownFor(kCursorShapeProgram);
  EXPECT_NE(own, 0u);
  EXPECT_NE(own, arrow);
  for (std::uint32_t shape : {0u, 2u, 3u, 4u}) {
    SCOPED_TRACE(shape);
    // Goes back to the program's cursor in every round, so that an arrow seen next comes from this
    // shape and is not left over from the round before.
    ShownFor(kCursorShapeProgram);
    EXPECT_EQ(ShownFor(shape), arrow);
  }
  // A refused shape leaves the choice alone: 4, the last one in the loop, still stands.
  EXPECT_FALSE(SetCursorShape(5));
  EXPECT_EQ(GetCursorShape(), 4u);

  // Loading the cursors again chooses the arrow.
  ASSERT_TRUE(SetCursorShape(kCursorShapeProgram));
  ASSERT_TRUE(LoadCursors());
  EXPECT_EQ(GetCursorShape(), kCursorShapeArrow);
}

TEST_F(CursorShapesTest, AProgramCursorThatCannotBeReadLeavesItsSlotEmpty) {
  static const unsigned char broken[] = {'B', 'M', 0, 0};
  // The replacement must be in place before the cursors are loaded. Its four bytes are too few for
  // a bitmap header, so reading it fails while the arrow still loads.
  const platform::ResourceRegistration replaced("CURSOR", kProgramCursorResource, broken,
                                                sizeof broken);
  ASSERT_TRUE(LoadCursors());  // the arrow alone decides
  EXPECT_EQ(ShownFor(kCursorShapeProgram), platform::LoadArrowCursor());
}

}  // namespace
}  // namespace kve
