/*
 * Keeps the script's independent processes in one owning list with the newest at the front, and
 * finds them by a linear search for their id. Creating an icon set resolves the window, builds the
 * set and registers it; the other calls look the process up again by id, so callers need not keep
 * pointers. The interpreter steps the list through the interface that
 * InstallIndependentProcRegistry hands over. That call must come before sets of kind 1 or 2 are
 * created, because it also supplies their maker. Removal takes a process out of the list before
 * destroying it.
 */
#include "instructions/icon_sets/independent_proc_registry.h"

#include "display/icon_sets/animated_icon_set.h"
#include "display/icon_sets/icon_set.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/window/dsp_obj_window.h"
#include "instructions/display/particle_services.h"
#include "interpreter/procedures/selection_settings.h"

namespace kve {
namespace {

// Motions keep their paths in the script's spline list.
class ScriptSplines final : public IconMotionSplines {
 public:
  std::uint32_t Create() override { return CreateSpline(); }
  std::uint32_t SetPoints(std::uint32_t id, std::span<const SplinePoint> points,
                          std::uint32_t count, std::uint32_t duration) override {
    return SetSplinePoints(id, points, count, duration);
  }
  void Delete(std::uint32_t id) override { DeleteSpline(id); }
  // Adapts both the argument order and the result: EvaluateSpline takes the output first and
  // reports success as 0, which becomes true here.
  bool Evaluate(std::uint32_t id, std::uint32_t t, SplinePoint* out) override {
    return EvaluateSpline(out, id, t) == 0;
  }
};

std::unique_ptr<DCIPIcon> MakeAnimatedIconSet(CDspObjWindow& window, std::uint32_t handle,
                                              std::uint32_t kind) {
  // Never destroyed: a set that outlives the statics at exit still reaches it.
  static ScriptSplines& splines = *new ScriptSplines;
  // Every kind other than 1 gets the spline-driven set. CreateIconSet lets only 1 and 2 through to
  // the maker, so that means kind 2.
  if (kind == 1) return std::make_unique<DCIPIconEx>(window, handle);
  return std::make_unique<DCIPIconEEx>(window, handle, splines);
}

}  // namespace

// Emptying the list here, and not in the list's own destructor, lets each process be destroyed
// while the registry is still whole.
IndependentProcRegistry::~IndependentProcRegistry() { DeleteAllIndependentProcs(); }

std::uint32_t IndependentProcRegistry::RegisterIndependentProc(std::unique_ptr<DCIndProc> process) {
  // The serial must be read before the move on the next line, which leaves the pointer null. The
  // process must not be null.
  const std::uint32_t id = process->GetSerial();
  entries_.push_front({id, std::move(process)});
  // Counts registrations, not living processes: removing one does not lower it, and only
  // DeleteAllIndependentProcs sets it back to 0.
  ++registrations_;
  return id;
}

std::uint32_t IndependentProcRegistry::UnregisterIndependentProc(std::uint32_t id) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->id != id) continue;
    // Out of the list first: the process's destruction sees a registry without it.
    std::unique_ptr<DCIndProc> process = std::move(it->process);
    entries_.erase(it);
    return 1;
  }
  return 0;
}

DCIndProc* IndependentProcRegistry::FindIndependentProc(std::uint32_t id) const {
  for (const Entry& entry : entries_)
    if (entry.id == id) return entry.process.get();
  return nullptr;
}

DCIPIcon* IndependentProcRegistry::FindIconSet(std::uint32_t id) const {
  DCIndProc* process = FindIndependentProc(id);
  if (process == nullptr || process->GetType() != kIconSetProcessType) return nullptr;
  return dynamic_cast<DCIPIcon*>(process);
}

std::uint32_t IndependentProcRegistry::CreateIconSet(std::uint32_t window, std::uint32_t kind) {
  DCDspObjMngr* manager = GetDspObjMngr();
  CDspObj* object = manager != nullptr ? manager->FindWindow(window) : nullptr;
  // The kind is checked together with the window, so the unchecked cast below and the maker see
  // only a found window and a kind from 0 to 2.
  if (object == nullptr || kind > 2) return 0;
  auto& target = static_cast<CDspObjWindow&>(*object);
  std::unique_ptr<DCIPIcon> set;
  if (kind == 0) {
    set = std::make_unique<DCIPIcon>(target, window);
  } else if (maker_) {
    set = maker_(target, window, kind);
  }
  return set ? RegisterIndependentProc(std::move(set)) : 0;
}

bool IndependentProcRegistry::SetActive(std::uint32_t id, std::uint32_t active) {
  DCIndProc* process = FindIndependentProc(id);
  if (process == nullptr) return false;
  process->SetActive(active);
  return true;
}

bool IndependentProcRegistry::GetActive(std::uint32_t id, std::uint32_t& active) {
  const DCIndProc* process = FindIndependentProc(id);
  if (process == nullptr) return false;
  active = process->IsActive();
  return true;
}

bool IndependentProcRegistry::QueueMessage(std::uint32_t id, std::span<const std::uint32_t> words) {
  DCIndProc* process = FindIndependentProc(id);
  if (process == nullptr) return false;
  process->PostMessage(words);
  return true;
}

std::uint32_t IndependentProcRegistry::StepIndependentProcs() {
  for (const Entry& entry : entries_) {
    // The first active process whose Update returns something other than 0 ends the pass with 0,
    // and the older ones behind it are not stepped in this call. An Update must not unregister its
    // own process, because the loop still stands on that entry.
    if (entry.process->IsActive() != 0 && entry.process->Update() != 0) return 0;
  }
  return 1;
}

void IndependentProcRegistry::UpdateIndependentProcMessages() {
  for (const Entry& entry : entries_) {
    // The qualified call bypasses the virtual override, so only the base class's part of the
    // update runs and a derived process does not advance its own work. The result is ignored.
    if (entry.process->IsActive() != 0) entry.process->DCIndProc::Update();
  }
}

void IndependentProcRegistry::DeleteAllIndependentProcs() {
  // The list is examined afresh on each turn and the entry is popped before its process dies at
  // the end of the turn, so a destructor that changes the list does not upset the loop.
  while (!entries_.empty()) {
    std::unique_ptr<DCIndProc> process = std::move(entries_.front().process);
    entries_.pop_front();
  }
  registrations_ = 0;
}

IndependentProcRegistry& GetIndependentProcRegistry() {
  static IndependentProcRegistry registry;
  return registry;
}

void InstallIndependentProcRegistry() {
  SetIndependentProcedures(&GetIndependentProcRegistry());
  GetIndependentProcRegistry().SetIconSetMaker(MakeAnimatedIconSet);
  SetIconSetsRequireActiveWindowSetter(DCIPIcon::SetRequireActiveWindow);
}

void DeleteAllIndependentProcs() { GetIndependentProcRegistry().DeleteAllIndependentProcs(); }

std::uint32_t HasCooperatingProcedure(std::uint32_t handle) {
  DCDspObjMngr* manager = GetDspObjMngr();
  // FindObject is asked here instead of FindWindow, so the handle need not name a window. A
  // missing manager counts as a missing object and gives 0.
  const CDspObj* object = manager != nullptr ? manager->FindObject(handle) : nullptr;
  return object != nullptr && object->GetCooperatingProcedure() != nullptr ? 1 : 0;
}

}  // namespace kve
