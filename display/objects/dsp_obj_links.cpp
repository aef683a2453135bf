// Owner and child links: a child follows its owner's moves at a stored offset and receives what
// the owner passes down; the links never own anything.
#include "display/objects/dsp_obj.h"

#include "display/scene/object_manager.h"

namespace kve {

std::uint32_t CDspObj::AttachChild(CDspObj* child, std::int32_t dx, std::int32_t dy) {
  if (child->owner_ != nullptr) {
    if (child->object_type_ != kObjectVirtual) return 0;
    // A virtual object moves to its new owner: two owners' lists would keep a pointer that the
    // object's destruction clears in only one of them.
    child->owner_->DetachChild(child);
  }
  children_.push_front({child, dx, dy});
  child->owner_ = this;
  if (UsesLogicalCoordinates() && child->UsesLogicalCoordinates()) {
    child->SetLogicalPosition(logical_position_.x + dx, logical_position_.y + dy,
                              logical_position_.z);
  } else {
    child->SetPosition(position_.x + dx, position_.y + dy, false, true);
  }
  return 1;
}

std::uint32_t CDspObj::DetachChild(CDspObj* child) {
  bool found = false;
  children_.remove_if([&](const ChildLink& link) {
    if (link.child != child || found) return false;
    found = true;
    return true;
  });
  if (!found) return 0;
  if (child->owner_ == this) child->owner_ = nullptr;
  return 1;
}

void CDspObj::UpdateChildOffset(CDspObj* child) {
  for (ChildLink& link : children_) {
    if (link.child != child) continue;
    const ScreenPoint at = child->GetPosition();
    const ScreenPoint own = GetPosition();
    // Wrapping, as the positions that add it back wrap.
    link.dx = static_cast<std::int32_t>(static_cast<std::uint32_t>(at.x) -
                                        static_cast<std::uint32_t>(own.x));
    link.dy = static_cast<std::int32_t>(static_cast<std::uint32_t>(at.y) -
                                        static_cast<std::uint32_t>(own.y));
    return;
  }
}

bool CDspObj::ClaimOwner(CDspObj* owner) {
  if (owner_ != nullptr) return false;
  owner_ = owner;
  return true;
}

void CDspObj::ReleaseOwner(CDspObj* owner) {
  if (owner_ == owner) owner_ = nullptr;
}

std::vector<CDspObj*> CDspObj::GetChildren() const {
  std::vector<CDspObj*> list;
  for (const ChildLink& link : children_) list.push_back(link.child);
  return list;
}

void CDspObj::DetachAll() {
  for (const ChildLink& link : children_) {
    if (link.child->owner_ == this) link.child->owner_ = nullptr;
  }
  children_.clear();
  if (owner_ != nullptr) owner_->DetachChild(this);
  owner_ = nullptr;
}

std::uint32_t CDspObj::ResortChildrenIn(CObjectManager& manager) {
  for (const ChildLink& link : children_) {
    if (std::uint32_t result = manager.ResortObject(link.child); result == 0) return result;
  }
  return 1;
}

bool CDspObj::ClaimCooperatingProcedure(DCIndProc* p) {
  if (cooperating_procedure_ != nullptr) return false;
  cooperating_procedure_ = p;
  return true;
}

void CDspObj::ReleaseCooperatingProcedure(DCIndProc* p) {
  if (cooperating_procedure_ == p) cooperating_procedure_ = nullptr;
}

}  // namespace kve
