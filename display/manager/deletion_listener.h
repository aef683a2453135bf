// Those who keep pointers to display objects outside the manager (click targets, knob lists,
// watched objects) hear from the one deletion path before an object is freed, so they can let go
// of it.
#pragma once

namespace kve {

class CDspObj;

class DisplayObjectDeletionListener {
 public:
  virtual ~DisplayObjectDeletionListener() = default;
  // The object is about to be freed; it is still whole.
  virtual void OnDeletingObject(CDspObj& object) = 0;
};

}  // namespace kve
