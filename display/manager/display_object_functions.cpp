#include "display/manager/display_object_functions.h"

#include "display/manager/dsp_obj_mngr.h"

namespace kve {
namespace {

DCDspObjMngr* published = nullptr;

}  // namespace

DCDspObjMngr* GetDspObjMngr() { return published; }
void SetDspObjMngr(DCDspObjMngr* manager) { published = manager; }

CDspObj* FindDisplayObject(std::uint32_t handle) {
  return published != nullptr ? published->FindObject(handle) : nullptr;
}

std::uint32_t SetObjectDisplayState(std::uint32_t handle, std::uint32_t state) {
  return published != nullptr ? published->SetObjectDisplayState(handle, state) : 0;
}

std::uint32_t SetObjectVisibility(std::uint32_t handle, std::uint32_t visible) {
  return published != nullptr ? published->SetObjectVisibility(handle, visible) : 0;
}

std::uint32_t SetObjectInvisibility(std::uint32_t handle, std::uint32_t invisible) {
  return published != nullptr ? published->SetObjectInvisibility(handle, invisible) : 0;
}

std::uint32_t SetObjectOpacity(std::uint32_t handle, std::uint32_t level) {
  return published != nullptr ? published->SetObjectOpacity(handle, level) : 0;
}

std::uint32_t SetObjectTransparency(std::uint32_t handle, std::uint32_t level) {
  return published != nullptr ? published->SetObjectTransparency(handle, level) : 0;
}

std::uint32_t SetObjectEffectLevel(std::uint32_t handle, std::uint32_t level) {
  return published != nullptr ? published->SetObjectEffectLevel(handle, level) : 0;
}

std::uint32_t MoveObjectTo(std::uint32_t handle, std::int32_t x, std::int32_t y) {
  return published != nullptr ? published->MoveObject(handle, x, y) : 0;
}

std::int32_t SetObjectPriority(std::uint32_t handle, std::uint32_t priority) {
  return published != nullptr ? published->SetObjectPriority(handle, priority) : -1;
}

}  // namespace kve
