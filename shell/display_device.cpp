/*
 * Opens the presenter on the game window, sizes and draws the frame on it, and keeps the display
 * state in one shared record. InitDirect3D waits until a device can be used, CreateDevice opens
 * the presenter with its textures, and from then on DrawFrame sends the staging surface to the
 * target and PresentBackBuffer shows it; CheckDeviceState rebuilds the textures when the presenter
 * asks for it. The geometry functions work on a ScreenGeometry passed in, and GetDisplayRect and
 * MapPoint feed them the current one. Display objects compose directly into the staging surface,
 * so they are detached whenever the textures go.
 */
#include "shell/display_device.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/text/localised_text.h"
#include "platform/presentation/presenter.h"
#include "platform/system/time.h"
#include "platform/window/display_mode.h"
#include "platform/window/window.h"
#include "shell/frame_presentation.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/presentation_services.h"
#include "shell/screen_size_table.h"

namespace kve {
namespace {

constexpr std::uint32_t kRetryBoxFlags = 0x124;
constexpr std::uint32_t kErrorBoxFlags = 0x10;
constexpr int kYes = 6;
constexpr int kCreateAttempts = 10;
constexpr std::uint32_t kRetryPause = 200;
// Milliseconds to keep probing before the user is asked for the first time; the next constant is
// the time granted after each yes.
constexpr std::uint32_t kInitPatience = 10000;
constexpr std::uint32_t kRetryPatience = 2000;

struct Device {
  bool created = false;
  // As of the last ReadDisplayMode; the full-screen geometry is computed from it.
  platform::DisplayMode desktop;
  std::uint32_t screen_mode = 0;
  // Matters only in full screen: 1 is a borderless window, 0 exclusive mode.
  std::uint32_t borderless = 1;
  std::uint32_t scaling = 0;
  std::uint32_t filter_mode = 0;
  std::uint32_t wait_for_scan_line = 1;
  // Dialogs open at the moment, counted because they can nest.
  std::uint32_t dialog_count = 0;
  std::uint32_t last_present = 0;
  // 16.16 fixed point, 0x10000 being 1.0. Computed when the device is created or reset, not per
  // frame.
  std::int32_t scale_x = 0x10000;
  std::int32_t scale_y = 0x10000;
  // Top left, top right, bottom left, bottom right; QuadArea relies on 0 and 3 being opposite
  // corners.
  FrameVertex quad[4] = {};
  bool quad_shifted = false;
};

Device device;

// A key without a text is shown as it is, so a message box is never left without words.
const char* Text(const char* key) {
  const char* text = FindLocalisedText(key);
  return text != nullptr ? text : key;
}

DisplayDeviceHooks DefaultHooks() {
  DisplayDeviceHooks h;
  h.milliseconds = [] { return platform::GetTickMilliseconds(); };
  h.sleep = [](std::uint32_t ms) { platform::SleepMilliseconds(ms); };
  // 0 means ready, so by default InitDirect3D passes its waiting loop on the first round.
  h.probe_device = [] { return 0; };
  h.error_box = [](const char* key) { ShowEngineMessageBox(Text(key), "Error!!", kErrorBoxFlags); };
  h.ask_retry = [](const char* key) {
    return ShowEngineMessageBox(Text(key), "Error!!", kRetryBoxFlags) == kYes;
  };
  h.measure_scan_lines = [] {};
  return h;
}

// Every member is set at all times, so the hooks are called without a check.
DisplayDeviceHooks hooks = DefaultHooks();

bool Exclusive() { return device.screen_mode == 1 && device.borderless == 0; }

// The client size is asked of the window at each call, so a resize counts at once; the display
// size is the stored one.
ScreenGeometry CurrentGeometry() {
  ScreenGeometry g;
  g.full_screen = device.screen_mode == 1;
  g.scaling = device.scaling;
  platform::GetClientSize(GetMainWindow(), g.client_width, g.client_height);
  g.display_width = device.desktop.width;
  g.display_height = device.desktop.height;
  g.screen_width = GetScreenWidth();
  g.screen_height = GetScreenHeight();
  return g;
}

// The textures' life starts black and the display objects learn the new surface.
ResultCode CreateFrameTextures() {
  // On failure the display objects stay detached, since both callers detach them before calling.
  switch (platform::CreatePresenterTextures(GetScreenWidth(), GetScreenHeight())) {
    case platform::PresenterResult::kOk:
      break;
    case platform::PresenterResult::kNoFrameTexture:
      return kDeviceNoFrameTexture;
    case platform::PresenterResult::kNoVideoTexture:
      return kDeviceNoVideoTexture;
    default:
      return kDeviceNoStaging;
  }
  platform::StagingSurface s = platform::GetStagingSurface();
  // The display objects get the surface's own pixels, valid until the textures are released or the
  // presenter is closed.
  Presentation().AttachScreenTexture(s.pixels, s.pitch, s.width, s.height);
  return 0;
}

// The surface goes with the presenter's textures: the display objects must not compose into it
// any more.
void ForgetStagingSurface() { Presentation().AttachScreenTexture(nullptr, 0, 0, 0); }

void CreateFrameQuad() {
  BuildFrameQuad(GetDisplayRect(), GetScreenWidth(), GetScreenHeight(), device.quad);
  device.quad_shifted = false;
}

platform::FullScreenKind WindowKind(bool full) {
  if (!full) return platform::FullScreenKind::kWindow;
  return device.borderless != 0 ? platform::FullScreenKind::kBorderless
                                : platform::FullScreenKind::kExclusive;
}

// Starts from nothing at each call, closing what an earlier attempt left open, so CreateDevice can
// simply repeat it. The created flag is set last and stays false after any failure.
ResultCode CreateDeviceOnce(std::uint32_t full) {
  platform::ClosePresenter();
  ForgetStagingSurface();
  device.created = false;
  if (!platform::InitVideo()) return kDeviceNoDirect3D;
  // Set before the quad and the scale are computed, because both read it through CurrentGeometry.
  device.screen_mode = full != 0 ? 1 : 0;
  if (!ReadDisplayMode()) return kDeviceNoDisplayMode;
  // Failing to enter full screen is an error; failing to switch to a window is tolerated here.
  if (!platform::SetWindowFullScreen(GetMainWindow(), WindowKind(full != 0)) && full != 0)
    return kDeviceNoDevice;
  if (platform::OpenPresenter(GetMainWindow(), device.wait_for_scan_line != 0) !=
      platform::PresenterResult::kOk)
    return kDeviceNoDevice;
  if (ResultCode code = CreateFrameTextures(); code != 0) return code;
  CreateFrameQuad();
  ComputeScreenScaleWith(CurrentGeometry(), device.scale_x, device.scale_y);
  // Without a display the frames are only ever seen through read-back.
  platform::SetFrameCapture(platform::IsHeadless());
  device.created = true;
  return 0;
}

// The window area the frame quad covers.
platform::DrawArea QuadArea() {
  // Takes back the half pixel that BuildFrameQuad applies: a rectangle from 0 to 639 has corners
  // at -0.5 and 639.5 and gives x 0, width 640.
  const FrameVertex* q = device.quad;
  return {q[0].x + 0.5f, q[0].y + 0.5f, q[3].x - q[0].x, q[3].y - q[0].y};
}

void DrawQuad(bool video, platform::TextureFilter filter, int source_width, int source_height) {
  const platform::DrawArea area = QuadArea();
  const platform::PixelBox source{0, 0, source_width, source_height};
  if (video)
    platform::DrawVideoTexture(source, area, filter);
  else
    platform::DrawFrameTexture(source, area, filter);
}

}  // namespace

bool ReadDisplayMode() { return platform::GetDesktopDisplayMode(GetMainWindow(), device.desktop); }

// Replaces the whole set: a hook left empty goes back to its default, not to the one set before.
void SetDisplayDeviceHooks(DisplayDeviceHooks h) {
  DisplayDeviceHooks d = DefaultHooks();
  hooks.milliseconds = h.milliseconds ? h.milliseconds : d.milliseconds;
  hooks.sleep = h.sleep ? h.sleep : d.sleep;
  hooks.probe_device = h.probe_device ? h.probe_device : d.probe_device;
  hooks.error_box = h.error_box ? h.error_box : d.error_box;
  hooks.ask_retry = h.ask_retry ? h.ask_retry : d.ask_retry;
  hooks.measure_scan_lines = h.measure_scan_lines ? h.measure_scan_lines : d.measure_scan_lines;
}

void ResetDisplayDeviceHooks() { hooks = DefaultHooks(); }
std::uint32_t DeviceMilliseconds() { return hooks.milliseconds(); }
void DeviceSleep(std::uint32_t ms) { hooks.sleep(ms); }
bool DisplayDeviceAsk(const char* key) { return hooks.ask_retry(key); }

// The smallest power of two not below n: 640 gives 1024, 512 stays 512, and 1 or less gives 1. n
// must not exceed 2^30, the largest power an int holds.
int GetTextureSize(int n) {
  int size = 1;
  while (size < n) size <<= 1;
  return size;
}

// Halves a desktop of unusual shape. 3840x1080 gives 3840 * 4 / 1080 = 14, at least 10, so the
// usable width is 1920; 2560x1080 gives 9 and stays whole. 1920x2160 gives 112, below 125, so the
// height is halved to 1080, while an upright 1080x1920 gives 177 and stays. The tests for 0 guard
// the divisions.
void ComputeUsableDisplaySize(int width, int height, int& usable_width, int& usable_height) {
  usable_width = width;
  usable_height = height;
  if (height > 0 && width * 4 / height >= 10) usable_width = width / 2;
  if (width > 0 && height >= width && height * 100 / width < 125) usable_height = height / 2;
}

namespace {

// The smaller of the two ratios, so that the whole picture fits: 640x480 on 1920x1080 gives min(3,
// 2.25) = 2.25.
double FitScale(const ScreenGeometry& g, int dw, int dh) {
  return std::min(static_cast<double>(dw) / g.screen_width,
                  static_cast<double>(dh) / g.screen_height);
}

}  // namespace

// Edges are inclusive, hence the -1. For 640x480 scaled to fit 1920x1080 the picture is 1440 wide,
// the margin 240, and the result {240, 0, 1679, 1079}.
InclusiveRect ComputeDisplayRect(const ScreenGeometry& g) {
  if (!g.full_screen) return {0, 0, g.client_width - 1, g.client_height - 1};
  int dw = 0, dh = 0;
  ComputeUsableDisplaySize(g.display_width, g.display_height, dw, dh);
  if (g.scaling == 1) return {0, 0, dw - 1, dh - 1};
  int left = 0, top = 0;
  // Mode 2 keeps the picture at its own size, centred: 640x480 on 1920x1080 starts at 640, 300. A
  // screen larger than the display is scaled to fit like mode 0.
  if (g.scaling == 2 && dw >= g.screen_width && dh >= g.screen_height) {
    left = (dw - g.screen_width) / 2;
    top = (dh - g.screen_height) / 2;
  } else {
    double s = FitScale(g, dw, dh);
    left = (dw - static_cast<int>(g.screen_width * s)) >> 1;
    top = (dh - static_cast<int>(g.screen_height * s)) >> 1;
  }
  // The right and bottom margins mirror the left and top ones, so an odd remainder goes to the
  // picture: 640 unscaled on a width of 801 covers 80 to 720, 641 pixels.
  return {left, top, dw - left - 1, dh - top - 1};
}

// Direction 0 goes from screen to display, any other value back. Fitted to 1920x1080, the point
// 320,240 of a 640x480 screen becomes 240 + 320 * 2.25 = 960 and 540, and the way back gives
// 320,240 again. Nothing is clamped: a point in the left margin comes back negative.
void MapPointWith(const ScreenGeometry& g, int& x, int& y, int direction) {
  double w = g.screen_width, h = g.screen_height;
  int dw = 0, dh = 0;
  ComputeUsableDisplaySize(g.display_width, g.display_height, dw, dh);
  // The same condition as in ComputeDisplayRect; the two must agree, or points would miss the
  // picture.
  bool unscaled = g.scaling == 2 && dw >= g.screen_width && dh >= g.screen_height;
  // A window and the stretched mode fill their area completely, so each axis has its own ratio and
  // there is no margin.
  if (!g.full_screen || g.scaling == 1) {
    double cw = g.full_screen ? dw : g.client_width;
    double ch = g.full_screen ? dh : g.client_height;
    if (direction == 0) {
      x = static_cast<int>(cw * x / w);
      y = static_cast<int>(ch * y / h);
    } else {
      x = static_cast<int>(w * x / cw);
      y = static_cast<int>(h * y / ch);
    }
  } else if (unscaled) {
    int ox = (dw - g.screen_width) / 2, oy = (dh - g.screen_height) / 2;
    x += direction == 0 ? ox : -ox;
    y += direction == 0 ? oy : -oy;
  } else {
    double s = FitScale(g, dw, dh);
    int ox = (dw - static_cast<int>(w * s)) / 2, oy = (dh - static_cast<int>(h * s)) / 2;
    if (direction == 0) {
      x = static_cast<int>(ox + x * s);
      y = static_cast<int>(oy + y * s);
    } else {
      x = static_cast<int>((x - ox) / s);
      y = static_cast<int>((y - oy) / s);
    }
  }
}

void ComputeScreenScaleWith(const ScreenGeometry& g, std::int32_t& x, std::int32_t& y) {
  int dw = 0, dh = 0;
  ComputeUsableDisplaySize(g.display_width, g.display_height, dw, dh);
  if (g.full_screen && g.scaling == 0) {
    // The fitted scale is the same for both axes: 2.25 becomes 147456, or 0x24000.
    x = y = static_cast<std::int32_t>(FitScale(g, dw, dh) * 65536);
    return;
  }
  if (g.full_screen && g.scaling == 2) {
    x = y = 0x10000;
    return;
  }
  int sx = g.screen_width, sy = g.screen_height;
  int ex = g.full_screen ? dw : g.client_width, ey = g.full_screen ? dh : g.client_height;
  auto axis = [](int d, int s) -> std::int32_t {
    if (d <= 0 || s <= 0) return 0x10000;
    // Divides the larger size by the smaller, so the factor is never below 1.0: 1280 against 640
    // and 320 against 640 both give 0x20000. Widened to 64 bits because a size of 32768 or more
    // shifted by 16 does not fit in 32.
    std::int64_t big =
        d > s ? (static_cast<std::int64_t>(d) << 16) / s : (static_cast<std::int64_t>(s) << 16) / d;
    return static_cast<std::int32_t>(big);
  };
  x = axis(ex, sx);
  y = axis(ey, sy);
}

// The texture sides are powers of two, so the picture covers only part of them: 640x480 lies in
// 1024x512, giving u = 0.625 and v = 0.9375. Corners lie half a pixel outside the inclusive edges,
// which makes the quad right - left + 1 wide.
void BuildFrameQuad(const InclusiveRect& r, int screen_width, int screen_height,
                    FrameVertex out[4]) {
  float u = static_cast<float>(screen_width) / static_cast<float>(GetTextureSize(screen_width));
  float v = static_cast<float>(screen_height) / static_cast<float>(GetTextureSize(screen_height));
  float l = r.left - 0.5f, t = r.top - 0.5f, rt = r.right + 0.5f, b = r.bottom + 0.5f;
  out[0] = {l, t, 0, 0};
  out[1] = {rt, t, u, 0};
  out[2] = {l, b, 0, v};
  out[3] = {rt, b, u, v};
}

// Returns 0 when it gives up, after telling or asking the user; otherwise the result of the first
// screen mode change.
int InitDirect3D() {
  std::uint32_t deadline = hooks.milliseconds() + kInitPatience;
  if (!platform::InitVideo()) {
    hooks.error_box("DIRECT3DINITIALIZINGFAILED");
    return 0;
  }
  for (;;) {
    if (!ReadDisplayMode()) {
      hooks.error_box("COULDNOTGETTHEDESKTOPRESOLUTION");
      return 0;
    }
    // 0 is ready, 1 is not yet and worth another try, anything else ends the start.
    int probe = hooks.probe_device();
    if (probe == 0) break;
    if (probe != 1) {
      hooks.error_box("COULDNOTGETTHEINFORMATIONOFDISPLAYADAPTOR");
      return 0;
    }
    // The signed difference stays right when the millisecond counter wraps: from 0xFFFFFF00 the
    // deadline is 0x2610, and the difference is still negative until that moment.
    if (static_cast<std::int32_t>(hooks.milliseconds() - deadline) < 0) {
      hooks.sleep(kRetryPause);
    } else {
      if (!hooks.ask_retry("DIRECT3DINITIALIZINGFAILEDDOYOUWANTTOTRYAGAIN")) return 0;
      deadline = hooks.milliseconds() + kRetryPatience;
    }
  }
  return static_cast<int>(SetScreenMode(2, 1, 0, nullptr, 1));
}

// Returns the code of the last attempt. The lock is held during an attempt but not during the
// pause, so others can use the presenter lock in between.
ResultCode CreateDevice(std::uint32_t full_screen) {
  ResultCode code = 0;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    LockDevice();
    code = CreateDeviceOnce(full_screen);
    UnlockDevice();
    if (code == 0) break;
    // No pause after the last attempt: ten failures cost nine pauses, 1.8 seconds.
    if (attempt + 1 < kCreateAttempts) hooks.sleep(kRetryPause);
  }
  if (code != 0) return code;
  hooks.measure_scan_lines();
  LockDevice();
  // Creating the device has just put the window into exclusive mode, which would hide a dialog
  // that is already open; SetDialogMode brings exclusive mode back when the last one closes.
  if (device.dialog_count > 0 && Exclusive())
    platform::SetWindowFullScreen(GetMainWindow(), platform::FullScreenKind::kBorderless);
  SetFilterMode(device.filter_mode);
  UnlockDevice();
  return 0;
}

