#include "display/objects/dsp_obj_effector.h"

namespace kve {
namespace {

CDspObjEffector* first_effector = nullptr;

}  // namespace

CDspObjEffector::CDspObjEffector(std::uint32_t serial) : CDspObj(kObjectEffector, serial, 1) {
  next_ = first_effector;
  first_effector = this;
}

CDspObjEffector::~CDspObjEffector() {
  for (CDspObjEffector** link = &first_effector; *link != nullptr; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

bool EffectorsAllowBandSplit() {
  for (const CDspObjEffector* e = first_effector; e != nullptr; e = e->next_) {
    if (e->IsDrawable() && e->kind_ != CDspObjEffector::kKindAfterimage &&
        e->kind_ != CDspObjEffector::kKindNone)
      return false;
  }
  return true;
}

bool AnyEffectorDrawable() {
  for (const CDspObjEffector* e = first_effector; e != nullptr; e = e->next_) {
    if (e->IsDrawable()) return true;
  }
  return false;
}

}  // namespace kve
