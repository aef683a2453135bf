// DCIPIconEx (kind 1) and DCIPIconEEx (kind 2): icon sets whose units are inner sprites of their
// window instead of images in its text layer. They keep the plain set's input, messages and
// events and replace its operations 3 to 19: units animate through frame sequences, rotate
// through programmed phases, move, are shown and hidden, are raised while focused, and report
// decisions as events while the set keeps running. Kind 2 adds motions of single units along a
// spline path between two resting points. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "display/control/spline_path.h"
#include "display/icon_sets/extended_icon_operations.h"
#include "display/icon_sets/icon_set.h"

namespace kve {

// Messages and events of kinds 1 and 2.
inline constexpr std::uint32_t kIconDecidedEvent = 0x10000006;
inline constexpr std::uint32_t kIconClickEvent = 0x10000007;
inline constexpr std::uint32_t kIconMotionMessage = 0x30000000;
inline constexpr std::uint32_t kIconFewPoints = 0x80000003;
inline constexpr std::uint32_t kIconShortDuration = 0x80000006;
inline constexpr std::uint32_t kIconNoMotion = 0x80000007;

// Word indices of the kind-1 unit record (196 bytes, 49 words).
enum IconUnitWord : std::uint32_t {
  kUnitValidity = 0,
  kUnitVisibility = 1,
  kUnitX = 2,
  kUnitY = 3,
  kUnitOriginX = 4,
  kUnitOriginY = 5,
  kUnitFrames = 6,
  kUnitInterval = 7,
  kUnitNormal = 8,
  kUnitHover = 9,
  kUnitSelected = 10,
  kUnitSelectedHover = 11,
  kUnitHitMask = 12,
  kUnitKeepSelection = 13,
  kUnitPhaseCount = 14,
  kUnitPhases = 15,  // {angle change, duration, not used} x 8
  kUnitStartAngle = 39,
  kUnitRotateFocused = 40,
  kUnitKeepAngle = 41,
  kUnitMarkers = 42,  // {x, y, bitmap} x 2
  kUnitFlags = 48,
};

// Unit flags and group flags.
inline constexpr std::uint32_t kUnitFramesWhileFocused = 1u << 0;
inline constexpr std::uint32_t kUnitKeyFromY = 1u << 1;
inline constexpr std::uint32_t kUnitSilent = 1u << 2;
inline constexpr std::uint32_t kUnitFramesWhileChosen = 1u << 3;
inline constexpr std::uint32_t kUnitKeyFromVisibility = 1u << 4;
inline constexpr std::uint32_t kUnitDecideOnRelease = 1u << 5;
inline constexpr std::uint32_t kUnitStartsHidden = 1u << 6;
inline constexpr std::uint32_t kGroupRaiseFocused = 1u << 0;
inline constexpr std::uint32_t kGroupDecideOnRelease = 1u << 1;
inline constexpr std::uint32_t kGroupPointOnlyAtFirst = 1u << 16;

// The spline list that motions keep their paths in (the script's splines share it).
class IconMotionSplines {
 public:
  virtual ~IconMotionSplines() = default;
  virtual std::uint32_t Create() = 0;
  // 0, or the list's refusal (a duration below 2 among others).
  virtual std::uint32_t SetPoints(std::uint32_t id, std::span<const SplinePoint> points,
                                  std::uint32_t count, std::uint32_t duration) = 0;
  virtual void Delete(std::uint32_t id) = 0;
  // False when the spline is gone, the time is not below its duration or it has no point.
  virtual bool Evaluate(std::uint32_t id, std::uint32_t t, SplinePoint* out) = 0;
};

class DCIPIconEx : public DCIPIcon, public ExtendedIconOperations {
 public:
  DCIPIconEx(CDspObjWindow& window, std::uint32_t handle);

  std::uint32_t SetupEx(const IconSetupRecordEx& setup) override;

  void Animate(std::uint64_t time) override;
  void OnFocusChanged(std::uint32_t unit, std::uint32_t has_hover) override;
  std::uint32_t EndsOnDecision() override { return 0; }
  void OnClickOutside() override;
  std::uint32_t SetFocus(std::int32_t index, bool force) override;
  bool GetUnitImage(std::uint32_t& out, std::int32_t group, std::int32_t unit, bool hover,
                    bool selected) override;
  std::uint32_t SelectUnit(std::int32_t group, std::int32_t unit) override;
  std::uint32_t IsUnitSelectable(std::int32_t group, std::int32_t unit) override;
  std::uint32_t RequestByUnit(std::int32_t group, std::int32_t unit, std::uint32_t flag) override;
  std::uint32_t RequestByIndex(std::int32_t index, std::uint32_t flag) override;
  void Clear() override;
  std::uint32_t SetUnitImage(std::int32_t group, std::int32_t unit, std::uint32_t which,
                             std::uint32_t bitmap) override;
  std::uint32_t MoveUnit(std::int32_t group, std::int32_t unit, std::int32_t x, std::int32_t y,
                         std::int32_t z, std::uint32_t level) override;
  std::uint32_t SetUnitVisible(std::int32_t group, std::int32_t unit, std::uint32_t flag) override;
  std::uint32_t SetUnitAnimation(std::int32_t group, std::int32_t unit, std::uint32_t frames,
                                 std::uint32_t interval) override;
  std::int32_t GetUnitInOrder(std::int32_t n) override;
  std::uint32_t CanDecideAtOnce(std::int32_t index) override;

