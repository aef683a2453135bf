// The engine-wide objects with the sound library's places (its lock and channel tables), built
// for a test when nobody else has built them and destroyed after it.
#pragma once

#include "foundation/engine/engine_objects.h"
#include "media/manager/sound_manager.h"

namespace kve::testing {

class ScopedSoundEngineObjects {
 public:
  ScopedSoundEngineObjects() {
    EngineObjects& objects = EngineObjects::Instance();
    built_here_ = !objects.IsBuilt();
    if (built_here_) {
      RegisterFoundationEngineObjects(objects);
      RegisterSoundEngineObjects(objects);
      objects.Build();
    }
  }
  ~ScopedSoundEngineObjects() {
    if (built_here_) EngineObjects::Instance().Destroy();
  }
  ScopedSoundEngineObjects(const ScopedSoundEngineObjects&) = delete;
  ScopedSoundEngineObjects& operator=(const ScopedSoundEngineObjects&) = delete;

 private:
  bool built_here_ = false;
};

}  // namespace kve::testing
