// The particle-screen rows of the display-object manager: each finds its screen in its own pool
// and reaches it through the operations its class implements (particle_screen_operations.h).
#include "display/manager/dsp_obj_mngr.h"
#include "display/manager/particle_screen_operations.h"
#include "display/manager/redraw_rules.h"

namespace kve {
namespace {

// Used by the rows with a signed result, where 0 means success. The unsigned rows work the other
// way round: 0 means no screen and 1 means done, so the two kinds of result must not be mixed.
constexpr std::int32_t kInvalid = -1;

// A refusal 0x80000002 becomes 2 and success stays 0. With the top bit gone, a class code cannot
// be mistaken for kInvalid.
std::int32_t Code(std::uint32_t class_code) {
  return static_cast<std::int32_t>(class_code & 0x7FFFFFFF);
}

}  // namespace

// Gives the screen's operations, or null if the handle is unknown or the object does not implement
// them. Rows that also need the display object look it up a second time through FindPrtclScrn.
ParticleScreenOperations* DCDspObjMngr::FindParticleScreen(std::uint32_t h) const {
  return dynamic_cast<ParticleScreenOperations*>(FindPrtclScrn(h));
}

std::uint32_t DCDspObjMngr::SetPrtclScrnDisplayState(std::uint32_t h, std::uint32_t state) {
  // SetVisibilityIn works on the pool alone, so the class is checked first: an object without the
  // particle operations gives 0 and keeps its state.
  if (FindParticleScreen(h) == nullptr) return 0;
  return SetVisibilityIn(PoolKind::kPrtclScrn, h, state);
}

std::uint32_t DCDspObjMngr::PlacePrtclScrn(std::uint32_t h, std::int32_t x, std::int32_t y,
                                           std::uint32_t mode, std::uint32_t level,
                                           std::uint32_t priority) {
  ParticleScreenOperations* screen = FindParticleScreen(h);
  if (screen == nullptr) return 0;
  // The second lookup can be dereferenced without a test, because FindParticleScreen has just
  // found an object under the same handle.
  redraw_rules::Place(*FindPrtclScrn(h), *object_manager_, [&] {
    screen->Place(x, y, mode, level, priority);
    // The row takes no refusal from the screen's Place, so the callback reports 0, the success
    // code, to the redraw rule.
    return 0;
  });
  return 1;
}

// A refusal returns before the redraw and the sorting, so both happen only for layers the class
// has accepted.
std::int32_t DCDspObjMngr::SetPrtclScrnLayers(std::uint32_t h, std::uint32_t count,
                                              const std::uint32_t* thicknesses,
                                              const std::uint32_t* depths) {
  ParticleScreenOperations* screen = FindParticleScreen(h);
  if (screen == nullptr) return kInvalid;
  const std::uint32_t code = screen->SetLayers(count, thicknesses, depths);
  if (code != 0) return Code(code);
  // The redraw rule and the display list take the display object, not the operations interface,
  // hence this further lookup.
  CDspObj* object = FindPrtclScrn(h);
  redraw_rules::InvalidateIfDrawable(*object);
  // New layer depths can change where the screen belongs in the drawing order, so it is sorted
  // again, as after a new priority.
  object_manager_->ResortObject(object);
  return 0;
}

std::uint32_t DCDspObjMngr::InvalidatePrtclScrn(std::uint32_t h) {
  ParticleScreenOperations* screen = FindParticleScreen(h);
  if (screen == nullptr) return 0;
  // Has the screen render its particles directly; no redraw rule of the manager is involved in
  // this row.
  screen->RenderParticles();
  return 1;
}

std::uint32_t DCDspObjMngr::SetPrtclScrnRedrawLimit(std::uint32_t h, std::uint32_t count) {
  ParticleScreenOperations* screen = FindParticleScreen(h);
  if (screen == nullptr) return 0;
  screen->SetRedrawLimit(count);
  return 1;
}

// The span's fixed length of nine makes the count part of the type, so indexes 0 to 8 need no
// check. The class takes the values one by one in the same order.
std::int32_t DCDspObjMngr::SetPrtclScrnView(std::uint32_t h,
                                            std::span<const std::int32_t, 9> values) {
  ParticleScreenOperations* screen = FindParticleScreen(h);
  if (screen == nullptr) return kInvalid;
  return Code(screen->SetView(values[0], values[1], values[2], values[3], values[4], values[5],
                              values[6], values[7], values[8]));
}

std::int32_t DCDspObjMngr::SetPrtclScrnInterval(std::uint32_t h, std::uint32_t ms) {
  ParticleScreenOperations* screen = FindParticleScreen(h);
  if (screen == nullptr) return kInvalid;
  // The row puts no limit on the interval; whatever the class refuses comes back as its small
  // code.
  return Code(screen->SetInterval(ms));
}

// The value counts one-millisecond steps to run ahead, not an engine time: a time would mean
// millions of steps in one frame.
std::uint32_t DCDspObjMngr::AdvancePrtclScrn(std::uint32_t h, std::int32_t steps) {
  ParticleScreenOperations* screen = FindParticleScreen(h);
  if (screen == nullptr) return 0;
  screen->PreRun(steps);
  return 1;
}

std::uint32_t DCDspObjMngr::ClearPrtclScrnParticles(std::uint32_t h) {
  ParticleScreenOperations* screen = FindParticleScreen(h);
  if (screen == nullptr) return 0;
  screen->DeleteAllParticles();
  return 1;
}

std::uint32_t DCDspObjMngr::SetPrtclScrnWind(std::uint32_t h,
                                             std::span<const std::int32_t, 11> values) {
  ParticleScreenOperations* screen = FindParticleScreen(h);
  if (screen == nullptr) return 0;
  // SetWind's result, if any, is not used, so the row's 1 only says that the screen was found. The
  // eleven values go over as one span, unlike the nine of the view.
  screen->SetWind(values);
  return 1;
}

// Pattern, maximum and interval are left for the class to judge. The maximum stays signed on the
// way, so a negative one reaches the class unchanged.
std::int32_t DCDspObjMngr::SetPrtclScrnSnowLimit(std::uint32_t h, std::uint32_t pattern,
                                                 std::int32_t maximum, std::uint32_t interval) {
  ParticleScreenOperations* screen = FindParticleScreen(h);
  if (screen == nullptr) return kInvalid;
  return Code(screen->SetSnowLimit(pattern, maximum, interval));
}

std::int32_t DCDspObjMngr::SetPrtclScrnFireflyLimit(std::uint32_t h, std::uint32_t pattern,
                                                    std::int32_t maximum, std::uint32_t interval) {
  ParticleScreenOperations* screen = FindParticleScreen(h);
  if (screen == nullptr) return kInvalid;
  return Code(screen->SetFireflyLimit(pattern, maximum, interval));
}

std::int32_t DCDspObjMngr::SetPrtclScrnFireflyEnvironment(
    std::uint32_t h, std::uint32_t pattern, std::span<const std::int32_t, 14> values) {
  ParticleScreenOperations* screen = FindParticleScreen(h);
  if (screen == nullptr) return kInvalid;
  return Code(screen->SetFireflyEnvironment(pattern, values));
}

// Walks the slots in order and stops at the first refusal, whose small code it returns. Screens in
// earlier slots have then taken the image already, and later ones are not tried. With no screens
// at all the result is 0.
std::int32_t DCDspObjMngr::ApplyFireflySecondImageToAll(std::uint32_t kind, std::uint32_t pattern) {
  const ObjectPool& screens = Pool(PoolKind::kPrtclScrn);
  for (std::uint32_t i = 0; i < screens.size(); ++i) {
    auto* screen = dynamic_cast<ParticleScreenOperations*>(screens.At(i));
    // Passes over empty slots, for which At gives null, as well as objects without the particle
    // operations.
    if (screen == nullptr) continue;
    const std::uint32_t code = screen->ApplySecondImage(kind, pattern);
    if (code != 0) return Code(code);
  }
  return 0;
}

void DCDspObjMngr::EmitAllPrtclScrns() {
  const ObjectPool& screens = Pool(PoolKind::kPrtclScrn);
  for (std::uint32_t i = 0; i < screens.size(); ++i) {
    // The cast doubles as the test for an empty slot. No result is collected, so unlike the walk
    // above this one goes through to the last slot.
    if (auto* screen = dynamic_cast<ParticleScreenOperations*>(screens.At(i))) screen->UpdateNow();
  }
}

}  // namespace kve