 protected:
  struct UnitState {
    bool in_use = false;
    bool shown = false;
    IconUnitRecordEx record{};
    std::uint32_t key = 0;
    std::uint32_t frame = 0;
    std::uint64_t next_frame = 0;  // 0: not started
    std::int32_t angle_base = 0;
    std::uint32_t phase = 0;
    std::uint32_t tick = 0;
    std::uint32_t ticks = 0;
    std::uint64_t next_tick = 0;  // 0: not started
  };

  bool CreateUnit(CDspObjWindow& window, std::int32_t index, bool selection) override;
  void UnitsCreated() override;
  void RedrawUnit(std::int32_t index, bool hover) override;
  // The unit index of a created unit, else -1.
  std::int32_t CreatedIndex(std::int32_t group, std::int32_t unit) const;
  void SetHitRegionState(std::int32_t index, std::uint32_t state);
  std::uint32_t GroupFlags(std::int32_t group) const { return group_flags_[group]; }

 private:
  // Recomposes the unit's sprite area and reports it.
  void RedrawSpriteArea(CDspObjWindow& window, std::int32_t index);
  void ShowImage(std::int32_t index, bool hover, bool selected);
  bool IsSelection(std::int32_t index) const;
  void RestartFrames(std::int32_t index);
  // The unit's frame or turn when one is due: true when its sprite changed (its area is not
  // recomposed yet).
  bool AnimateFrames(CDspObjWindow& window, std::int32_t index, std::uint64_t time);
  bool AnimateRotation(CDspObjWindow& window, std::int32_t index, std::uint64_t time);
  void QueueDecision(std::int32_t group, std::int32_t unit, std::uint32_t flag);

  std::vector<std::uint32_t> group_flags_;
  std::vector<UnitState> states_;
  std::vector<std::int32_t> order_;
};

class DCIPIconEEx final : public DCIPIconEx, public IconMotionOperations {
 public:
  DCIPIconEEx(CDspObjWindow& window, std::uint32_t handle, IconMotionSplines& splines);
  ~DCIPIconEEx() override;

  std::uint32_t HandleMessage(std::span<const std::uint32_t> words) override;
  std::uint32_t SetUnitMotion(const IconMotionRequest& request) override;
  // Toward the path's first point when direction is non-zero, else toward its last point: 0,
  // kIconBadGroup, kIconBadUnit or kIconNoMotion.
  std::uint32_t StartMotion(std::int32_t group, std::int32_t unit, std::uint32_t direction,
                            std::uint32_t delay);
  void Animate(std::uint64_t time) override;
  void Clear() override;
  // 0 resting at the path's last point, 1 at its first, 2 moving toward the first, 3 toward the
  // last.
  enum MotionState : std::uint32_t { kAtLast = 0, kAtFirst = 1, kToFirst = 2, kToLast = 3 };
  struct MotionStatus {
    std::uint32_t state = kAtLast;
    std::uint64_t start = 0;  // engine ms
    std::uint32_t delay = 0;  // still to wait, 0 none
  };
  // False for a unit without a motion.
  bool GetMotionStatus(std::int32_t group, std::int32_t unit, MotionStatus& out) const;

 private:
  struct Motion {
    std::int32_t group = 0;
    std::int32_t unit = 0;
    std::uint32_t state = kAtLast;
    std::int32_t level_a = 0;
    std::int32_t level_b = 0;
    std::uint32_t curve_to_first = 0;
    std::uint32_t curve_to_last = 0;
    std::uint32_t duration = 0;
    std::uint32_t spline = 0;
    SplinePoint last{};  // 16.16
    std::uint32_t delay = 0;
    std::uint64_t start = 0;
  };

  void AdvanceMotions(std::uint64_t now);
  void DropMotions();

  IconMotionSplines& splines_;
  std::map<std::uint32_t, Motion> motions_;
};

// Draws the groups of an extended set-up record once as inner sprites of the window, as a
// set-up does, without a set: 0, kIconGroupCountInvalid or kIconUnitCountInvalid.
std::uint32_t DrawIconGroupsEx(CDspObjWindow& window, const IconSetupRecordEx& setup);

}  // namespace kve
