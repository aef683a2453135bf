// DCInnerDspObjMngr: the object manager that a window keeps for the objects inside it. It draws
// one band per dirty rectangle on a private pool of one worker, and always composes the dirty
// parts only: nothing inside a window reads pixels outside its own rectangle.
#pragma once

#include <cstdint>

#include "display/scene/object_manager.h"

namespace kve {

class DCInnerDspObjMngr : public CObjectManager {
 public:
  DCInnerDspObjMngr(std::uint32_t dirty_maximum, const PlacedView* target)
      : CObjectManager(dirty_maximum, target, 0xFFFFFFFF, nullptr) {}

  bool CanSplitScreen() override { return true; }
  bool CanComposeDirtyOnly() override { return true; }
};

}  // namespace kve
