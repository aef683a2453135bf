/*
 * Keeps one unowned manager pointer and routes handle-based calls through it. The setters give
 * Forward a member function, the answer for no manager and their arguments, and Forward makes the
 * null check; FindDisplayObject makes its own. The pointer must be replaced or nulled through
 * SetDspObjMngr before its manager is destroyed, as nothing here notices the end of that life.
 */
#include "display/manager/display_object_functions.h"

#include "display/manager/dsp_obj_mngr.h"

namespace kve {
namespace {

DCDspObjMngr* published = nullptr;

// The manager's operation on the published manager, or `none` while there is none.
template <typename Result, typename... Args>
Result Forward(Result (DCDspObjMngr::*operation)(std::uint32_t, Args...), Result none,
               std::uint32_t handle, Args... args) {
  return published != nullptr ? (published->*operation)(handle, args...) : none;
}

}  // namespace

DCDspObjMngr* GetDspObjMngr() { return published; }
void SetDspObjMngr(DCDspObjMngr* manager) { published = manager; }

CDspObj* FindDisplayObject(std::uint32_t handle) {
  return published != nullptr ? published->FindObject(handle) : nullptr;
}

std::uint32_t SetObjectDisplayState(std::uint32_t handle, std::uint32_t state) {
  // 0u rather than 0: Result is deduced from both the member function and this argument, and a
  // plain int would conflict with std::uint32_t.
  return Forward(&DCDspObjMngr::SetObjectDisplayState, 0u, handle, state);
}

std::uint32_t SetObjectVisibility(std::uint32_t handle, std::uint32_t visible) {
  return Forward(&DCDspObjMngr::SetObjectVisibility, 0u, handle, visible);
}

std::uint32_t SetObjectInvisibility(std::uint32_t handle, std::uint32_t invisible) {
  return Forward(&DCDspObjMngr::SetObjectInvisibility, 0u, handle, invisible);
}

std::uint32_t SetObjectOpacity(std::uint32_t handle, std::uint32_t level) {
  return Forward(&DCDspObjMngr::SetObjectOpacity, 0u, handle, level);
}

std::uint32_t SetObjectTransparency(std::uint32_t handle, std::uint32_t level) {
  return Forward(&DCDspObjMngr::SetObjectTransparency, 0u, handle, level);
}

std::uint32_t SetObjectEffectLevel(std::uint32_t handle, std::uint32_t level) {
  return Forward(&DCDspObjMngr::SetObjectEffectLevel, 0u, handle, level);
}

std::uint32_t MoveObjectTo(std::uint32_t handle, std::int32_t x, std::int32_t y) {
  return Forward(&DCDspObjMngr::MoveObject, 0u, handle, x, y);
}

std::int32_t SetObjectPriority(std::uint32_t handle, std::uint32_t priority) {
  // The fallback is -1 because 0 means success for this operation.
  return Forward(&DCDspObjMngr::SetObjectPriority, -1, handle, priority);
}

}  // namespace kve
