/*
 * Turns pointer drags, wheel steps and script values into positions of a target along a track.
 * Travel gives the free pixels, RangeOf the largest value, ValueAt turns pixels into a value and
 * PixelOffset turns a value back into pixels. Drags and wheel steps both go through SetValue,
 * which checks the range before PlaceTarget moves the target. Grab comes before DragTo, which
 * subtracts the offset Grab stored.
 */
#include "display/objects/dsp_obj_knob.h"

#include <algorithm>

namespace kve {
namespace {

std::int32_t Wrap(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::int32_t WrapSum(std::int32_t a, std::int64_t b) { return Wrap(std::int64_t{a} + b); }

}  // namespace

CDspObjKnob::CDspObjKnob(std::uint32_t serial, CDspObj* target)
    : CDspObj(kObjectKnob, serial, 1), target_(target) {
  // Has no effect when the target already has an owner; OwnsTarget tells the cases apart.
  target_->ClaimOwner(this);
  SetEffectMode(target_->GetEffectMode());
  // The level here and the position below go to the base class by name, because the knob's
  // overrides would pass them on to the target.
  CDspObj::SetEffectLevel(target_->GetEffectLevel());
  CDspObj::SetPriority(target_->GetPriority());
  const ScreenPoint size = TargetSize();
  track_ = {0, 0, size.x - 1, size.y - 1};
  const ScreenPoint at = target_->GetPosition();
  CDspObj::SetPosition(at.x, at.y, true, true);
}

CDspObjKnob::~CDspObjKnob() { target_->ReleaseOwner(this); }

ScreenPoint CDspObjKnob::TargetSize() const {
  const PixelRect rect = target_->GetLocalRect();
  return {Wrap(std::int64_t{rect.right} - rect.left + 1),
          Wrap(std::int64_t{rect.bottom} - rect.top + 1)};
}

CDspObjKnob::Lengths CDspObjKnob::Travel() const {
  const ScreenPoint size = TargetSize();
  // Edges are inclusive: a track of 0 to 99 and a target 20 wide leave 99 - 19 = 80 pixels.
  const std::int64_t x = std::int64_t{track_.right} - track_.left - (std::int64_t{size.x} - 1);
  const std::int64_t y = std::int64_t{track_.bottom} - track_.top - (std::int64_t{size.y} - 1);
  return {std::max<std::int64_t>(x, 0), std::max<std::int64_t>(y, 0)};
}

// Below 3 steps the whole travel is one step. Otherwise n steps have n - 1 gaps: travel 80 in 5
// steps gives 20 pixels, stored as 1310720. The result is at least 1 because RangeOf and ValueAt
// divide by it.
std::int64_t CDspObjKnob::StepPixels(std::int64_t travel, std::int32_t steps) {
  if (steps < 3) return travel > 0 ? travel << 16 : 1;
  return std::max<std::int64_t>((travel << 16) / (steps - 1), 1);
}

std::int64_t CDspObjKnob::RangeOf(std::int64_t travel, std::int32_t steps) {
  if (steps == 0) return travel;
  if (steps == 1) return 0;
  return (travel << 16) / StepPixels(travel, steps);
}

std::int64_t CDspObjKnob::PixelOffset(std::int32_t value, std::int64_t travel, std::int32_t steps) {
  if (steps == 0) return value;
  // The added 1 makes up for the truncated step. Travel 100 in 4 steps gives a step of 2184533, so
  // value 3 would land on pixel 99 without it and lands on 100 with it.
  return (std::int64_t{value} * (StepPixels(travel, steps) + 1)) >> 16;
}

std::int32_t CDspObjKnob::ValueAt(std::int64_t pixels, std::int64_t travel, std::int32_t steps) {
  if (steps == 0) return Wrap(pixels);
  // Half a step rounds to the nearest value: with travel 80 in 5 steps, pixel 29 gives 1 and pixel
  // 30 gives 2.
  const std::int64_t half = steps >= 2 ? travel / (2 * std::int64_t{steps} - 2) : 0;
  return Wrap(((pixels + half) << 16) / StepPixels(travel, steps));
}

std::uint32_t CDspObjKnob::SetTrackSize(std::uint32_t width, std::uint32_t height) {
  const ScreenPoint size = TargetSize();
  if (std::int64_t{width} < size.x || std::int64_t{height} < size.y) return 0;
  track_ = {0, 0, Wrap(std::int64_t{width} - 1), Wrap(std::int64_t{height} - 1)};
  return 1;
}

std::uint32_t CDspObjKnob::SetSteps(std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0) return 0;
  steps_ = {x, y};
  return 1;
}

void CDspObjKnob::Grab(std::int32_t pointer_x, std::int32_t pointer_y) {
  // DragTo still works when this is 0; the target's origin then goes to the pointer itself.
  if (draggable_ == 0) {
    grab_ = {0, 0};
    return;
  }
  const ScreenPoint at = target_->GetPosition();
  grab_ = {WrapSum(pointer_x, -std::int64_t{at.x}), WrapSum(pointer_y, -std::int64_t{at.y})};
}

std::uint32_t CDspObjKnob::DragTo(std::int32_t pointer_x, std::int32_t pointer_y) {
  const Lengths travel = Travel();
  const ScreenPoint at = GetPosition();
  const auto along = [](std::int64_t pointer, std::int64_t grab, std::int64_t knob,
                        std::int64_t start, std::int64_t length) {
    // Pointer less grab is the target's wanted position; less the knob's position it is the offset
    // along the track.
    return std::clamp(pointer - grab - knob, start, start + length);
  };
  const std::int64_t x = along(pointer_x, grab_.x, at.x, track_.left, travel.x);
  const std::int64_t y = along(pointer_y, grab_.y, at.y, track_.top, travel.y);
  const std::int32_t value_x = ValueAt(x, travel.x, steps_.x);
  const std::int32_t value_y = ValueAt(y, travel.y, steps_.y);
  if (value_x == value_.x && value_y == value_.y) return 0;
  SetValue(value_x, value_y);
  return 1;
}

ScreenPoint CDspObjKnob::GetRange() const {
  const Lengths travel = Travel();
  return {Wrap(RangeOf(travel.x, steps_.x)), Wrap(RangeOf(travel.y, steps_.y))};
}

std::uint32_t CDspObjKnob::SetValue(std::int32_t x, std::int32_t y) {
  const Lengths travel = Travel();
  const bool x_fits = x >= 0 && x <= RangeOf(travel.x, steps_.x);
  if (x_fits) value_.x = x;
  if (y < 0 || y > RangeOf(travel.y, steps_.y)) return 0;
  value_.y = y;
  if (!x_fits) return 0;
  PlaceTarget();
  return 1;
}

void CDspObjKnob::PlaceTarget() {
  const Lengths travel = Travel();
  const ScreenPoint at = GetPosition();
  target_->MoveTo(WrapSum(at.x, PixelOffset(value_.x, travel.x, steps_.x)),
                  WrapSum(at.y, PixelOffset(value_.y, travel.y, steps_.y)));
}

void CDspObjKnob::ScrollBy(std::int32_t, std::int32_t delta) {
  // A step past the end is refused whole, not shortened: at 3 of 4, a delta of 2 leaves 3 and
  // records a blocked event. An event not yet taken is overwritten.
  const std::uint32_t done = SetValue(value_.x, WrapSum(value_.y, delta));
  wheel_ = {1, delta, done == 0 ? 1u : 0u};
}

std::uint32_t CDspObjKnob::TakeWheelEvent(ScreenPoint* delta, std::uint32_t* blocked) {
  const KnobWheelEvent event = wheel_;
  wheel_ = {};
  *delta = {0, event.delta};
  *blocked = event.blocked;
  return event.pending;
}

void CDspObjKnob::SetDisplayState(std::uint32_t state) {
  CDspObj::SetDisplayState(state);
  target_->SetDisplayState(state);
}

void CDspObjKnob::SetEffectLevel(std::uint32_t level) {
  CDspObj::SetEffectLevel(level);
  target_->SetEffectLevel(level);
}

void CDspObjKnob::Invalidate() { target_->Invalidate(); }

std::uint32_t CDspObjKnob::GetSortKey() const { return target_->GetSortKey(); }

PixelRect CDspObjKnob::GetLocalRect() const { return target_->GetLocalRect(); }

PixelRect CDspObjKnob::GetScreenRect(const PixelRect* band) const {
  return target_->GetScreenRect(band);
}

std::uint32_t CDspObjKnob::HitTest(std::int32_t x, std::int32_t y, bool check_bounds) const {
  return target_->HitTest(x, y, check_bounds);
}

void CDspObjKnob::SetPosition(std::int32_t x, std::int32_t y, bool tell_owner, bool move_children) {
  // The knob moves first, as PlaceTarget measures from its position.
  CDspObj::SetPosition(x, y, tell_owner, move_children);
  PlaceTarget();
}

}  // namespace kve