// With change_mode 0 the window and screen mode stay as they are and full_screen is ignored. After
// a failure the textures may be gone and the display objects stay detached until a later reset or
// creation succeeds.
ResultCode ResetDevice(std::uint32_t change_mode, std::uint32_t full_screen) {
  LockDevice();
  // Releases the lock on every return below.
  struct Unlock {
    ~Unlock() { UnlockDevice(); }
  } unlock;
  platform::ReleasePresenterTextures();
  ForgetStagingSurface();
  if (change_mode != 0) {
    device.screen_mode = full_screen != 0 ? 1 : 0;
    if (!ReadDisplayMode()) return kDeviceNoDisplayMode;
    // Stricter than creation: failing to go back to a window is an error here too.
    if (!platform::SetWindowFullScreen(GetMainWindow(), WindowKind(full_screen != 0)))
      return kDeviceInvalidCall;
  }
  switch (platform::GetPresenterState()) {
    case platform::PresenterState::kLost:
      return kDeviceLost;
    case platform::PresenterState::kNoPresenter:
      return kDeviceInvalidCall;
    default:
      break;
  }
  platform::PresenterResult reset = platform::ResetPresenterTextures();
  // Other failures are not told apart here; CreateFrameTextures then reports which texture is
  // missing.
  if (reset == platform::PresenterResult::kNoRenderer) return kDeviceOtherFailure;
  if (ResultCode code = CreateFrameTextures(); code != 0) return code;
  CreateFrameQuad();
  ComputeScreenScaleWith(CurrentGeometry(), device.scale_x, device.scale_y);
  SetFilterMode(device.filter_mode);
  return 0;
}

