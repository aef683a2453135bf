// The published display-object manager and the handle-first functions that act on it, for callers
// that hold only a handle: the shell's software cursor and script windows, the instruction
// handlers and the inspector. Each does nothing and answers 0 (null) while no manager exists.
#pragma once

#include <cstdint>

namespace kve {

class CDspObj;
class DCDspObjMngr;

DCDspObjMngr* GetDspObjMngr();
void SetDspObjMngr(DCDspObjMngr* manager);

CDspObj* FindDisplayObject(std::uint32_t handle);
std::uint32_t SetObjectDisplayState(std::uint32_t handle, std::uint32_t state);
std::uint32_t SetObjectVisibility(std::uint32_t handle, std::uint32_t visible);
std::uint32_t SetObjectInvisibility(std::uint32_t handle, std::uint32_t invisible);
std::uint32_t SetObjectOpacity(std::uint32_t handle, std::uint32_t level);
std::uint32_t SetObjectTransparency(std::uint32_t handle, std::uint32_t level);
std::uint32_t SetObjectEffectLevel(std::uint32_t handle, std::uint32_t level);
std::uint32_t MoveObjectTo(std::uint32_t handle, std::int32_t x, std::int32_t y);
// 0 done, -1 invalid handle (or no manager).
std::int32_t SetObjectPriority(std::uint32_t handle, std::uint32_t priority);

}  // namespace kve
