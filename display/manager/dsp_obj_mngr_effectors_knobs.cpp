// The effector, knob and group rows of the display-object manager: each finds its object in its
// own pool, applies its redraw rule around the class's operation and maps the class's refusal to
// the small code.
#include "display/manager/dsp_obj_mngr.h"
#include "display/manager/redraw_rules.h"
#include "display/objects/dsp_obj_effector.h"
#include "display/objects/dsp_obj_knob.h"
#include "display/scene/object_manager.h"

namespace kve {
namespace {

// The rows with a signed result return this when the handle finds no object of the wanted class.
// Code() clears the sign bit, so no class code can turn into -1.
constexpr std::int32_t kInvalid = -1;

// Drops the top bit and keeps the rest: 0x80000003 becomes 3, and 0, the accepted case, stays 0.
// The result is never negative.
std::int32_t Code(std::uint32_t class_code) {
  return static_cast<std::int32_t>(class_code & 0x7FFFFFFF);
}

// The conversion keeps the bits, so a negative value arrives at the class as a large number: -1
// becomes 0xFFFFFFFF.
std::uint32_t U(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// An effector's kind set-up under the whole rule: 0 or the small code, -1 for no effector.
template <typename SetUp>
std::int32_t SetUpEffector(CDspObj* object, CObjectManager& manager, SetUp&& set_up) {
  // A dynamic_cast of a null pointer yields null, so callers may pass the result of FindEffector
  // unchecked: an unknown handle and an object of another class both end in kInvalid.
  auto* effector = dynamic_cast<CDspObjEffector*>(object);
  if (effector == nullptr) return kInvalid;
  // The set-up runs inside the redraw rule, and the class code comes back through the rule's
  // return value before it is shortened.
  return Code(redraw_rules::Whole(*effector, manager, [&] { return set_up(*effector); }));
}

}  // namespace

std::int32_t DCDspObjMngr::SetEffectorVectorMaps(std::uint32_t h,
                                                 const std::array<std::int32_t, 5>& v) {
  return SetUpEffector(FindEffector(h), *object_manager_, [&](CDspObjEffector& e) {
    // The first two values keep their sign. The other three go over as unsigned, and any limit on
    // them is left to the class, whose refusal becomes the row's code.
    return e.SetVectorMapKind(v[0], v[1], U(v[2]), U(v[3]), U(v[4]));
  });
}

std::int32_t DCDspObjMngr::SetEffectorGradation(std::uint32_t h,
                                                const std::array<std::int32_t, 3>& v) {
  return SetUpEffector(FindEffector(h), *object_manager_, [&](CDspObjEffector& e) {
    return e.SetGradientKind(U(v[0]), U(v[1]), U(v[2]));
  });
}

std::int32_t DCDspObjMngr::SetEffectorRipple(std::uint32_t h,
                                             const std::array<std::int32_t, 5>& v) {
  return SetUpEffector(FindEffector(h), *object_manager_, [&](CDspObjEffector& e) {
    return e.SetRippleKind(v[0], U(v[1]), U(v[2]), U(v[3]), U(v[4]));
  });
}

std::int32_t DCDspObjMngr::SetEffectorStretch(std::uint32_t h,
                                              const std::array<std::int32_t, 8>& v) {
  return SetUpEffector(FindEffector(h), *object_manager_, [&](CDspObjEffector& e) {
    return e.SetStretchKind(v[0], v[1], v[2], v[3], v[4], U(v[5]), U(v[6]), U(v[7]));
  });
}

// Selects the afterimage kind, which needs just a level and a priority. They arrive unsigned
// already, so no array and no conversion is used.
std::int32_t DCDspObjMngr::SetEffectorPlain(std::uint32_t h, std::uint32_t level,
                                            std::uint32_t priority) {
  return SetUpEffector(FindEffector(h), *object_manager_,
                       [&](CDspObjEffector& e) { return e.SetAfterimageKind(level, priority); });
}

// Redraws on a change of drawability, not of the state value: a new state that leaves IsDrawable
// as it was requests nothing. The result is 1 whenever the effector exists, whether or not
// anything changed.
std::uint32_t DCDspObjMngr::SetEffectorDisplayState(std::uint32_t h, std::uint32_t state) {
  CDspObj* effector = FindEffector(h);
  if (effector == nullptr) return 0;
  // Has to be read before SetDisplayState, or the comparison below would see the new state twice
  // and never ask for a redraw.
  const bool before = effector->IsDrawable();
  effector->SetDisplayState(state);
  if (before != effector->IsDrawable()) object_manager_->RequestWholeScreen();
  return 1;
}

std::uint32_t DCDspObjMngr::SetKnobDisplayState(std::uint32_t h, std::uint32_t state) {
  return SetVisibilityIn(PoolKind::kKnob, h, state);
}

std::uint32_t DCDspObjMngr::MoveKnob(std::uint32_t h, std::int32_t x, std::int32_t y) {
  CDspObj* knob = FindKnob(h);
  if (knob == nullptr) return 0;
  // MoveTo belongs to the base class, so the knob needs no cast here, unlike in the rows that use
  // knob operations.
  redraw_rules::Move(*knob, [&] { knob->MoveTo(x, y); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetKnobValue(std::uint32_t h, std::int32_t x, std::int32_t y) {
  auto* knob = dynamic_cast<CDspObjKnob*>(FindKnob(h));
  if (knob == nullptr) return 0;
  // A new value goes through the same redraw rule as a new position, so the knob is handled like a
  // moved object.
  redraw_rules::Move(*knob, [&] { knob->SetValue(x, y); });
  return 1;
}

// Returns 0 and leaves *out untouched when the knob is not found; callers must test the result
// before reading the point.
std::uint32_t DCDspObjMngr::GetKnobValue(std::uint32_t h, ScreenPoint* out) {
  const auto* knob = dynamic_cast<const CDspObjKnob*>(FindKnob(h));
  if (knob == nullptr) return 0;
  *out = knob->GetValue();
  return 1;
}

std::int32_t DCDspObjMngr::SetKnobSteps(std::uint32_t h, std::int32_t x, std::int32_t y) {
  auto* knob = dynamic_cast<CDspObjKnob*>(FindKnob(h));
  if (knob == nullptr) return kInvalid;
  // SetSteps reports success as non-zero, the reverse of the class codes used for effectors. The
  // row turns it round: non-zero gives 0, zero gives 4.
  return knob->SetSteps(x, y) != 0 ? 0 : 4;
}

std::int32_t DCDspObjMngr::SetKnobRange(std::uint32_t h, std::uint32_t width,
                                        std::uint32_t height) {
  auto* knob = dynamic_cast<CDspObjKnob*>(FindKnob(h));
  if (knob == nullptr) return kInvalid;
  // Same reversed sense as SetSteps, with 5 as the refusal, so the two knob set-up rows can be
  // told apart by their codes.
  return knob->SetTrackSize(width, height) != 0 ? 0 : 5;
}

// Hands out the vertical part of a wheel movement that the knob reports as blocked. A result of 1
// only says that the knob exists; *out is 0 when nothing is pending or the movement was not
// blocked. With pending 1, blocked 1 and delta.y -3, *out is -3; with blocked 0 it is 0.
std::uint32_t DCDspObjMngr::TakeKnobWheelOverrun(std::uint32_t h, std::int32_t* out) {
  auto* knob = dynamic_cast<CDspObjKnob*>(FindKnob(h));
  if (knob == nullptr) return 0;
  ScreenPoint delta;
  std::uint32_t blocked = 0;
  const std::uint32_t pending = knob->TakeWheelEvent(&delta, &blocked);
  *out = pending != 0 && blocked != 0 ? delta.y : 0;
  return 1;
}

std::uint32_t DCDspObjMngr::SetKnobKeepGrabOffset(std::uint32_t h, std::uint32_t keep) {
  auto* knob = dynamic_cast<CDspObjKnob*>(FindKnob(h));
  if (knob == nullptr) return 0;
  knob->SetDraggable(keep);
  return 1;
}

std::uint32_t DCDspObjMngr::SetGroupDisplayState(std::uint32_t h, std::uint32_t state) {
  return SetVisibilityIn(PoolKind::kGroup, h, state);
}

std::uint32_t DCDspObjMngr::PlaceGroup(std::uint32_t h, std::int32_t x, std::int32_t y,
                                       std::uint32_t level) {
  CDspObj* group = FindGroup(h);
  if (group == nullptr) return 0;
  // Marks the old area while the group still has its old position. The second call below does the
  // same for the new one; without this first call the place the group leaves would not be marked
  // here.
  redraw_rules::InvalidateIfDrawable(*group);
  group->MoveTo(x, y);
  group->SetEffectLevel(level);
  redraw_rules::InvalidateIfDrawable(*group);
  return 1;
}

// Results are -1 for no group, 1 for no member, 3 for a member that IsSelfOrOwner rejects and 4
// for one that already has an owner. The tests run in that order, so a member caught by both of
// the last two gives 3. Nothing is attached unless the tests pass.
std::int32_t DCDspObjMngr::AddGroupMember(std::uint32_t group, std::uint32_t member,
                                          std::int32_t dx, std::int32_t dy) {
  CDspObj* owner = FindGroup(group);
  if (owner == nullptr) return kInvalid;
  CDspObj* child = FindObject(member);
  if (child == nullptr) return 1;
  if (IsSelfOrOwner(*owner, *child)) return 3;
  // An object has one owner at a time, so a member must leave its present group before it can join
  // another. DeleteIn relies on the same link and refuses to delete an object that has an owner.
  if (child->GetOwner() != nullptr) return 4;
  owner->AttachChild(child, dx, dy);
  return 0;
}

std::int32_t DCDspObjMngr::RemoveGroupMember(std::uint32_t group, std::uint32_t member) {
  CDspObj* owner = FindGroup(group);
  if (owner == nullptr) return kInvalid;
  CDspObj* child = FindObject(member);
  if (child == nullptr) return 1;
  // A non-zero result from DetachChild means success and becomes 0. A refusal by the group gives
  // 2, a code AddGroupMember does not use.
  return owner->DetachChild(child) != 0 ? 0 : 2;
}

}  // namespace kve
