/*
 * Decides at each main-loop step whether a frame is due, has it composed by the
 * PresentationServices and puts it on the window. Redraw requests and overlay rectangles gather in
 * one shared state under the kRedrawRequests lock; PresentFrame reads them, picks whole-screen or
 * dirty-region composition, and both end in RenderFrame under the device lock. Screen-mode changes
 * go through SetScreenMode. Re-applications, toggles and late redraws are only noted in the state
 * and happen when UpdateScreenModeState runs, so the main loop needs both calls.
 */
#include "shell/frame_presentation.h"

#include <array>
#include <vector>

#include "interpreter/run/script_exit.h"
#include "interpreter/services/script_locks.h"
#include "platform/presentation/presenter.h"
#include "platform/window/display_mode.h"
#include "platform/window/window.h"
#include "shell/frame_time_stats.h"
#include "shell/main_window.h"
#include "shell/presentation_services.h"
#include "shell/screen_size_table.h"
#include "shell/shell_services.h"
#include "shell/startup_state.h"
#include "shell/window_geometry.h"

namespace kve {
namespace {

// Milliseconds to wait for a lost device before a re-application with a new device is scheduled.
// With pauses of 200 ms that is about 20 steps of PresentFrame.
constexpr std::uint32_t kLostPatience = 4000;
constexpr std::uint32_t kLostPause = 200;
constexpr std::uint32_t kMaxStyleKeys = 15;
constexpr std::uint32_t kStyleResizable = 0x90CE0000;
constexpr std::uint32_t kStyleFixed = 0x90CA0000;

// It starts with a full redraw pending, so the first frame is composed whole, and with an interval
// of 4 ms, at most 250 frames a second. The pending flag, its flags and the overlay rectangles are
// read and changed under kRedrawRequests.
struct State {
  bool redraw_pending = true;
  std::uint32_t redraw_flags = 1;
  std::uint32_t interval = 4;
  std::uint32_t due = 0;
  std::uint32_t frames = 0;
  std::uint32_t screen_update = 1;
  std::uint32_t main_loop_present = 1;
  std::uint32_t forced = 0;
  // 0 means the device is not lost, so a loss at tick 0 is stored as 1.
  std::uint32_t lost_since = 0;
  bool reapply_pending = false;
  bool reapply_recreate = false;
  std::uint32_t reapply_time = 0;
  bool toggle_pending = false;
  std::uint32_t redraw_time = 0;
  bool switching = false;
  std::uint32_t style_keys_on = 0;
  // One slot more than the key limit, so a zero still follows a full list of 15.
  std::array<std::uint8_t, kMaxStyleKeys + 1> style_keys = {};
  std::uint32_t resizable = 0;
  // Set while SetDialogMode(true) is in force for full screen with mouse trails, so that it is
  // called once and undone once on the way back to a window.
  bool trails_bracket = false;
  int desktop_width = 0;
  int desktop_height = 0;
  // Marked for presenting again, under the redraw lock.
  std::vector<InclusiveRect> overlay_rects;
};

State state;

PresentationServices default_presentation;
PresentationServices* presentation = &default_presentation;

std::uint32_t Now() { return DeviceMilliseconds(); }

// Tick times here may wrap; "has come" compares by distance.
bool HasCome(std::uint32_t time) { return static_cast<std::int32_t>(Now() - time) >= 0; }

std::int32_t PresentWholeScreen() {
  {
    // The whole screen holds whatever was marked.
    EngineLockGuard guard(EngineLock::kRedrawRequests);
    // Cleared before composing, so a rectangle marked during composition is kept for a later
    // frame.
    state.overlay_rects.clear();
  }
  BeginFrameTiming();
  bool composed = Presentation().RedrawScreen();
  EndFrameTiming(1);
  if (!composed) return 0;
  Presentation().StopFinishedBitmapMovies();
  return static_cast<std::int32_t>(RenderFrame(0, nullptr, 0, 0));
}

// Composes only what changed and adds the overlay rectangles. With count 2, a list of five and one
// overlay, the list is cut to 2, grows to 3, and those 3 are presented. A count of 0xFFFFFFFF
// presents the whole frame, as does an empty result while forced presenting is on; otherwise an
// empty result presents nothing and gives 0.
std::int32_t PresentDirtyRegions() {
  std::uint32_t count = 0;
  std::vector<InclusiveRect> rects;
  BeginFrameTiming();
  bool composed = Presentation().UpdateScreen(count, rects);
  EndFrameTiming(1);
  if (!composed) return 0;
  Presentation().StopFinishedBitmapMovies();
  std::vector<InclusiveRect> overlays;
  {
    // Only the swap happens under the lock, so marking threads are not held up by the present, and
    // a rectangle is taken once.
    EngineLockGuard guard(EngineLock::kRedrawRequests);
    overlays.swap(state.overlay_rects);
  }
  if (count != 0xFFFFFFFF && rects.size() >= count) {
    rects.resize(count);
    rects.insert(rects.end(), overlays.begin(), overlays.end());
    count = static_cast<std::uint32_t>(rects.size());
  }
  if (count == 0xFFFFFFFF || (count == 0 && state.forced != 0))
    return static_cast<std::int32_t>(RenderFrame(0, nullptr, 0, 0));
  if (count == 0 || rects.size() < count) return 0;
  return static_cast<std::int32_t>(RenderFrame(count, rects.data(), 0, 0));
}

// Tries the cheaper reset first unless a new device is demanded, then creates devices until one
// works. It returns only with success: a user who declines another try leaves through
// UserQuitRequest.
bool ShowDeviceForWindow(std::uint32_t recreate) {
  if (recreate == 0 && ResetDevice(1, 0) == 0) return true;
  for (;;) {
    if (CreateDevice(0) == 0) return true;
    if (!DisplayDeviceAsk("DIRECT3DINITIALIZINGFAILEDDOYOUWANTTOTRYAGAIN")) throw UserQuitRequest{};
  }
}

// The tick at which base / 1000 display refreshes have passed, plus 1 ms. At a refresh rate of 60,
// a base of 3000 gives 50 + 1 = 51 ms from now.
std::uint32_t RedrawDelay(std::uint32_t base) { return Now() + 1 + base / GetRefreshRate(); }

}  // namespace

PresentationServices& Presentation() { return *presentation; }
// The pointer is kept, not owned: the object must outlive its use here. Null brings back the
// default, so Presentation() has an object to return in either case.
void SetPresentationServices(PresentationServices* services) {
  presentation = services != nullptr ? services : &default_presentation;
}

// Stays on the grid of the old due time and lands strictly after now, so missed frames are
// skipped, not made up. Due 100, now 109, interval 4: 9 / 4 + 1 = 3 steps, next due 112. An
// interval of 0 leaves the due time alone, which means no pacing.
std::uint32_t AdvanceDueTime(std::uint32_t due, std::uint32_t now, std::uint32_t interval) {
  if (interval == 0) return due;
  return due + ((now - due) / interval + 1) * interval;
}

// The device is checked before anything is composed, and a lost or just reset one ends the step
// with the redraw request still pending. A playing movie also keeps the frame back.
std::int32_t PresentFrame() {
  // Once the main window is gone (the engine ends to start a program) nothing is shown.
  if (GetMainWindow() == 0) return -1;
  ResultCode device_state = CheckDeviceState();
  if (device_state == kDeviceLost) {
    if (state.lost_since == 0) state.lost_since = Now() == 0 ? 1 : Now();
    if (static_cast<std::int32_t>(Now() - (state.lost_since + kLostPatience)) < 0) {
      DeviceSleep(kLostPause);
      return 1;
    }
    // Patience is over: UpdateScreenModeState will build a new device. Clearing lost_since starts
    // a fresh wait if the loss goes on.
    ScheduleScreenModeReapply(true);
    state.lost_since = 0;
    return -1;
  }
  if (device_state == kDeviceWasReset) {
    if (IsScreenPresentationOn()) state.redraw_time = RedrawDelay(3000);
    state.lost_since = 0;
    return -1;
  }
  if (device_state != 0) return -1;
  state.lost_since = 0;
  if (Presentation().IsMoviePlaying()) return -1;

  bool pending;
  std::uint32_t flags;
  {
    EngineLockGuard guard(EngineLock::kRedrawRequests);
    pending = state.redraw_pending;
    flags = state.redraw_flags;
  }
  // Forced presenting works even while presentation is switched off, but then nothing is composed:
  // the last branch only shows the existing scene again.
  bool wanted = pending && IsScreenPresentationOn();
  if (!wanted && state.forced == 0) return -1;

  std::uint32_t now = Now();
  std::int32_t result = -1;
  // The signed difference keeps the comparison right when the tick counter wraps between the two
  // times.
  if (wanted && static_cast<std::int32_t>(state.due - now) <= 0) {
    result = flags != 0 ? PresentWholeScreen() : PresentDirtyRegions();
    ++state.frames;
    {
      EngineLockGuard guard(EngineLock::kRedrawRequests);
      state.redraw_pending = false;
      state.redraw_flags = 0;
    }
    state.due = AdvanceDueTime(state.due, now, state.interval);
  } else if (state.forced != 0) {
    result = static_cast<std::int32_t>(RenderFrame(0, nullptr, 0, 0));
  }
  return result;
}

// Flags of a pending request are combined, so a full redraw (1) is not weakened by a later plain
// one (0): 1 | 0 stays 1. Non-zero flags make PresentFrame compose the whole screen.
void PostRedrawRequest(std::uint32_t flags) {
  EngineLockGuard guard(EngineLock::kRedrawRequests);
  if (!state.redraw_pending) {
    state.redraw_pending = true;
    state.redraw_flags = flags;
  } else {
    state.redraw_flags |= flags;
  }
}

void RequestFullRedraw() { PostRedrawRequest(1); }

// The rectangle goes in before the request, so a frame started by the request finds it. The lock
// is released first because PostRedrawRequest takes it again.
void MarkScreenRectDirty(const InclusiveRect& rect) {
  {
    EngineLockGuard guard(EngineLock::kRedrawRequests);
    state.overlay_rects.push_back(rect);
  }
  RequestRedraw();
}
void RequestRedraw() { PostRedrawRequest(0); }

// Whole milliseconds: 60 frames a second become an interval of 16. Above 1000 the division would
// give 0, which means unpaced, so such rates are refused and the old one stays. Setting the due
// time to now lets the next request through at once.
std::uint32_t SetFrameRate(std::uint32_t fps) {
  if (fps > 1000) return 0;
  state.interval = fps == 0 ? 0 : 1000 / fps;
  state.due = Now();
  return 1;
}

std::uint32_t GetFrameInterval() { return state.interval; }
std::uint32_t GetNextDueTime() { return state.due; }
std::uint32_t GetFrameCount() { return state.frames; }

void SetScreenUpdate(std::uint32_t on) { state.screen_update = on; }
void SetMainLoopPresent(std::uint32_t on) { state.main_loop_present = on; }
void SetForcedPresent(std::uint32_t on) { state.forced = on; }
bool IsScreenPresentationOn() { return state.screen_update != 0 && state.main_loop_present != 0; }

// The lock spans drawing and presenting, so no other holder can draw into the frame in between.
// The child windows come after the unlock, on top of the presented frame.
std::uint32_t RenderFrame(std::uint32_t count, const InclusiveRect* rects, int dx, int dy) {
  // The renderer is not safe for two threads at once: video threads draw under the same lock.
  LockDevice();
  DrawFrame(count, rects, dx, dy);
  Presentation().RepaintTextEntryBox();
  std::uint32_t waits = 0;
  PresentBackBuffer(waits);
  UnlockDevice();
  Presentation().RepaintChildWindows();
  return waits;
}

// A non-zero full asks for full screen, where position is ignored; a window without a position is
// centred. Failure of full screen leads to a window, so 1 does not prove the wanted mode: callers
// ask GetScreenMode.
std::uint32_t SetScreenMode(std::uint32_t index, std::uint32_t pixel_mode, std::uint32_t full,
                            const int* position, std::uint32_t recreate) {
  // A call arriving while a switch is under way does nothing and reports 1. Done clears the flag
  // on every way out, also when UserQuitRequest is thrown.
  if (state.switching) return 1;
  state.switching = true;
  struct Done {
    ~Done() { state.switching = false; }
  } done;
  platform::WindowId window = GetMainWindow();
  SetScreenSizeSetting(index, pixel_mode);
  int width = GetScreenWidth(), height = GetScreenHeight();

  if (full != 0) {
    if (!state.trails_bracket && Presentation().MouseTrailsOn()) {
      SetDialogMode(true);
      state.trails_bracket = true;
    }
    platform::SetWindowFrame(window, false, false);
    ResultCode code = recreate != 0 ? CreateDevice(1) : ResetDevice(1, 1);
    if (code != 0) {
      // Full screen could not be had: the window it falls back to is the mode now in force.
      state.switching = false;
      return SetScreenMode(index, pixel_mode, 0, nullptr, 0);
    }
  } else {
    if (state.trails_bracket) {
      SetDialogMode(false);
      state.trails_bracket = false;
    }
    platform::SetWindowFullScreen(window, platform::FullScreenKind::kWindow);
    platform::SetWindowFrame(window, true, state.resizable != 0);
    ApplyWindowClientSize(width, height);
    if (position != nullptr) platform::MoveTopWindow(window, position[0], position[1]);
    ShowDeviceForWindow(recreate);
    if (platform::IsWindowShown(window)) {
      if (position == nullptr) CenterMainWindow();
    } else {
      // A hidden window cannot be centred on screen now, so the position is kept for when it is
      // shown.
      int xy[2] = {0, 0};
      ComputeCenteredWindowPos(xy[0], xy[1]);
      StoreNextShowPosition(xy);
    }
  }
  // Remembered so that UpdateScreenModeState can tell whether the desktop has changed size since
  // this switch.
  GetDesktopMode(state.desktop_width, state.desktop_height);
  Presentation().SetScreenFormat(width, height, pixel_mode);
  // Fetched after the device was reset or created, so composition writes into the surface now in
  // use.
  platform::StagingSurface s = platform::GetStagingSurface();
  Presentation().AttachScreenTexture(s.pixels, s.pitch, s.width, s.height);
  RequestFullRedraw();
  return 1;
}

// The keys end with a 0, and null empties the list. A sixteenth key makes the call fail with 0
// before the stored keys are touched.
std::uint32_t SetDisplayStyleChangeKeys(std::uint32_t on, const std::uint8_t* keys) {
  state.style_keys_on = on;
  std::uint32_t n = 0;
  while (keys != nullptr && keys[n] != 0) {
    if (++n > kMaxStyleKeys) return 0;
  }
  state.style_keys.fill(0);
  for (std::uint32_t i = 0; i < n; ++i) state.style_keys[i] = keys[i];
  return 1;
}

bool IsDisplayStyleChangeKey(std::uint32_t key) {
  if (state.style_keys_on == 0 || key == 0) return false;
  for (std::uint8_t k : state.style_keys)
    if (k != 0 && k == key) return true;
  return false;
}

void RequestDisplayStyleToggle() { state.toggle_pending = true; }

// Each call moves the time back to six refreshes from now, so a burst of calls ends in one
// re-application. A demand for a new device sticks until it has been met.
void ScheduleScreenModeReapply(bool recreate) {
  state.reapply_pending = true;
  state.reapply_recreate = state.reapply_recreate || recreate;
  state.reapply_time = RedrawDelay(6000);
}

// Runs a due re-application first, then a toggle, then a due redraw.
void UpdateScreenModeState() {
  std::uint32_t index = GetScreenSizeIndexSetting(), pixel = GetPixelModeSetting();
  if (state.reapply_pending && HasCome(state.reapply_time)) {
    if (state.reapply_recreate) {
      int xy[2] = {0, 0};
      // The present position is handed on so that a window stays where the user put it.
      platform::GetTopWindowPosition(GetMainWindow(), xy[0], xy[1]);
      SetScreenMode(index, pixel, GetScreenMode(), xy, 1);
      state.redraw_time = RedrawDelay(1000);
      state.reapply_recreate = false;
    } else if (GetScreenMode() == 1) {
      platform::DisplayMode mode;
      // Without a demand for a new device, only full screen is applied again, and only if the
      // desktop size differs from the one last stored.
      if (platform::GetDesktopDisplayMode(GetMainWindow(), mode) &&
          (mode.width != state.desktop_width || mode.height != state.desktop_height)) {
        SetScreenMode(index, pixel, 1, nullptr, 0);
        state.redraw_time = RedrawDelay(1000);
      }
    }
    state.reapply_pending = false;
    state.reapply_time = 0;
  }
  if (state.toggle_pending) {
    if (state.style_keys_on != 0 && !Presentation().IsMoviePlaying() &&
        !Presentation().IsTextEntryBoxOpen()) {
      // The event carries the mode the screen ended up in, which differs from the one asked for
      // when full screen could not be had.
      if (SetScreenMode(index, pixel, GetScreenMode() == 0 ? 1 : 0, nullptr, 0) != 0)
        Services().PostScriptEvent(kScriptEventScreenMode, GetScreenMode(), 0);
    }
    // Cleared even when the toggle was not allowed, so a key pressed during a movie has no effect
    // afterwards.
    state.toggle_pending = false;
  }
  if (state.redraw_time != 0 && HasCome(state.redraw_time)) {
    RequestFullRedraw();
    state.redraw_time = 0;
  }
}

// Only stores the choice; the window's frame follows when SetScreenMode next sets up a window.
void SetResizableWindowStyle(std::uint32_t on) { state.resizable = on; }
std::uint32_t GetWindowStyle() { return state.resizable != 0 ? kStyleResizable : kStyleFixed; }

std::uint32_t IsDisplayAspectDifferent() {
  int dw = 0, dh = 0;
  GetDisplaySize(1, dw, dh);
  int w = GetScreenWidth(), h = GetScreenHeight();
  if (dh <= 0 || h <= 0) return 0;
  // Four decimals in whole numbers, with a 64-bit product against overflow. 1920 x 1080 and 1280 x
  // 720 both give 17777, the same shape; 640 x 480 gives 13333.
  auto ratio = [](int a, int b) { return static_cast<std::int64_t>(a) * 10000 / b; };
  return ratio(dw, dh) != ratio(w, h) ? 1 : 0;
}

std::uint32_t DrawBitmapToWindow(int x, int y, std::int32_t bitmap) {
  if (GetMainWindow() == 0) return 1;
  PresentationServices::BitmapPixels b;
  if (!Presentation().GetBitmapPixels(bitmap, b)) return 2;
  int w = b.width, h = b.height;
  MapPoint(x, y, 0);
  ScaleSizeToDisplay(w, h);
  InclusiveRect r = GetDisplayRect();
  // The frame is drawn again underneath, as a present leaves nothing behind to draw over.
  LockDevice();
  DrawFrame(0, nullptr, 0, 0);
  // The clip rectangle's right and bottom are inclusive in r, and the + 1 makes them exclusive.
  platform::DrawPixels(
      b.pixels, b.width, b.height, b.pitch, b.bytes_per_pixel,
      {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)},
      {r.left, r.top, r.right + 1, r.bottom + 1});
  Presentation().RepaintTextEntryBox();
  std::uint32_t waits = 0;
  PresentBackBuffer(waits);
  UnlockDevice();
  return 0;
}

void ResetScreenObjects() {
  Presentation().ResetDisplayObjects();
  Presentation().FreeAllBitmaps();
}

// The services set by SetPresentationServices stay in place.
void ResetFramePresentation() {
  state = State{};
  ResetScreenSizeTable();
  ResetWindowGeometry();
}

}  // namespace kve
