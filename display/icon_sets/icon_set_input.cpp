// The per-frame input of an icon set: the input bits of the window and the set's own virtual
// object, the units under the pointer, the focus mode's key map and the actions it names.
#include "display/icon_sets/icon_set.h"
#include "display/objects/dsp_obj_virtual.h"
#include "foundation/engine/engine_clock.h"
#include "shell/cursor_control.h"
#include "shell/main_window.h"
#include "shell/pointer_input.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

// Bits 0x1, 0x2, 0x40, 0x80 and 0x200: what PollInputBits keeps while keyboard mode is off.
constexpr std::uint32_t kPointerOnlyBits = 0x2C3;
constexpr std::uint32_t kShiftKey = 16;
constexpr std::uint32_t kKeyRepeatFlag = 0x80000000;

// The 24 input bits in the order they are tested.
constexpr std::uint32_t kInputBits[kIconInputBitCount] = {
    0x1,     0x2,      0x4,      0x10,     0x20,     0x40,      0x80,      0x100,
    0x200,   0x1000,   0x2000,   0x4000,   0x8000,   0x10000,   0x20000,   0x40000,
    0x80000, 0x100000, 0x200000, 0x400000, 0x800000, 0x1000000, 0x2000000, 0x40000000};

// The numeric order matters: PerformAction takes 5 to 18 as moves of the selection, and
// MoveSelection takes a move up to kRowDown (12) as one that wraps. An action inserted in the
// middle upsets both range tests and shifts the meaning of the numbers held in the key maps.
enum Action : std::uint32_t {
  kNone = 0,
  kDecideAtPointer = 1,
  kCancelByPointer = 2,
  kDecideSelection = 3,
  kCancel = 4,
  kPreviousUnit = 5,
  kNextUnit = 6,
  kPreviousGroup = 7,
  kNextGroup = 8,
  kColumnLeft = 9,
  kColumnRight = 10,
  kRowUp = 11,
  kRowDown = 12,
  kPreviousUnitNoWrap = 13,
  kNextUnitNoWrap = 14,
  kColumnLeftNoWrap = 15,
  kColumnRightNoWrap = 16,
  kRowUpNoWrap = 17,
  kRowDownNoWrap = 18,
  kTab = 19,
};

// The event step of a move: in sequence, by column, by row.
std::uint32_t StepOf(std::uint32_t action) {
  // The low half carries the column step and the high half the row step, each as a signed 16-bit
  // number, so left is 0xFFFF and up is 0xFFFF0000. A step back in sequence is a full 32-bit -1
  // instead, while a step forward is 1, the same word as column right.
  switch (action) {
    case kPreviousUnit:
    case kPreviousUnitNoWrap:
      return 0xFFFFFFFF;
    case kNextUnit:
    case kNextUnitNoWrap:
    case kColumnRight:
    case kColumnRightNoWrap:
      return 1;
    case kColumnLeft:
    case kColumnLeftNoWrap:
      return 0xFFFF;
    case kRowUp:
    case kRowUpNoWrap:
      return 0xFFFF0000;
    default:
      return 0x10000;
  }
}

// -1 for the actions that move back (left, up, previous), +1 otherwise.
std::int32_t DirectionOf(std::uint32_t action) {
  switch (action) {
    case kPreviousUnit:
    case kPreviousUnitNoWrap:
    case kColumnLeft:
    case kColumnLeftNoWrap:
    case kRowUp:
    case kRowUpNoWrap:
      return -1;
    default:
      return 1;
  }
}

std::int32_t Wrap(std::int32_t value, std::int32_t count) {
  // A C++ remainder keeps the sign of the dividend, so the count is added before the second
  // remainder: Wrap(-1, 5) gives (-1 + 5) % 5 = 4. The count must be above 0, since it divides.
  return ((value % count) + count) % count;
}

}  // namespace

std::uint32_t DCIPIcon::Update() {
  DispatchMessages();
  if (Window() == nullptr) {
    // Its hit regions would stand where the window was, and catch clicks there.
    Abandon();
  } else if (running_ != 0) {
    ProcessInput(PollInputBits());
  }
  FlushRedraw();
  return 0;
}

