// The service layer of the particle-screen, rain-screen and spline instructions: the list of
// particle screens redrawn at their own intervals, the engine-wide particle control mode, the
// rain screens' paint interval, and the splines that scripts keep under numeric ids. The per-frame
// services run in the main loop in the order emit, refresh, advance, paint. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "display/control/spline_path.h"

namespace kve {

// The per-frame services and the restart's part, given to the main loop.
void ConnectParticleServices();

// 1, or 0 when the handle names no particle screen. A non-zero interval (ms) adds the screen to
// the list (due at once) or changes its interval; 0 takes it off.
std::uint32_t SetPrtclScrnAutoUpdate(std::uint32_t handle, std::uint32_t interval);
// Redraws the listed screens that are due at now (engine ms) and shown at or above the activity
// threshold; a screen that no longer exists leaves the list.
void RefreshParticleScreens(std::uint32_t now);
void EmitParticleScreens();
void AdvanceRainScreens();
// While the rain switch is on and the paint time has come: every rain screen repainted.
void PaintRainScreens(std::uint32_t now);
// 0 for fps outside 1..1000; else the switch and the paint interval (1000 / fps) set, the next
// paint due at once and the whole screen redrawn: 1.
std::uint32_t SetRainFrameRate(std::uint32_t active, std::uint32_t fps);
std::uint32_t GetRainPaintInterval();
void ClearParticleAutoUpdates();

// The mode (0..2) that the particle image instructions compute their speeds in.
void SetParticleControlMode(std::uint32_t mode);
std::uint32_t GetParticleControlMode();
// Speed base and random of a pattern's images from the timing values, by the control mode.
std::array<std::uint32_t, 2> ParticleImageSpeeds(std::uint32_t mode, std::uint32_t a,
                                                 std::uint32_t b, std::uint32_t scale);

// Ids count up from 0 and are never reused.
std::uint32_t CreateSpline();
// 0 deleted, 1 unknown id.
std::uint32_t DeleteSpline(std::uint32_t id);
void DeleteAllSplines();
// 0; 2 fewer than 2 points; 3 a duration below 2 (both before the id is looked up); 1 unknown id.
// A spline keeps the first 100 points.
std::uint32_t SetSplinePoints(std::uint32_t id, std::span<const SplinePoint> points,
                              std::uint32_t count, std::uint32_t duration);
// 0 with the point; 1 unknown id; 4 a time not below the duration; 0xFFFFFFFF no point.
std::uint32_t EvaluateSpline(SplinePoint* out, std::uint32_t id, std::uint32_t t);

}  // namespace kve
