// CDspObjGroup: a parent without pixels through which a set of objects is moved and faded
// together. The display-object manager attaches its members as children; the group itself draws
// nothing.
#pragma once

#include <cstdint>

#include "display/objects/dsp_obj.h"

namespace kve {

class CDspObjGroup : public CDspObj {
 public:
  explicit CDspObjGroup(std::uint32_t serial) : CDspObj(kObjectGroup, serial, 1) {}
};

}  // namespace kve
