// The engine-wide objects with the shell's places (the child windows' slots, the tool windows'
// map), built for a test when nobody else has built them and destroyed after it. Header only:
// the test binaries that use it link the shell.
#pragma once

#include "foundation/engine/engine_objects.h"
#include "shell/engine_subsystems.h"

namespace kve::testing {

class ScopedShellEngineObjects {
 public:
  ScopedShellEngineObjects() {
    EngineObjects& objects = EngineObjects::Instance();
    built_here_ = !objects.IsBuilt();
    if (built_here_) {
      RegisterFoundationEngineObjects(objects);
      RegisterShellEngineObjects(objects);
      objects.Build();
    }
  }
  ~ScopedShellEngineObjects() {
    if (built_here_) EngineObjects::Instance().Destroy();
  }
  ScopedShellEngineObjects(const ScopedShellEngineObjects&) = delete;
  ScopedShellEngineObjects& operator=(const ScopedShellEngineObjects&) = delete;

 private:
  bool built_here_ = false;
};

}  // namespace kve::testing
