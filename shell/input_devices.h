// Touch screens and game controllers as scripts reach them: the touch points and the trail of the
// first one, registering the main window for touch input, the map from controller buttons and
// directions to virtual keys, and a controller's whole state. The touch and controller modules
// install their implementation at start-up; until then there is no touch and no controller.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/engine/result_code.h"

namespace kve {

// The most points the touch trail holds.
inline constexpr std::uint32_t kMaxTouchTrailPoints = 512;
inline constexpr ResultCode kNoControllerAnswered = 0x80000001;
inline constexpr ResultCode kControllersNotAvailable = 0x80000004;

struct TouchPoint {
  std::uint32_t sequence = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t time = 0;
};

struct TouchTrailPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t distance = -1;  // to the next older point; -1 for the oldest
};

// Stick X, Y, Z and Rz (-1024..1024), the hat direction (0..7, 0xFFFFFFFF centred) and the
// button mask.
using ControllerState = std::array<std::uint32_t, 6>;

class InputDevices {
 public:
  virtual ~InputDevices() = default;

  // The system's answer to registering (on) or unregistering the main window; 0 without touch.
  virtual std::uint32_t RegisterTouch(bool on) { return (void)on, 0; }
  virtual std::vector<TouchPoint> GetTouchPoints() { return {}; }
  // 1, or 0 for a capacity above kMaxTouchTrailPoints.
  virtual std::uint32_t ResetTouchTrail(std::uint32_t capacity, double minimum_distance) {
    (void)minimum_distance;
    return capacity <= kMaxTouchTrailPoints ? 1 : 0;
  }
  // Up to count points from the start-th newest on.
  virtual std::vector<TouchTrailPoint> GetTouchTrail(std::uint32_t start, std::uint32_t count) {
    (void)start, (void)count;
    return {};
  }

  // The virtual key that controller button index (0..31) or direction (32 up, 33 down, 34 left,
  // 35 right) presses; 0 when set.
  virtual ResultCode SetControllerKeyMap(std::uint32_t index, std::uint32_t key) {
    (void)index, (void)key;
    return kControllersNotAvailable;
  }
  // The state of controller id (0: all of them together); 0 when read.
  virtual ResultCode GetControllerState(ControllerState& state, std::uint32_t id) {
    (void)state, (void)id;
    return kNoControllerAnswered;
  }
};

// The installed devices; the absent ones above until some are installed (null restores them).
InputDevices& GetInputDevices();
void SetInputDevices(InputDevices* devices);

}  // namespace kve