std::uint32_t DCIPIcon::PollInputBits() {
  // With input disabled the polls still run and their bits are dropped at the end, so the caller
  // gets 0. The virtual object is polled in both modes, the window just in keyboard or click mode.
  std::uint32_t bits = 0;
  if (keyboard_mode_ != 0) {
    bits |= PollInput(key_, key_);
  } else if (click_mode_ != 0) {
    bits |= PollInput(0, key_);
  }
  bits |= PollInput(0, virtual_->GetSortKey());
  if (keyboard_mode_ == 0) bits &= kPointerOnlyBits;
  return input_enabled_ != 0 ? bits : 0;
}

// The first match in GetUnitInOrder's order wins, and a negative index from it ends the search.
// Without hit_test the rectangle alone decides, selectable or not, but the cursor must be visible;
// with it the unit must also be selectable and pass the click-target test and its region's own hit
// test. On -1 the offsets are left as they were, which is why ProcessInput sets them to 0 first.
std::int32_t DCIPIcon::UnitUnderPointer(bool hit_test, std::int32_t* dx, std::int32_t* dy) {
  if (input_enabled_ == 0 || IsTopInputLevel(key_) == 0) return -1;
  if (require_active_window_ != 0 && IsMainWindowActive() == 0) return -1;
  if (!hit_test && IsCursorVisible() == 0) return -1;
  std::int32_t x = 0;
  std::int32_t y = 0;
  Environment().PointerPosition(x, y);
  for (std::int32_t n = 0;; ++n) {
    const std::int32_t index = GetUnitInOrder(n);
    if (index < 0) return -1;
    const Unit& unit = units_[index];
    if (!unit.present || !unit.region || unit.region->GetState() == 0 ||
        unit.region->GetVisibility() == 0)
      continue;
    const PixelRect rect = unit.region->GetScreenRect(nullptr);
    if (x < rect.left || x > rect.right || y < rect.top || y > rect.bottom) continue;
    if (hit_test) {
      if (IsUnitSelectable(unit.group, unit.index) == 0 ||
          HitTestClickTarget(unit.region->GetSortKey()) == 0 ||
          unit.region->HitTest(x - rect.left, y - rect.top, true) == 0)
        continue;
    }
    // Both offsets are written under the one test of dx, so a caller that passes dx must pass dy
    // as well.
    if (dx != nullptr) *dx = x - rect.left, *dy = y - rect.top;
    return index;
  }
}

void DCIPIcon::ProcessInput(std::uint32_t bits) {
  Animate(GetMilliseconds());
  const std::int32_t plain = UnitUnderPointer(false, nullptr, nullptr);
  if (plain != under_plain_) {
    under_plain_ = plain;
    const std::uint32_t group = plain < 0 ? 0xFFFFFFFF : units_[plain].group;
    const std::uint32_t unit = plain < 0 ? 0xFFFFFFFF : units_[plain].index;
    QueueEvent(kIconPointedEvent, group, unit);
  }
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  const std::int32_t hit = UnitUnderPointer(true, &dx, &dy);
  if (SetFocus(hit, false) != 0) {
    const bool hover = hit >= 0 && units_[hit].record.hover != kNoIconBitmap;
    OnFocusChanged(Packed(hit), hover ? 1 : 0);
  }
  // Kept for PerformAction, whose decision at the pointer uses this frame's hit and does not
  // search again.
  under_hit_ = hit;
  under_dx_ = dx;
  under_dy_ = dy;

  if (input_enabled_ != 0 && focused_ >= 0) {
    const Unit& unit = units_[focused_];
    const Group& group = groups_[unit.group];
    std::int32_t x = 0;
    std::int32_t y = 0;
    Environment().PointerPosition(x, y);
    // Hover selects when the pointer has moved, so a resting pointer does not undo a selection
    // made with the keys. The stored position starts at 0x7FFFFFFF, which makes the first frame
    // count as a move.
    if (group.record.hover_select != 0 && (x != last_x_ || y != last_y_)) {
      FocusGroup(unit.group);
      if (SelectUnit(unit.group, unit.index) != 0) QueueEvent(kIconMovedEvent, Packed(focused_), 0);
      last_x_ = x;
      last_y_ = y;
    }
    // A held left button is fed in as a fresh click, after PollInputBits has filtered its bits;
    // disabled_input_ can still mask it below.
    if (group.record.repeat != 0 &&
        (GetRepeatingMouseButtons(virtual_->GetSortKey()) & kActionMouseLeft) != 0)
      bits |= kActionMouseLeft;
  }

  std::uint32_t action = kNone;
  const IconKeyMap& map = GetIconKeyMap(focus_mode_);
  // One action at most comes out of a frame: the first set bit in table order decides, even if the
  // map gives kNone for it. With bits 0x12, 0x2 (entry 1) is met before 0x10 (entry 3), so map[1]
  // is taken.
  for (std::uint32_t i = 0; i < kIconInputBitCount; ++i) {
    if ((bits & kInputBits[i] & ~disabled_input_) == 0) continue;
    action = map[i];
    break;
  }
  if (action == kTab)
    action = (GetRawKeyState(kShiftKey) & 0x8000) != 0 ? kPreviousGroup : kNextGroup;
  // Second half of the press that Decide left pending. While the button is held nothing happens;
  // once it is up, the decision goes through if the pointer is still on the same unit and is
  // dropped otherwise. Another action in between, such as a move or a cancel, also drops it.
  if (pending_unit_ >= 0) {
    if (action == kNone && (GetRawKeyState(kKeyMouseLeft) & 0x8000) == 0) {
      if (hit == pending_unit_)
        action = kDecideAtPointer;
      else
        pending_unit_ = -1;
    } else if (action != kNone && action != kDecideAtPointer) {
      pending_unit_ = -1;
    }
  }
  running_ = PerformAction(action, bits) ? 0 : 1;
}