ResultCode CheckDeviceState() {
  switch (platform::GetPresenterState()) {
    case platform::PresenterState::kUsable:
      return 0;
    case platform::PresenterState::kLost:
      return kDeviceLost;
    case platform::PresenterState::kNeedsReset: {
      // A successful reset still gives a code other than 0, so that the caller learns the old
      // frame is gone and has to be composed again.
      ResultCode code = ResetDevice(0, 0);
      return code == 0 ? kDeviceWasReset : code;
    }
    default:
      return kDeviceFailure;
  }
}

void ReleaseDirect3D() {
  LockDevice();
  platform::ClosePresenter();
  ForgetStagingSurface();
  device.created = false;
  UnlockDevice();
}

bool IsDeviceCreated() { return device.created; }

void DrawFrame(std::uint32_t count, const InclusiveRect* rects, int dx, int dy) {
  if (!platform::IsPresenterOpen()) return;
  int w = GetScreenWidth(), h = GetScreenHeight();
  if (rects == nullptr || count == 0) {
    platform::MarkStagingDirty({0, 0, w, h});
  } else {
    // Inclusive edges become exclusive ones: a rectangle from 0 to 639 is marked as 0 to 640.
    for (std::uint32_t i = 0; i < count; ++i)
      platform::MarkStagingDirty(
          {rects[i].left, rects[i].top, rects[i].right + 1, rects[i].bottom + 1});
  }
  bool window = device.screen_mode == 0;
  std::uint32_t mode = device.filter_mode;
  // Modes 3 and 4 depend on the screen: in a window both sample points like mode 2, in full screen
  // they act as 0 and 1. Of the resulting modes only 2 takes point sampling.
  if (mode == 3) mode = window ? 2 : 0;
  if (mode == 4) mode = window ? 2 : 1;
  auto filter = mode == 2 ? platform::TextureFilter::kPoint : platform::TextureFilter::kLinear;
  // Rebuilt every frame, so that a client resized by the user is covered at once.
  CreateFrameQuad();
  if (dx == 0 && dy == 0) {
    // The presenter shows only what changed where it can.
    platform::DrawStagedFrame({0, 0, w, h}, QuadArea(), filter);
    return;
  }
  // A shifted picture leaves part of the target uncovered, so that is cleared first. DrawQuad
  // reads the frame texture, so the staging surface has to be uploaded before it.
  platform::ClearTarget();
  platform::UploadStaging();
  InclusiveRect r = GetDisplayRect();
  // The offset comes in screen pixels and is brought to display size: 10 on a 640 screen shown
  // 1440 wide moves the quad by 22.5.
  float sx = static_cast<float>(dx) * static_cast<float>(r.right - r.left + 1) / w;
  float sy = static_cast<float>(dy) * static_cast<float>(r.bottom - r.top + 1) / h;
  for (FrameVertex& v : device.quad) {
    v.x += sx;
    v.y += sy;
  }
  device.quad_shifted = true;
  DrawQuad(false, filter, w, h);
}

