// Joysticks and game pads. Devices are listed by an instance id that is never reused; an opened
// device collects what happens to its controls, as the system reports it, into a queue of
// {control, value} records (the oldest dropped when full), and its whole state can be read at
// once. Events are read while the engine's windows are inactive too. A device the system maps
// as a game controller is read in one fixed layout: X, Y the left stick, Z, Rz the right stick,
// hat 0 the d-pad, buttons 0-9 A, B, X, Y, the shoulders, back, start and the stick presses,
// 10 and 11 the triggers past half way, 12 the guide button. Other devices give their first four
// axes, hats 0-3 and buttons 0-31 in the system's order. Axes run -1024..1024; hats are
// hundredths of degrees clockwise from up, kHatCentred when centred. Main thread.
#pragma once

#include <cstdint>
#include <vector>

namespace kve::platform {

inline constexpr std::uint32_t kControllerQueueSize = 4096;
inline constexpr std::int32_t kAxisExtent = 1024;
inline constexpr std::uint32_t kHatCentred = 0xFFFFFFFF;
inline constexpr int kControllerHats = 4;
inline constexpr int kControllerButtons = 32;

enum class ControllerType : std::uint8_t {
  kUnknown,
  kGameController,
  kWheel,
  kArcadeStick,
  kFlightStick,
  kDancePad,
  kGuitar,
  kDrumKit,
  kArcadePad,
  kThrottle,
};

struct ControllerDevice {
  std::uint32_t id = 0;
  ControllerType type = ControllerType::kUnknown;
  bool mapped = false;  // read in the game-controller layout
};

// What an opened device has, as it is read.
struct ControllerCounts {
  int axes = 0;
  int hats = 0;
  int buttons = 0;
};

enum class ControllerControl : std::uint8_t {
  kX,
  kY,
  kZ,
  kRz,
  kHat0,                               // kHat0 + i for hat i
  kButton0 = kHat0 + kControllerHats,  // kButton0 + i for button i
};

struct ControllerRecord {
  std::uint32_t control = 0;  // a ControllerControl value
  std::int32_t value = 0;     // axis position, hat direction, or 1 pressed / 0 released
};

struct ControllerSnapshot {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  std::int32_t rz = 0;
  std::uint32_t hats[kControllerHats] = {kHatCentred, kHatCentred, kHatCentred, kHatCentred};
  std::uint32_t buttons = 0;  // bit i: button i held
};

enum class ControllerRead : std::uint8_t { kRecord, kEmpty, kDetached };

// Starts the joystick and game-controller systems; false when they cannot start (no devices
// then). Stopping closes every open device.
bool InitGameControllers();
void QuitGameControllers();
bool AreGameControllersStarted();

std::vector<ControllerDevice> ListControllers();
// Opens a listed device; false when it is gone or cannot be opened.
bool OpenController(std::uint32_t id, ControllerCounts& counts);
void CloseController(std::uint32_t id);
bool IsControllerAttached(std::uint32_t id);
// Delivers the system's pending events to the queues (the window message pump does it too).
void UpdateControllers();
ControllerRead ReadControllerRecord(std::uint32_t id, ControllerRecord& record);
// false when the device is not open or no longer attached.
bool GetControllerSnapshot(std::uint32_t id, ControllerSnapshot& snapshot);

// Test seam: virtual devices that tests attach, drive and detach. A mapped pad takes its controls
// in the game-controller layout below; another device the indices of its own axes, hats and
// buttons.
struct VirtualControllerLayout {
  ControllerType type = ControllerType::kGameController;
  bool mapped = true;
  int axes = 0;  // ignored for a mapped pad
  int hats = 0;
  int buttons = 0;
};
enum VirtualPadAxis : int {
  kPadLeftX,
  kPadLeftY,
  kPadRightX,
  kPadRightY,
  kPadLeftTrigger,
  kPadRightTrigger
};
enum VirtualPadButton : int {
  kPadA,
  kPadB,
  kPadX,
  kPadY,
  kPadBack,
  kPadGuide,
  kPadStart,
  kPadLeftStick,
  kPadRightStick,
  kPadLeftShoulder,
  kPadRightShoulder,
  kPadUp,
  kPadDown,
  kPadLeft,
  kPadRight,
};
// Hat directions of the seam: bits 1 up, 2 right, 4 down, 8 left.
// The new device's id, 0 on failure.
std::uint32_t AttachVirtualController(const VirtualControllerLayout& layout);
// Raw values: axes -32768..32767, buttons 0/1.
bool SetVirtualControllerAxis(std::uint32_t id, int axis, std::int16_t value);
bool SetVirtualControllerButton(std::uint32_t id, int button, bool down);
bool SetVirtualControllerHat(std::uint32_t id, int hat, std::uint8_t directions);
bool DetachVirtualController(std::uint32_t id);

}  // namespace kve::platform