// Reached when the frame's action is kNone or a number PerformAction does not know. The first
// present unit in table order whose key fires is requested, with flag 0 as for other key
// decisions, and true makes ProcessInput stop the set.
bool DCIPIcon::RunKeyAssignments(std::uint32_t bits) {
  if (keyboard_mode_ == 0 || IsTopInputLevel(key_) == 0 || HasKeyFocus(key_) == 0) return false;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(units_.size()); ++i) {
    const std::uint32_t assignment = units_[i].record.key;
    // The top bit asks for repeats and the rest is the button: 0x80000020 is button 0x20, firing
    // again while held. Button 0 means that the unit has no key.
    const std::uint32_t key = assignment & ~kKeyRepeatFlag;
    if (!units_[i].present || key == 0 || key >= kVirtualButtonCount) continue;
    const bool fired = ReadVirtualButton(key) != 0 || TestInputBit(bits, key) != 0 ||
                       ((assignment & kKeyRepeatFlag) != 0 && IsButtonRepeatDue(key) != 0);
    if (!fired) continue;
    RequestByIndex(i, 0);
    return true;
  }
  return false;
}

// Returns true when the set is to stop. A click outside the units and a first press on a unit that
// cannot be decided at once both leave it running; for the latter, ProcessInput calls again on
// release with pending_unit_ equal to index, which lets it pass.
bool DCIPIcon::Decide(std::int32_t index) {
  if (index < 0) {
    OnClickOutside();
    return false;
  }
  const Unit& unit = units_[index];
  if (IsUnitSelectable(unit.group, unit.index) == 0) return false;
  if (CanDecideAtOnce(index) == 0 && pending_unit_ != index) {
    pending_unit_ = index;
    return false;
  }
  pending_unit_ = -1;
  RequestByIndex(index, 1);
  if (auto_select_ != 0) SelectUnit(unit.group, unit.index);
  if (EndsOnDecision() != 0) return true;
  FocusGroup(unit.group);
  return false;
}

bool DCIPIcon::PerformAction(std::uint32_t action, std::uint32_t bits) {
  switch (action) {
    case kDecideAtPointer:
      return Decide(under_hit_);
    case kCancelByPointer:
      RequestByIndex(-1, 1);
      return EndsOnDecision() != 0;
    case kDecideSelection: {
      if (focused_group_ < 0) return false;
      const std::int32_t selected = groups_[focused_group_].record.selected;
      if (selected < 0 || IsUnitSelectable(focused_group_, selected) == 0) return false;
      RequestByUnit(focused_group_, selected, 0);
      return EndsOnDecision() != 0;
    }
    case kCancel:
      RequestByIndex(-1, 0);
      return EndsOnDecision() != 0;
    case kPreviousGroup:
    case kNextGroup:
      MoveGroupFocus(action == kPreviousGroup ? -1 : 1);
      return false;
    default:
      if (action >= kPreviousUnit && action <= kRowDownNoWrap) {
        MoveSelection(action);
        return false;
      }
      return RunKeyAssignments(bits);
  }
}