ResultCode PresentBackBuffer(std::uint32_t& wait_count) {
  // The beam position cannot be read here, so there is nothing to wait for before presenting;
  // vsync paces the present while the wait option is on.
  wait_count = 0;
  if (!platform::PresentTarget()) return kDeviceLost;
  // Noted only after a successful present.
  device.last_present = hooks.milliseconds();
  return 0;
}

void DrawVideoFrame(int width, int height) {
  // Cleared first, since the video need not cover the margins around the display rectangle.
  platform::ClearTarget();
  CreateFrameQuad();
  DrawQuad(true, platform::TextureFilter::kLinear, width, height);
  device.quad_shifted = true;
}

std::uint32_t WaitForVerticalBlank() { return 0; }

std::int32_t GetScanLine(std::uint32_t& line) {
  line = 0;
  return -1;
}

// Returns 1 when accepted. A refused mode leaves the old one in force; 1 and 4 are refused unless
// the pixel shader can be created.
std::uint32_t SetFilterMode(std::uint32_t mode) {
  if (mode > 4) return 0;
  if ((mode == 1 || mode == 4) && CreateFramePixelShader() != 0) return 0;
  device.filter_mode = mode;
  return 1;
}

std::uint32_t GetFilterMode() { return device.filter_mode; }

std::int32_t CreateFramePixelShader() { return kShaderModelMissing; }

