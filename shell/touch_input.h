// Touch screens as the scripts see them: the current touch points in engine coordinates, a trail
// of the first point's positions for swipes, and zoom and pan gestures as script events. The
// first point stands in for the pointer, and the start of a touch counts as a press of virtual
// key 7. A main window registered for touch gets points and no gestures; one that is not gets
// gestures only. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/window.h"
#include "shell/input_devices.h"

namespace kve {

inline constexpr std::uint32_t kScriptEventZoom = 512;
inline constexpr std::uint32_t kScriptEventPan = 513;

// Start-up: touch is available when the system has a touch device.
void InitTouch();
// Shutdown: no points, a trail without capacity, no touch.
void ShutdownTouch();
bool IsTouchAvailable();
bool IsTouching();

// 1 when the main window was (un)registered; 0 without touch. Both clear the points.
std::uint32_t RegisterTouch(bool on);
// Touch and gesture messages of the main window; 1 when handled.
int OnTouchMessage(const platform::WindowMessage& message);
int OnGestureMessage(const platform::WindowMessage& message);

std::vector<TouchPoint> GetTouchPoints();
// 1 and the first point while touching, else 0.
int GetFirstTouchPoint(std::int32_t& x, std::int32_t& y);

// 1; 0 without touch or for a capacity above kMaxTouchTrailPoints.
std::uint32_t ResetTouchTrail(std::uint32_t capacity, double minimum_distance);
std::vector<TouchTrailPoint> GetTouchTrail(std::uint32_t start, std::uint32_t count);

}  // namespace kve
