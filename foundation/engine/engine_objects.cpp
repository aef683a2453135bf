/*
 * Keeps one factory and one object per place in an array indexed by EngineObject, so the enum's
 * order is the build order. Registration must come before Build, which runs the factories; Destroy
 * empties the places but keeps the factories, so Build can run again.
 */
#include "foundation/engine/engine_objects.h"

#include "foundation/archives/archive_registry.h"
#include "foundation/loader/preloaded_data.h"
#include "foundation/threads/dc_lock.h"
#include "foundation/threads/exclusion_control.h"
#include "foundation/threads/exclusion_ctrl_light.h"

namespace kve {

EngineObjects::~EngineObjects() { Destroy(); }

EngineObjects& EngineObjects::Instance() {
  static EngineObjects instance;
  return instance;
}

bool EngineObjects::RegisterErased(EngineObject place, const std::type_info& type,
                                   std::function<Erased()> make) {
  Place& slot = places_[Index(place)];
  if (built_ || slot.make) return false;
  slot.type = &type;
  slot.make = std::move(make);
  return true;
}

bool EngineObjects::Build() {
  if (built_) return false;
  // Set before the factories run, so one that tries to register a place or build again is refused.
  built_ = true;
  for (Place& slot : places_) {
    if (slot.make) slot.object = slot.make();
  }
  return true;
}

void EngineObjects::Destroy() {
  // Resetting an empty place does nothing, so the destructor may repeat an earlier Destroy.
  for (auto it = places_.rbegin(); it != places_.rend(); ++it) it->object.reset();
  built_ = false;
}

void RegisterFoundationEngineObjects(EngineObjects& objects) {
  objects.Register<DCPrlddDtMngr>(EngineObject::kPreloadedDataManager);
  objects.Register<DCLock>(EngineObject::kDeviceLock);
  objects.Register<DCExclusionControl>(EngineObject::kEngineLocks);
  objects.Register<DCExclusionControl>(EngineObject::kScriptLocks);
  objects.Register<CExclusionCtrlLight>(EngineObject::kAudioLock);
  objects.Register<ArchiveRegistry>(EngineObject::kArchiveRegistry);
}

}  // namespace kve