// Below 3.0: no pixel shaders here.
std::uint32_t GetPixelShaderVersion() { return 0xFFFF0000; }

// The next frame uses the new mode, as its quad is built afresh; the factors from GetScreenScale
// follow at the next creation or reset.
std::uint32_t SetFullScreenScaling(std::uint32_t mode) {
  if (mode > 2) return 0;
  device.scaling = mode;
  return 1;
}

std::uint32_t GetFullScreenScaling() { return device.scaling; }

// Only noted here; the window keeps its present form until something sets its full-screen kind
// again.
std::uint32_t SetBorderlessFullScreen(std::uint32_t on) {
  if (on > 1) return 0;
  device.borderless = on;
  return 1;
}

std::uint32_t IsBorderlessFullScreen() { return device.borderless; }
std::uint32_t GetScreenMode() { return device.screen_mode; }

void SetWaitForScanLine(std::uint32_t on) {
  // Kept for the next time the presenter is opened, and applied to the present one at once.
  device.wait_for_scan_line = on;
  platform::SetPresenterVsync(on != 0);
}

std::uint32_t GetWaitForScanLine() { return device.wait_for_scan_line; }
std::uint32_t GetLastPresentTime() { return device.last_present; }

// Calls come in pairs. With two dialogs the count goes 1, 2, 1, 0, and the window changes only at
// the first 1 and at the 0. Before the device exists calls are ignored and not counted, and an off
// without an on does nothing.
void SetDialogMode(bool on) {
  if (!device.created) return;
  // Exclusive full screen would hide dialogs: the window leaves it while any is open.
  if (on) {
    if (device.dialog_count == 0 && Exclusive())
      platform::SetWindowFullScreen(GetMainWindow(), platform::FullScreenKind::kBorderless);
    ++device.dialog_count;
  } else if (device.dialog_count > 0) {
    if (--device.dialog_count == 0 && Exclusive())
      platform::SetWindowFullScreen(GetMainWindow(), platform::FullScreenKind::kExclusive);
  }
}