void DCIPIcon::MoveGroupFocus(std::int32_t step) {
  const auto count = static_cast<std::int32_t>(groups_.size());
  if (count == 0) return;
  // From no focus the search starts at the end the step comes from. It tries each group once and
  // reaches the present one last: with 3 groups, focus on 2 and step 1, the order is 0, 1, 2.
  std::int32_t candidate =
      focused_group_ < 0 ? (step > 0 ? 0 : count - 1) : Wrap(focused_group_ + step, count);
  for (std::int32_t tries = 0; tries < count; ++tries, candidate = Wrap(candidate + step, count)) {
    if (FocusGroup(candidate) == 0) continue;
    QueueEvent(kIconGroupEvent, static_cast<std::uint32_t>(candidate),
               static_cast<std::uint32_t>(step));
    return;
  }
}

bool DCIPIcon::MoveSelection(std::uint32_t action) {
  if (focused_group_ < 0) return false;
  const std::int32_t g = focused_group_;
  const Group& group = groups_[g];
  const std::int32_t s = group.record.selected;
  const std::int32_t direction = DirectionOf(action);
  const std::uint32_t step = StepOf(action);
  const bool wraps = action <= kRowDown;
  std::vector<std::int32_t> candidates;
  // The two no-wrap moves in sequence go to the other branch even from -1, where next yields unit
  // 0 and previous, at -2, yields no candidate. They do not use the column and row worked out
  // there.
  if (s < 0 && action != kPreviousUnitNoWrap && action != kNextUnitNoWrap) {
    // From no selection every move starts as the moves in sequence do.
    std::int32_t c = direction > 0 ? 0 : group.units - 1;
    for (std::int32_t tries = 0; tries < group.units; ++tries, c = Wrap(c + direction, group.units))
      candidates.push_back(c);
  } else {
    const std::int32_t column = s % group.columns;
    const std::int32_t row = s / group.columns;
    switch (action) {
      case kPreviousUnit:
      case kNextUnit:
        for (std::int32_t k = 1; k <= group.units; ++k)
          candidates.push_back(Wrap(s + direction * k, group.units));
        break;
      // The wrap stays inside the row: with 4 columns and unit 5 selected (row 1, column 1), right
      // tries 6, 7, 4, 5.
      case kColumnLeft:
      case kColumnRight:
        for (std::int32_t k = 1; k <= group.columns; ++k)
          candidates.push_back(row * group.columns + Wrap(column + direction * k, group.columns));
        break;
      // The wrap stays inside the column: with 4 columns, 3 rows and unit 9 selected, down tries
      // 1, 5, 9.
      case kRowUp:
      case kRowDown:
        for (std::int32_t k = 1; k <= group.rows; ++k)
          candidates.push_back(Wrap(row + direction * k, group.rows) * group.columns + column);
        break;
      case kPreviousUnitNoWrap:
      case kNextUnitNoWrap:
        if (s + direction >= 0) candidates.push_back(s + direction);
        break;
      case kColumnLeftNoWrap:
      case kColumnRightNoWrap:
        for (std::int32_t c = column + direction; c >= 0 && c < group.columns; c += direction)
          candidates.push_back(row * group.columns + c);
        break;
      default:
        for (std::int32_t r = row + direction; r >= 0 && r < group.rows; r += direction)
          candidates.push_back(r * group.columns + column);
        break;
    }
  }
  for (const std::int32_t c : candidates) {
    if (SelectUnit(g, c) == 0) continue;
    QueueEvent(kIconMovedEvent,
               (static_cast<std::uint32_t>(g) << 16) | static_cast<std::uint32_t>(c), step);
    return true;
  }
  // A wrapping move that finds nothing ends silently; a no-wrap one reports the stop. The
  // selection may be -1 here, so it is cut to 16 bits to keep the group readable: group 2 without
  // a selection gives 0x0002FFFF.
  if (!wraps) {
    QueueEvent(kIconStoppedEvent,
               (static_cast<std::uint32_t>(g) << 16) | (static_cast<std::uint32_t>(s) & 0xFFFF),
               step);
  }
  return false;
}

}  // namespace kve
