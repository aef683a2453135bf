/*
 * Holds one shared state for the timed redraws of particle and rain screens, the particle control
 * mode and the scripts' splines. ConnectParticleServices gives the main loop its callbacks, and
 * the two timers read the engine clock when called and request a redraw only after something was
 * invalidated or painted. Instruction handlers change the state and the callbacks act on it later,
 * so a due time of 0 means at the next pass. Listed screens are kept by handle and looked up again
 * before use, never held by pointer.
 */
#include "instructions/display/particle_services.h"

#include <forward_list>
#include <list>
#include <memory>

#include "display/control/spline.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/manager/rain_screen_operations.h"
#include "foundation/engine/engine_clock.h"
#include "interpreter/run/main_loop_services.h"
#include "shell/frame_presentation.h"

namespace kve {
namespace {

struct AutoUpdate {
  std::uint32_t handle;
  // Never 0 in the list, because SetPrtclScrnAutoUpdate treats 0 as removal.
  // RefreshParticleScreens divides by it and depends on that.
  std::uint32_t interval;
  std::uint32_t next;  // 0: from the first time it is seen due
};

struct SplineEntry {
  std::uint32_t id;
  std::unique_ptr<CSpline> spline;
  // Kept beside the spline so that EvaluateSpline can refuse a time at or past the end. It is 0
  // until points are set, which makes every time out of range for a new spline.
  std::uint32_t duration;
};

struct ParticleServiceState {
  std::list<AutoUpdate> auto_updates;
  std::uint32_t control_mode = 0;
  std::uint32_t paint_interval = 0;
  std::uint32_t next_paint = 0;
  std::forward_list<SplineEntry> splines;
  std::uint32_t next_spline_id = 0;
};

ParticleServiceState& State() {
  // Built on first use and shared by all functions here, so nothing depends on the order in which
  // static objects are constructed.
  static ParticleServiceState state;
  return state;
}

SplineEntry* FindSpline(std::uint32_t id) {
  for (SplineEntry& entry : State().splines) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

std::uint32_t EngineNow() { return static_cast<std::uint32_t>(GetMilliseconds()); }

}  // namespace

void ConnectParticleServices() {
  MainLoopServices& loop = GetMainLoopServices();
  loop.emit_particles = EmitParticleScreens;
  loop.particle_redraw_timers = [] { RefreshParticleScreens(EngineNow()); };
  loop.advance_rain = AdvanceRainScreens;
  loop.rain_redraw_timer = [] { PaintRainScreens(EngineNow()); };
  loop.reset_display_instruction_state = ClearParticleAutoUpdates;
}

std::uint32_t SetPrtclScrnAutoUpdate(std::uint32_t handle, std::uint32_t interval) {
  DCDspObjMngr* manager = GetDspObjMngr();
  // The handle is checked even when the interval is 0, so switching off a deleted screen answers
  // 0. Its old entry stays until RefreshParticleScreens finds it due.
  if (manager == nullptr || manager->FindPrtclScrn(handle) == nullptr) return 0;
  std::list<AutoUpdate>& list = State().auto_updates;
  auto it = list.begin();
  while (it != list.end() && it->handle != handle) ++it;
  if (interval == 0) {
    if (it != list.end()) list.erase(it);
    return 1;
  }
  if (it == list.end()) {
    list.push_back({handle, interval, 0});
  } else {
    // The due time is left alone, so a new interval takes effect only after the redraw that was
    // already planned.
    it->interval = interval;
  }
  return 1;
}

void RefreshParticleScreens(std::uint32_t now) {
  DCDspObjMngr* manager = GetDspObjMngr();
  std::list<AutoUpdate>& list = State().auto_updates;
  if (manager == nullptr || list.empty()) return;
  const std::uint32_t threshold = manager->GetActivityThreshold();
  bool redraw = false;
  for (auto it = list.begin(); it != list.end();) {
    if (it->next > now) {
      ++it;
      continue;
    }
    CDspObj* screen = manager->FindPrtclScrn(it->handle);
    if (screen == nullptr) {
      it = list.erase(it);
      continue;
    }
    // A hidden screen, or one below the threshold, is not redrawn, but its due time still moves on
    // below. It therefore keeps its rhythm and does not build up missed redraws.
    if (screen->IsDrawable() && screen->GetSortKey() >= threshold) {
      manager->InvalidatePrtclScrn(it->handle);
      redraw = true;
    }
    const std::uint32_t base = it->next == 0 ? now : it->next;
    const std::uint32_t passed = now - base;
    // Skips missed periods while staying on the original rhythm. With next 100, interval 30 and
    // now 170, passed is 70, cut to 60, so the new time is 100 + 60 + 30 = 190. On the first pass
    // base is now, and the result is now + interval.
    it->next = base + (passed - passed % it->interval) + it->interval;
    ++it;
  }
  if (redraw) RequestRedraw();
}

void EmitParticleScreens() {
  if (DCDspObjMngr* manager = GetDspObjMngr()) manager->EmitAllPrtclScrns();
}

void AdvanceRainScreens() {
  if (DCDspObjMngr* manager = GetDspObjMngr()) manager->AdvanceAllRainScrns();
}

void PaintRainScreens(std::uint32_t now) {
  ParticleServiceState& state = State();
  DCDspObjMngr* manager = GetDspObjMngr();
  if (manager == nullptr || GetRainScrnsActive() == 0 || now < state.next_paint) return;
  if (manager->PaintAllRainScrns()) RequestRedraw();
  // The interval is 0 until a frame rate has been set; 1 stands in for it to keep the division
  // below valid.
  const std::uint32_t interval = state.paint_interval != 0 ? state.paint_interval : 1;
  // Moves to the first multiple of the interval after now. From next_paint 0 with interval 16 and
  // now 100 this gives (6 + 1) * 16 = 112, so late frames cause one paint, not several.
  state.next_paint += ((now - state.next_paint) / interval + 1) * interval;
}

std::uint32_t SetRainFrameRate(std::uint32_t active, std::uint32_t fps) {
  // Refused before anything is stored, also when the call is meant to switch the rain off. The
  // limits keep the whole-number division below between 1 and 1000: 60 fps gives 16 ms, 1000 fps
  // gives 1 ms.
  if (fps < 1 || fps > 1000) return 0;
  State().next_paint = 0;
  State().paint_interval = 1000 / fps;
  SetRainScrnsActive(active);
  RequestFullRedraw();
  return 1;
}

std::uint32_t GetRainPaintInterval() { return State().paint_interval; }

// Only the update list is emptied. The control mode, the paint timing and the splines remain as
// they are.
void ClearParticleAutoUpdates() { State().auto_updates.clear(); }

void SetParticleControlMode(std::uint32_t mode) { State().control_mode = mode; }
std::uint32_t GetParticleControlMode() { return State().control_mode; }

std::array<std::uint32_t, 2> ParticleImageSpeeds(std::uint32_t mode, std::uint32_t a,
                                                 std::uint32_t b, std::uint32_t scale) {
  // 16.16 fixed point in 32 bits, so only the low 16 bits of scale count. With scale 1, a 4 and b
  // 8, base is 65536 / 4 = 16384; the random part is 8192 in mode 0 and 16384 * 8 / 4 = 32768 in
  // mode 2.
  const std::uint32_t s = scale * 65536u;
  const std::uint32_t base = a != 0 ? s / a : 0;
  std::uint32_t random = 0;
  switch (mode) {
    case 0:
      random = b != 0 ? s / b : 0;
      break;
    case 1:
      // A sum that wraps to 0 has no speed to take the difference from.
      if (a != 0 && b != 0 && a + b != 0) random = s / (a + b) - base;
      break;
    default:
      if (a != 0) random = static_cast<std::uint32_t>(std::uint64_t{base} * b / a);
      break;
  }
  return {base, random};
}

std::uint32_t CreateSpline() {
  ParticleServiceState& state = State();
  const std::uint32_t id = state.next_spline_id++;
  state.splines.push_front({id, std::make_unique<CSpline>(), 0});
  return id;
}

std::uint32_t DeleteSpline(std::uint32_t id) {
  std::forward_list<SplineEntry>& splines = State().splines;
  auto before = splines.before_begin();
  // A singly linked list can erase only the element after a given one, so before trails one step
  // behind it.
  for (auto it = splines.begin(); it != splines.end(); before = it++) {
    if (it->id == id) {
      splines.erase_after(before);
      return 0;
    }
  }
  return 1;
}

// The id counter is not reset, so an id from before the call stays unknown and cannot name a later
// spline.
void DeleteAllSplines() { State().splines.clear(); }

std::uint32_t SetSplinePoints(std::uint32_t id, std::span<const SplinePoint> points,
                              std::uint32_t count, std::uint32_t duration) {
  if (count < 2) return 2;
  if (duration < 2) return 3;
  SplineEntry* entry = FindSpline(id);
  if (entry == nullptr) return 1;
  // New points replace the old ones instead of extending them. All checks come first, so a refused
  // call leaves the existing curve as it was.
  entry->spline->Clear();
  for (const SplinePoint& p : points) entry->spline->AddPoint(p.x, p.y, p.z);
  entry->spline->SetDuration(duration);
  entry->duration = duration;
  return 0;
}

std::uint32_t EvaluateSpline(SplinePoint* out, std::uint32_t id, std::uint32_t t) {
  SplineEntry* entry = FindSpline(id);
  if (entry == nullptr) return 1;
  if (t >= entry->duration) return 4;
  SplinePoint point;
  // The result goes to a local first, so out is written only when the call answers 0.
  if (!entry->spline->Evaluate(t, &point)) return 0xFFFFFFFF;
  *out = point;
  return 0;
}

}  // namespace kve