bool IsDialogOpen() { return device.dialog_count > 0; }

void FillScreenBlack() {
  LockDevice();
  // Presented only if the clear worked; the time of the last present is left alone.
  if (device.created && platform::ClearTarget()) platform::PresentTarget();
  UnlockDevice();
}

void LockDevice() { platform::LockPresenter(); }
void UnlockDevice() { platform::UnlockPresenter(); }

void GetDesktopMode(int& width, int& height) {
  width = device.desktop.width;
  height = device.desktop.height;
}

// An unknown rate becomes 60, so the result is never 0 and can be divided by.
std::uint32_t GetRefreshRate() {
  return device.desktop.refresh_rate > 0 ? static_cast<std::uint32_t>(device.desktop.refresh_rate)
                                         : 60;
}

// With usable 0 the whole desktop, otherwise the size after the halving of very wide or nearly
// square upright desktops.
void GetDisplaySize(std::uint32_t usable, int& width, int& height) {
  if (usable == 0) {
    GetDesktopMode(width, height);
    return;
  }
  ComputeUsableDisplaySize(device.desktop.width, device.desktop.height, width, height);
}

InclusiveRect GetDisplayRect() { return ComputeDisplayRect(CurrentGeometry()); }
void MapPoint(int& x, int& y, int direction) { MapPointWith(CurrentGeometry(), x, y, direction); }

void ScaleSizeToDisplay(int& width, int& height) {
  InclusiveRect r = GetDisplayRect();
  // Multiplied before dividing, so the ratio is not rounded first: 320 on a 640 screen shown 1440
  // wide gives 320 * 1440 / 640 = 720.
  width = width * (r.right - r.left + 1) / GetScreenWidth();
  height = height * (r.bottom - r.top + 1) / GetScreenHeight();
}

// The stored factors, not recomputed here: resizing the window alone does not change them.
void GetScreenScale(std::int32_t& x, std::int32_t& y) {
  x = device.scale_x;
  y = device.scale_y;
}

void GetAdapterDescription(std::string& text, std::uint32_t version[4]) {
  text = platform::VideoDriverName();
  for (int i = 0; i < 4; ++i) version[i] = 0;
}

bool SaveScreenshot(const std::string& engine_path) {
  std::vector<std::uint8_t> pixels;
  int w = 0, h = 0;
  if (!platform::ReadPresentedFrame(pixels, w, h)) return false;
  // A row is w * 4 bytes, four per pixel without padding. If no frame could be read, nothing is
  // written.
  return platform::WritePng(engine_path, pixels.data(), w, h, w * 4);
}

}  // namespace kve
