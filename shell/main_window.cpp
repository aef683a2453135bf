/*
 * Creates, runs and destroys the engine's main window and turns its messages into service calls
 * and script events. PumpMessages takes messages from the platform, lets Addressee pick the window
 * each is for, and passes them to MainWindowProc or to a procedure set with SetWindowProcedure.
 * Everything remembered between messages lives in one WindowState reached through W().
 * CreateMainWindow has to run before ShowMainWindow has any effect, and closing ends in a quit
 * message that makes PumpMessages return -1. A device change only sets a time, so
 * RescanDevicesIfDue must be called regularly.
 */
#include "shell/main_window.h"

#include <cmath>
#include <list>
#include <map>
#include <utility>

#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "platform/input/touch.h"
#include "platform/system/named_objects.h"
#include "platform/system/resources.h"
#include "shell/cursor_shapes.h"
#include "shell/shell_services.h"
#include "shell/single_instance.h"
#include "shell/startup_state.h"
#include "shell/touch_input.h"

namespace kve {
namespace {

// Virtual-key codes the procedure itself looks at.
constexpr std::uint32_t kKeyEnter = 0x0D;
constexpr std::uint32_t kKeyAlt = 0x12;
constexpr std::uint32_t kKeyF4 = 0x73;
constexpr std::uint32_t kKeyF10 = 0x79;

constexpr std::uint32_t kProgramIconResource = 101;
// The small icon goes in title bars, the large one in the task switcher.
constexpr int kSmallIconSize = 16;
constexpr int kLargeIconSize = 32;

// All state is held in one object so that ResetMainWindowState can bring back every default by
// assigning a fresh one. A new field needs a default here that is right for the time before a
// window exists.
struct WindowState {
  // 0 while there is no window; kMsgDestroy sets it back.
  platform::WindowId handle = 0;
  std::uint32_t exists = 0;
  std::uint32_t shown = 0;
  std::uint32_t active = 0;
  // Goes to 0 on a minimise message and returns to 1 only on kSizeRestored; other size messages
  // leave it alone.
  std::uint32_t restored = 1;
  std::uint32_t close_enabled = 1;
  std::uint32_t minimised_by_script = 0;
  // Both sides stay 0 until SetWindowedClientSize has accepted a size.
  int max_client_width = 0;
  int max_client_height = 0;
  // The position is good for one showing: ShowMainWindow uses or drops it and clears this flag.
  bool next_position_valid = false;
  int next_x = 0;
  int next_y = 0;
  int next_dialog_width = 0;  // 0: none stored
  // Means something only while the width is not 0; CenterWindowOnScreen uses the pair once.
  int next_dialog_height = 0;
  std::uint32_t recenter_on_resize = 0;
  bool rescan_due = false;
  std::uint32_t rescan_at = 0;
  std::list<WatchedMessageRecord> watched;
  // The engine's other windows, by id. The main window is not in here; PumpMessages calls
  // MainWindowProc for it directly.
  std::map<platform::WindowId, WindowProcedure> procedures;
  platform::WindowId keyboard_focus = 0;
  struct Region {
    int left, top, right, bottom;
  };
  // Rectangles in the coordinates that mouse presses carry; right and bottom lie just outside the
  // region.
  std::map<platform::WindowId, Region> regions;
  platform::IconId small_icon = 0;
  platform::IconId large_icon = 0;
};

// The state is built at the first call, so other static objects may use it whatever the order in
// which files are initialised.
WindowState& W() {
  static WindowState state;
  return state;
}

// Only a close has a default effect. DestroyMainWindow calls back into MainWindowProc with
// kMsgDestroy before this returns, so the handle is already 0 when the caller goes on.
std::int64_t DefaultWindowProc(const platform::WindowMessage& message) {
  if (message.message == platform::kMsgClose) DestroyMainWindow();
  return 0;
}

// Where the window stands centred on the screen with its current size.
void CentredPosition(platform::WindowId window, int& x, int& y) {
  int screen_width = 0;
  int screen_height = 0;
  int width = 0;
  int height = 0;
  platform::GetScreenSize(screen_width, screen_height);
  platform::GetClientSize(window, width, height);
  // An 800x600 window on a 1920x1080 screen lands at 560, 240. A window larger than the screen
  // gets negative coordinates, which centres it all the same.
  x = (screen_width - width) / 2;
  y = (screen_height - height) / 2;
}

// A key press as the engine counts it: a new press of a virtual button posts the key event.
void PressKey(std::uint32_t key) {
  // Leaving here also skips the display-style toggle, so holding such a key down does not switch
  // the screen back and forth.
  if (!Services().OnVirtualButtonDown(key)) return;
  Services().CountInputEvent();
  Services().PostScriptEvent(kScriptEventKey, key, 0);
  if (Services().IsDisplayStyleKey(key)) Services().RequestDisplayStyleToggle();
}

std::int64_t OnSize(const platform::WindowMessage& message) {
  bool running = IsEngineRunning() != 0;
  // Minimising while the engine runs silences sound and movies and pauses the clock. The restore
  // branch below brings back the sound only; the clock goes on when OnActivate sees the window
  // active again.
  if (message.wparam == platform::kSizeMinimised) {
    if (running) {
      Services().MuteAll();
      Services().MuteMovies(true);
      Services().PauseClock();
    }
    W().restored = 0;
    return 0;
  }
  // Reached for each size other than minimised, so the video follows the client area. A minimised
  // window has returned before this and cannot shrink the video.
  if (Services().IsMoviePlayerPlaying()) {
    int width = 0;
    int height = 0;
    platform::GetClientSize(W().handle, width, height);
    Services().SetMoviePlayerVideoSize(width, height);
  }
  if (message.wparam == platform::kSizeRestored) {
    if (running) {
      Services().UnmuteAll();
      Services().MuteMovies(false);
    }
    // A hidden window is placed when it is shown, and in full screen there is no window position
    // to correct.
    if (W().shown != 0 && Services().IsWindowMode()) {
      int x = 0;
      int y = 0;
      platform::GetTopWindowPosition(W().handle, x, y);
      // A new size re-centres when scripts asked for it; a window that ended up off every
      // monitor comes back to the screen.
      if ((running && W().recenter_on_resize != 0) || !Services().IsPositionOnMonitor(x, y)) {
        // Overwrites the position just read with the centred one for the new size.
        CentredPosition(W().handle, x, y);
        platform::MoveTopWindow(W().handle, x, y);
      }
    }
    W().restored = 1;
  }
  return 0;
}

std::int64_t OnActivate(const platform::WindowMessage& message) {
  // Activation by a click may carry a number other than 1, so any non-zero value counts. This flag
  // and the screen saver are set before the check for a running engine and so are right during
  // start-up too.
  W().active = message.wparam != 0 ? 1 : 0;
  // No screen saver while the engine is in front.
  platform::SetScreenSaverAllowed(W().active == 0);
  if (IsEngineRunning() == 0) return 0;
  if (W().active != 0) {
    Services().ResumeClock();
    Services().ResumeBitmapMovies();
    // A window can become active while still minimised. The flag then stays, and $800E goes on
    // answering 1 until the window is really back.
    if (!platform::IsWindowMinimised(W().handle)) W().minimised_by_script = 0;
  } else {
    Services().PauseClock();
    if (Services().PauseWhenInactive()) Services().PauseBitmapMovies();
  }
  return 0;
}

// Windows-style system key messages come for keys pressed together with Alt, and for F10 even
// without it. Enter with Alt switches the display style, F4 with Alt closes, and F10 is passed on
// like an ordinary key; other keys are ignored here.
std::int64_t OnSystemKeyDown(const platform::WindowMessage& message) {
  auto key = static_cast<std::uint32_t>(message.wparam);
  // Keyboard repeat sends the message again with this bit set. Without the test, holding Alt and
  // Enter would toggle the screen mode over and over.
  bool repeated = (static_cast<std::uint64_t>(message.lparam) & platform::kKeyWasDown) != 0;
  if (key == kKeyEnter) {
    if (!platform::IsWindowMinimised(W().handle) && !repeated)
      Services().RequestDisplayStyleToggle();
  } else if (key == kKeyF4) {
    // Posted and not carried out at once, so the close goes through MainWindowProc and obeys
    // SetCloseEnabled.
    platform::PostWindowMessage(W().handle, platform::kMsgClose, 0, 0);
  } else if (key == kKeyF10) {
    PressKey(key);
  }
  return 0;
}

std::int64_t OnSystemKeyUp(const platform::WindowMessage& message) {
  auto key = static_cast<std::uint32_t>(message.wparam);
  // The press of Alt is ignored in OnSystemKeyDown and counted only now, as a press and a release
  // in a row. While Alt is merely held down, these handlers do not report it as pressed.
  if (key == kKeyAlt) {
    PressKey(key);
    Services().OnVirtualButtonUp(key);
  } else if (key == kKeyF10) {
    Services().OnVirtualButtonUp(key);
  }
  return 0;
}

std::int64_t OnHandOver(const platform::WindowMessage& message) {
  char path[kDroppedPathSize];
  if (ReceiveMappedData(path, static_cast<std::uint64_t>(message.lparam),
                        static_cast<std::uint32_t>(message.wparam)) == 0) {
    // The same event as for a file dropped on the window, but the IsFileDropEnabled setting is not
    // asked here; it governs kMsgDropFiles only.
    Services().PostScriptEvent(kScriptEventDrop, 0, 0);
    Services().StoreDroppedPath(path);
  }
  return 0;
}

// The window is repainted only while the engine presents; a playing movie owns the picture.
std::int64_t OnPaint() {
  if (!Services().IsPresentationOn()) return 0;
  // Before the engine runs there is no frame to draw, so the client area is filled with black.
  if (IsEngineRunning() == 0) {
    Services().FillClientBlack();
  } else if (Services().IsScreenMoviePlaying() || Services().IsMoviePlayerPlaying()) {
    // A screen movie gets no repaint at all, since drawing a frame would cover its picture. Only
    // the movie player is asked to show its image again.
    if (Services().IsMoviePlayerPlaying()) Services().RepaintMoviePlayerVideo();
  } else if (!Services().IsExclusiveScreenWithoutDialog()) {
    Services().RenderFrame();
  }
  return 0;
}

// The program icon at both sizes. The system gives a window one icon and scales it where it
// needs a smaller one, so the window gets the large icon; the small one answers kMsgGetIcon.
void GiveWindowItsIcon(platform::WindowId window) {
  auto blob = platform::FindResourceBlob("ICON", kProgramIconResource);
  // Without the resource both icon ids stay 0, and that is then the answer to kMsgGetIcon.
  if (!blob) return;
  W().small_icon = platform::CreateIconFromBmp(*blob, kSmallIconSize);
  W().large_icon = platform::CreateIconFromBmp(*blob, kLargeIconSize);
  platform::SetWindowIcon(window, W().large_icon);
}

bool IsMouseMessage(std::uint32_t message) {
  // Relies on the mouse messages being numbered in one block, as in Windows, where it runs from
  // WM_MOUSEMOVE (0x200) to WM_MOUSEHWHEEL (0x20E).
  return message >= platform::kMsgMouseMove && message <= platform::kMsgMouseHorizontalWheel;
}

// System key messages are left out on purpose of routing: keys pressed with Alt reach the main
// window even while another window has the keyboard.
bool IsKeyboardMessage(std::uint32_t message) {
  return message == platform::kMsgKeyDown || message == platform::kMsgKeyUp ||
         message == platform::kMsgChar || message == platform::kMsgImeChar ||
         message == platform::kMsgImeComposition;
}

// The second of two quick clicks comes as a double-click message in place of a button-down, so it
// has to count as a press too. Moves, releases and wheel turns do not count and stay with the main
// window.
bool IsPress(std::uint32_t message) {
  switch (message) {
    case platform::kMsgLeftButtonDown:
    case platform::kMsgLeftButtonDoubleClick:
    case platform::kMsgRightButtonDown:
    case platform::kMsgRightButtonDoubleClick:
    case platform::kMsgMiddleButtonDown:
    case platform::kMsgMiddleButtonDoubleClick:
      return true;
    default:
      return false;
  }
}

// The window of the engine's own that a message of the main window is for: the one with the
// keyboard for keyboard messages, the one whose region holds a press; else the main window.
platform::WindowId Addressee(const platform::WindowMessage& message) {
  if (IsKeyboardMessage(message.message) && W().keyboard_focus != 0) return W().keyboard_focus;
  if (IsPress(message.message)) {
    // The low 16 bits hold x and the next 16 hold y: 0x00640032 means x 50, y 100. The cast to a
    // signed type matters for points left of or above the client area, where 0xFFFF means -1.
    const int x = static_cast<std::int16_t>(message.lparam & 0xFFFF);
    const int y = static_cast<std::int16_t>((message.lparam >> 16) & 0xFFFF);
    // The map is walked in ascending order of window id and the first hit wins, so where regions
    // overlap the lower id gets the press. The edges on the right and bottom are excluded, so of
    // two regions side by side only one claims the border.
    for (const auto& [window, r] : W().regions) {
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return window;
    }
  }
  return W().handle;
}

}  // namespace

int CreateMainWindow() {
  constexpr int kClientWidth = 800;  // the default entry of the screen-size table
  constexpr int kClientHeight = 600;
  int screen_width = 0;
  int screen_height = 0;
  platform::InitVideo();
  // The test below works in whole numbers and triggers from a ratio of 2.5. For 3840x1080, 3840 *
  // 4 / 1080 gives 14, so the width is halved to 1920 and the window starts at x 560. A single
  // 2560x1080 monitor gives 9 and keeps its full width.
  platform::GetScreenSize(screen_width, screen_height);
  // Two monitors side by side report one wide screen: centre on the first half.
  if (screen_width * 4 / screen_height >= 10) screen_width /= 2;
  // The launcher-mode flag is always set, so no stored position is ever used.
  int x = (screen_width - kClientWidth) / 2;
  int y = (screen_height - kClientHeight) / 2;
  platform::WindowId window =
      platform::CreateTopWindow(GetWindowTitle(), x, y, kClientWidth, kClientHeight);
  if (window == 0) {
    ShowErrorBox("メインウィンドウの生成に失敗しました");
    return 0;
  }
  W().handle = window;
  GiveWindowItsIcon(window);
  platform::SetScreenSaverAllowed(true);  // until the window comes to the front
  // The create message is made here and handed straight to the procedure, which sets the exists
  // flag; ShowMainWindow refuses to do anything before that. It also passes the list of watched
  // messages like any other message.
  platform::WindowMessage create;
  create.window = window;
  create.message = platform::kMsgCreate;
  MainWindowProc(create);
  // Opened last, so that a message from another process finds a finished window. DestroyMainWindow
  // closes the channel first for the same reason.
  platform::OpenInstanceChannel(MainWindowChannelName(), window);
  return 1;
}

void DestroyMainWindow() {
  // The destroy message sets the handle to 0, so a second call does nothing.
  if (W().handle == 0) return;
  platform::CloseInstanceChannel();
  platform::DestroyTopWindow(W().handle);
  platform::WindowMessage destroy;
  // Must be filled in before the call, because MainWindowProc clears the stored handle while it
  // handles this message and then posts the quit.
  destroy.window = W().handle;
  destroy.message = platform::kMsgDestroy;
  MainWindowProc(destroy);
}

platform::WindowId GetMainWindow() { return W().handle; }
std::uint32_t IsMainWindowShown() { return W().shown; }
std::uint32_t IsMainWindowActive() { return W().active; }
std::uint32_t IsMainWindowRestored() { return W().restored; }

std::int64_t MainWindowProc(const platform::WindowMessage& message) {
  // Runs before the switch, whose cases return, so a watched message is recorded however it is
  // handled. Several keys may watch the same message, hence no early end. A second arrival
  // overwrites the values of one not yet taken.
  for (WatchedMessageRecord& watched : W().watched) {
    if (watched.message != message.message) continue;
    watched.arrived = 1;
    watched.wparam = message.wparam;
    watched.lparam = static_cast<std::uint64_t>(message.lparam);
  }
  switch (message.message) {
    case platform::kMsgCreate:
      W().exists = 1;
      return 0;
    case platform::kMsgDestroy:
      W().exists = 0;
      W().handle = 0;
      platform::PostQuit(0);
      return 0;
    case platform::kMsgSize:
      return OnSize(message);
    case platform::kMsgActivate:
      return OnActivate(message);
    case platform::kMsgPaint:
      return OnPaint();
    case platform::kMsgClose:
      Services().CountInputEvent();
      // The text entry box goes before the window it belongs to. With closing switched off nothing
      // is destroyed; the script gets the close event below and decides for itself.
      if (W().close_enabled != 0) {
        Services().DestroyTextEntryBox();
        return DefaultWindowProc(message);
      }
      Services().PostScriptEvent(kScriptEventClose, 0, 0);
      return 0;
    case platform::kMsgDisplayChange:
      Services().ScheduleScreenModeReapply(false);
      return 0;
    case platform::kMsgSetCursor:
      ShowChosenCursor();
      return 0;
    case platform::kMsgGetIcon:
      if (message.wparam == platform::kIconBig) return W().large_icon;
      if (message.wparam == platform::kIconSmall || message.wparam == platform::kIconSmall2)
        return W().small_icon;
      return 0;
    case platform::kMsgDeviceChange:
      ScheduleDeviceRescan();
      return 0;
    case platform::kMsgKeyDown: {
      auto key = static_cast<std::uint32_t>(message.wparam);
      // Letting the button go first makes the next line see a new press. For keys with a user
      // value, each repeat of a held key therefore posts its own key event; for other keys
      // PressKey drops the repeats.
      if (Services().KeyHasUserValue(key)) Services().OnVirtualButtonUp(key);
      PressKey(key);
      return 0;
    }
    case platform::kMsgKeyUp:
      Services().OnVirtualButtonUp(static_cast<std::uint32_t>(message.wparam));
      return 0;
    case platform::kMsgSysKeyDown:
      return OnSystemKeyDown(message);
    case platform::kMsgSysKeyUp:
      return OnSystemKeyUp(message);
    case platform::kMsgDropFiles:
      if (!Services().IsFileDropEnabled()) return 0;
      Services().PostScriptEvent(kScriptEventDrop, 0, 0);
      Services().OnDropFiles(message.text);
      return 0;
    case kScreenMovieMessage:
      Services().OnScreenMovieEvents();
      return 0;
    case kBitmapMovieMessage:
      Services().OnBitmapMovieEvent(message.lparam);
      return 0;
    case kMoviePlayerMessage:
      Services().OnMoviePlayerEvent(message.wparam, message.lparam);
      return 0;
    case kHandOverMessage:
      return OnHandOver(message);
    case platform::kMsgTouch:
      return OnTouchMessage(message) != 0 ? 0 : DefaultWindowProc(message);
    case platform::kMsgGesture:
      return OnGestureMessage(message) != 0 ? 0 : DefaultWindowProc(message);
    case kUserEventMessage:
      Services().PostScriptEvent(kScriptEventUser, message.wparam,
                                 static_cast<std::uint64_t>(message.lparam));
      return 0;
    default:
      if (IsMouseMessage(message.message))
        Services().OnMouseMessage(message.message, message.wparam, message.lparam);
      return DefaultWindowProc(message);
  }
}

// Empties the queue and returns how many messages were handled, or -1 as soon as a quit message
// turns up; anything queued behind the quit is left unread. Messages refused from other processes
// are not counted.
int PumpMessages() {
  int count = 0;
  platform::WindowMessage message;
  while (platform::PeekWindowMessage(message)) {
    // Other processes may send the hand-over and the user event, nothing else.
    if (message.reply != 0 && message.message != kHandOverMessage &&
        message.message != kUserEventMessage) {
      // A refused message is still answered, since its sender may be waiting for the reply.
      platform::ReplyToMessage(message, 0);
      continue;
    }
    if (message.message == platform::kMsgQuit) return -1;
    std::int64_t result = 0;
    // Only messages for the main window are redirected. Writing the new id into the message lets
    // the branches below, and the procedure itself, treat it as if it had been sent to that
    // window.
    if (message.window != 0 && message.window == W().handle) message.window = Addressee(message);
    // Messages for windows that are gone are dropped.
    if (message.window == 0 || message.window == W().handle) {
      result = MainWindowProc(message);
    } else if (auto it = W().procedures.find(message.window); it != W().procedures.end()) {
      // A copy: the procedure may remove itself.
      WindowProcedure procedure = it->second;
      result = procedure(message);
    }
    platform::ReplyToMessage(message, result);
    ++count;
  }
  return count;
}

void SetWindowProcedure(platform::WindowId window, WindowProcedure procedure) {
  // An empty procedure removes the window, together with its region and its hold on the keyboard.
  // If either stayed behind, Addressee would still pick the window, PumpMessages would find no
  // procedure for it, and those presses or keys would be lost to the main window.
  if (procedure) {
    W().procedures[window] = std::move(procedure);
  } else {
    W().procedures.erase(window);
    W().regions.erase(window);
    if (W().keyboard_focus == window) W().keyboard_focus = 0;
  }
}

// Passing 0 gives the keyboard back to the main window.
void SetKeyboardFocusWindow(platform::WindowId window) { W().keyboard_focus = window; }
platform::WindowId GetKeyboardFocusWindow() { return W().keyboard_focus; }

void SetChildRegion(platform::WindowId window, int left, int top, int right, int bottom) {
  // A rectangle without area takes the window out of the search, so its presses go to the main
  // window again. Otherwise a new rectangle replaces the old one.
  if (right <= left || bottom <= top) {
    W().regions.erase(window);
  } else {
    W().regions[window] = {left, top, right, bottom};
  }
}

std::uint32_t ShowMainWindow(bool show) {
  if (W().exists == 0) return 0;
  // The move comes before the showing, so the window does not appear at its old place first.
  if (show && W().next_position_valid && Services().IsWindowMode())
    platform::MoveTopWindow(W().handle, W().next_x, W().next_y);
  // Dropped in full screen as well, so that an old position cannot move the window at some later
  // showing.
  if (show) W().next_position_valid = false;
  platform::ShowTopWindow(W().handle, show);
  W().shown = show ? 1 : 0;
  // Asks the platform who has the focus now, without waiting for an activate message to come
  // through the queue.
  W().active = show && platform::GetFocusWindow() == W().handle ? 1 : 0;
  return 1;
}

void SetNextShowPosition(int x, int y) {
  W().next_x = x;
  W().next_y = y;
  W().next_position_valid = true;
}

void StoreNextShowPosition(const int* xy) {
  // With no position given, the centre is worked out at once from the present window size; a size
  // change between now and the showing does not alter it.
  if (xy != nullptr) {
    SetNextShowPosition(xy[0], xy[1]);
    return;
  }
  int x = 0;
  int y = 0;
  CentredPosition(W().handle, x, y);
  SetNextShowPosition(x, y);
}

void CenterWindowOnScreen(platform::WindowId window) {
  int width = 0;
  int height = 0;
  if (W().next_dialog_width != 0) {
    width = W().next_dialog_width;
    height = W().next_dialog_height;
    // The stored size serves one dialog. Left in place, it would put later windows of another size
    // off centre.
    W().next_dialog_width = W().next_dialog_height = 0;
  } else {
    platform::GetClientSize(window, width, height);
  }
  int screen_width = 0;
  int screen_height = 0;
  platform::GetScreenSize(screen_width, screen_height);
  platform::MoveTopWindow(window, (screen_width - width) / 2, (screen_height - height) / 2);
}

ResultCode SetNextDialogSize(int width, int height) {
  int screen_width = 0;
  int screen_height = 0;
  platform::GetScreenSize(screen_width, screen_height);
  // Zero has to be refused because a width of 0 means that nothing is stored. A refusal leaves an
  // earlier stored size as it was.
  if (width <= 0 || height <= 0 || width > screen_width || height > screen_height)
    return kDialogSizeRefused;
  W().next_dialog_width = width;
  W().next_dialog_height = height;
  return 0;
}

void SetRecenterOnResize(std::uint32_t on) { W().recenter_on_resize = on; }

void ScheduleDeviceRescan() {
  W().rescan_due = true;
  // Each further device message moves the time on, so a burst of them, as when one device is
  // plugged in, leads to a single rescan after the last.
  W().rescan_at = GetEngineMilliseconds() + kDeviceRescanDelayMs;
}

void RescanDevicesIfDue() {
  // The difference is read as signed so that the test survives the 32-bit counter starting again
  // at 0. With the rescan due at 0x00000010 and the clock at 0xFFFFFFF0, the difference is -32 and
  // the rescan waits, where a plain comparison would run it too early.
  if (!W().rescan_due || static_cast<std::int32_t>(GetEngineMilliseconds() - W().rescan_at) < 0)
    return;
  // Cleared before the work, so that a rescan scheduled during it is not lost.
  W().rescan_due = false;
  Services().RescanControllers();
  // The screen mode is applied again only when the number of monitors has changed; a new
  // controller alone does not disturb the display.
  if (Services().RescanMonitors() != Services().DisplayAdapterCount())
    Services().ScheduleScreenModeReapply(true);
}

void SetCloseEnabled(std::uint32_t enabled) { W().close_enabled = enabled; }
std::uint32_t IsCloseEnabled() { return W().close_enabled; }
void SetMinimisedByScript(std::uint32_t on) { W().minimised_by_script = on; }
std::uint32_t IsMinimisedByScript() { return W().minimised_by_script; }

ResultCode SetWindowedClientSize(int width, int height) {
  int screen_width = 0;
  int screen_height = 0;
  platform::GetScreenSize(screen_width, screen_height);
  // Each side is filled in on its own. On a 1920x1080 screen 0 by 0 becomes the full screen, but 0
  // by 720 becomes 1920x720 and is then refused for its ratio.
  if (width <= 0) width = screen_width;
  if (height <= 0) height = screen_height;
  double screen_ratio = static_cast<double>(screen_width) / screen_height;
  double ratio = static_cast<double>(width) / height;
  // The tolerance lets through sizes that cannot meet the ratio exactly: against 1920x1080
  // (1.7778), 1366x768 (1.7786) is accepted and 1360x768 (1.7708) is refused. A refusal returns
  // before anything is stored, so the former limit stays in force.
  if (std::fabs(screen_ratio - ratio) > 0.001) return kAspectRatioMismatch;
  W().max_client_width = width;
  W().max_client_height = height;
  platform::SetMaximumClientSize(W().handle, width, height);
  return 0;
}

void GetWindowedClientSize(int& width, int& height) {
  width = W().max_client_width;
  height = W().max_client_height;
}

void WatchWindowMessage(std::uint64_t key, std::uint32_t message) {
  // Asking twice for the same pair keeps the existing record, including a message that has arrived
  // and has not been taken yet.
  for (const WatchedMessageRecord& watched : W().watched)
    if (watched.key == key && watched.message == message) return;
  WatchedMessageRecord record;
  record.key = key;
  record.message = message;
  W().watched.push_back(record);
}

void UnwatchWindowMessage(std::uint64_t key, std::uint32_t message) {
  W().watched.remove_if([&](const WatchedMessageRecord& watched) {
    return watched.key == key && watched.message == message;
  });
}

int TakeWatchedWindowMessage(WatchedMessageRecord& out, std::uint64_t key, std::uint32_t message) {
  for (WatchedMessageRecord& watched : W().watched) {
    if (watched.key != key || watched.message != message) continue;
    // Copied before the flag is cleared, so the caller sees whether the message came. The return
    // value 1 only says that the pair is being watched; out.arrived tells whether there is a
    // message.
    out = watched;
    watched.arrived = 0;
    return 1;
  }
  return 0;
}

void FreeWatchedWindowMessages() { W().watched.clear(); }

// Unlike DestroyMainWindow this sends no destroy message, so no quit is posted and no watcher
// hears of it. The old handle is used before the assignment, which also forgets the registered
// procedures, regions and watched messages.
void ResetMainWindowState() {
  if (W().handle != 0) platform::DestroyTopWindow(W().handle);
  platform::CloseInstanceChannel();
  W() = WindowState{};
}

}  // namespace kve
