// CDspObjKnob: the thumb of a script-made slider or scroll bar. A knob steers another display
// object, its target, along a track that starts at the knob's position: its value, in pixels or
// in steps, places the target at an offset from the knob. The pointer drags it (knob lists) and
// the wheel steps it. The knob holds the target's owner link for its whole life, so no script
// deletes or attaches the target meanwhile; it invalidates, sorts, measures and hits as its
// target, and has no pixels of its own. Its arithmetic is in 64 bits, so any track size is safe.
#pragma once

#include <cstdint>

#include "display/objects/dsp_obj.h"

namespace kve {

// The wheel event of the last ScrollBy: pending until taken, its delta, and whether the step was
// refused at the end of the track.
struct KnobWheelEvent {
  std::uint32_t pending = 0;
  std::int32_t delta = 0;
  std::uint32_t blocked = 0;
};

class CDspObjKnob : public CDspObj {
 public:
  // The target must outlive the knob; its owner link is claimed for the knob when it is free.
  CDspObjKnob(std::uint32_t serial, CDspObj* target);
  ~CDspObjKnob() override;

  CDspObj& GetTarget() const { return *target_; }
  // Whether the knob holds its target's owner link.
  bool OwnsTarget() const { return target_->GetOwner() == this; }

  // 0 and nothing changed when a side is smaller than the target's; else the track is
  // (0, 0, width - 1, height - 1) and 1.
  std::uint32_t SetTrackSize(std::uint32_t width, std::uint32_t height);
  // 0 for a negative count, else 1. 0 steps means pixel units.
  std::uint32_t SetSteps(std::int32_t x, std::int32_t y);
  // Whether Grab keeps the pointer's offset into the target.
  void SetDraggable(std::uint32_t on) { draggable_ = on; }
  std::uint32_t GetDraggable() const { return draggable_; }
  void Grab(std::int32_t pointer_x, std::int32_t pointer_y);
  // The value under the pointer, by whole steps: 1 when it changed (and was set), else 0.
  std::uint32_t DragTo(std::int32_t pointer_x, std::int32_t pointer_y);
  ScreenPoint GetValue() const { return value_; }
  // 1 with the target moved to its place; 0 when x or y lies outside its range (an x in range
  // is still stored, and so is a y in range when only x is refused).
  std::uint32_t SetValue(std::int32_t x, std::int32_t y);
  // One wheel movement: the value moved by delta along y, recorded as the wheel event.
  void ScrollBy(std::int32_t ignored, std::int32_t delta);
  // The pending flag; the event is written and cleared.
  std::uint32_t TakeWheelEvent(ScreenPoint* delta, std::uint32_t* blocked);
  ScreenPoint GetRange() const;
  // The size of one step in 16.16 pixels.
  std::int64_t GetStepPixelsX() const { return StepPixels(Travel().x, steps_.x); }
  std::int64_t GetStepPixelsY() const { return StepPixels(Travel().y, steps_.y); }
  PixelRect GetTrack() const { return track_; }
  ScreenPoint GetGrabOffset() const { return grab_; }

  // The knob and then its target.
  void SetDisplayState(std::uint32_t state) override;
  void SetEffectLevel(std::uint32_t level) override;
  // The target's own.
  void Invalidate() override;
  std::uint32_t GetSortKey() const override;
  PixelRect GetLocalRect() const override;
  PixelRect GetScreenRect(const PixelRect* band) const override;
  std::uint32_t HitTest(std::int32_t x, std::int32_t y, bool check_bounds) const override;
  // The knob, then the target at the knob's position plus the value's pixel offset.
  void SetPosition(std::int32_t x, std::int32_t y, bool tell_owner, bool move_children) override;

 private:
  struct Lengths {
    std::int64_t x;
    std::int64_t y;
  };
  // The track's length less the target's, never below 0.
  Lengths Travel() const;
  static std::int64_t StepPixels(std::int64_t travel, std::int32_t steps);
  static std::int64_t RangeOf(std::int64_t travel, std::int32_t steps);
  static std::int64_t PixelOffset(std::int32_t value, std::int64_t travel, std::int32_t steps);
  static std::int32_t ValueAt(std::int64_t pixels, std::int64_t travel, std::int32_t steps);
  ScreenPoint TargetSize() const;
  void PlaceTarget();

  CDspObj* target_;
  ScreenPoint value_;
  std::uint32_t draggable_ = 1;
  ScreenPoint grab_;
  ScreenPoint steps_;
  PixelRect track_;
  KnobWheelEvent wheel_;
};

}  // namespace kve
