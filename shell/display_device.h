// The display device: the one presenter on the main window, with the staging surface that the
// display objects compose into, the frame drawn as one quad over the display rectangle, and the
// display mode and scaling between the engine screen and the display. Creation, reset and video
// drawing happen under the device lock, which video threads share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/engine/result_code.h"

namespace kve {

// CreateDevice results.
inline constexpr ResultCode kDeviceNoDirect3D = 1;
inline constexpr ResultCode kDeviceNoDisplayMode = 2;
inline constexpr ResultCode kDeviceNoDevice = 3;
inline constexpr ResultCode kDeviceNoStaging = 5;
inline constexpr ResultCode kDeviceNoFrameTexture = 7;
inline constexpr ResultCode kDeviceNoVideoTexture = 9;
// ResetDevice and CheckDeviceState results.
inline constexpr ResultCode kDeviceLost = 0x80000000;
inline constexpr ResultCode kDeviceWasReset = 0x80000001;
inline constexpr ResultCode kDeviceInvalidCall = 0x80000002;
inline constexpr ResultCode kDeviceOutOfVideoMemory = 0x80000003;
inline constexpr ResultCode kDeviceOutOfMemory = 0x80000004;
inline constexpr ResultCode kDeviceOtherFailure = 0xFFFFFFFE;
inline constexpr ResultCode kDeviceFailure = 0xFFFFFFFF;
// CreateFramePixelShader results.
inline constexpr std::int32_t kShaderModelMissing = 15;

// What the device asks of its surroundings; tests replace the clock, the sleep and the
// capability probe.
struct DisplayDeviceHooks {
  std::function<std::uint32_t()> milliseconds;  // engine milliseconds
  std::function<void(std::uint32_t)> sleep;
  // 0 ready, 1 not available yet (the device may come up shortly), 2 failed.
  std::function<int()> probe_device;
  // Shows a localised error text; asks a yes/no question (true for yes).
  std::function<void(const char* key)> error_box;
  std::function<bool(const char* key)> ask_retry;
  // Measures the display's scan lines (system information).
  std::function<void()> measure_scan_lines;
};
void SetDisplayDeviceHooks(DisplayDeviceHooks hooks);  // empty members keep the defaults
void ResetDisplayDeviceHooks();
// The clock and the sleep of those hooks, for the frame pacing.
std::uint32_t DeviceMilliseconds();
void DeviceSleep(std::uint32_t ms);
// Asks the localised yes/no retry question; true for yes.
bool DisplayDeviceAsk(const char* key);

// Geometry of the screen on the display, as pure values.
struct ScreenGeometry {
  bool full_screen = false;
  std::uint32_t scaling = 0;  // 0 fit, 1 stretch, 2 unscaled
  int client_width = 0;
  int client_height = 0;
  int display_width = 0;  // desktop mode
  int display_height = 0;
  int screen_width = 0;
  int screen_height = 0;
};
struct InclusiveRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
struct FrameVertex {
  float x, y, u, v;
};

int GetTextureSize(int n);
void ComputeUsableDisplaySize(int width, int height, int& usable_width, int& usable_height);
InclusiveRect ComputeDisplayRect(const ScreenGeometry& g);
void MapPointWith(const ScreenGeometry& g, int& x, int& y, int direction);
void ComputeScreenScaleWith(const ScreenGeometry& g, std::int32_t& x, std::int32_t& y);
// The four vertices in strip order for the display rectangle and the screen size.
void BuildFrameQuad(const InclusiveRect& r, int screen_width, int screen_height,
                    FrameVertex out[4]);

// Start-up step: 1 when the device is ready.
int InitDirect3D();
ResultCode CreateDevice(std::uint32_t full_screen);
ResultCode ResetDevice(std::uint32_t change_mode, std::uint32_t full_screen);
ResultCode CheckDeviceState();
void ReleaseDirect3D();
bool IsDeviceCreated();

void DrawFrame(std::uint32_t count, const InclusiveRect* rects, int dx, int dy);
ResultCode PresentBackBuffer(std::uint32_t& wait_count);
void DrawVideoFrame(int width, int height);
std::uint32_t WaitForVerticalBlank();
std::int32_t GetScanLine(std::uint32_t& line);

std::uint32_t SetFilterMode(std::uint32_t mode);
std::uint32_t GetFilterMode();
std::int32_t CreateFramePixelShader();
std::uint32_t GetPixelShaderVersion();
std::uint32_t SetFullScreenScaling(std::uint32_t mode);
std::uint32_t GetFullScreenScaling();
std::uint32_t SetBorderlessFullScreen(std::uint32_t on);
std::uint32_t IsBorderlessFullScreen();
std::uint32_t GetScreenMode();
void SetWaitForScanLine(std::uint32_t on);
std::uint32_t GetWaitForScanLine();
std::uint32_t GetLastPresentTime();

void SetDialogMode(bool on);
// Whether a dialog (or message box) is open over the screen.
bool IsDialogOpen();
// Shows a black window: no frame exists yet. Nothing without a device.
void FillScreenBlack();
void LockDevice();
void UnlockDevice();

// Reads the desktop mode of the main window's monitor afresh; false without video.
bool ReadDisplayMode();
// The desktop mode the device was made for, and the refresh rate (60 when it reports 0).
void GetDesktopMode(int& width, int& height);
std::uint32_t GetRefreshRate();
void GetDisplaySize(std::uint32_t usable, int& width, int& height);
InclusiveRect GetDisplayRect();
void MapPoint(int& x, int& y, int direction);
void ScaleSizeToDisplay(int& width, int& height);
void GetScreenScale(std::int32_t& x, std::int32_t& y);
void GetAdapterDescription(std::string& text, std::uint32_t version[4]);
// The main loop's screenshot: the last presented frame as a PNG. false when none exists.
bool SaveScreenshot(const std::string& engine_path);

}  // namespace kve
