/*
 * Runs icon sets drawn as inner sprites of one window, with frame animation, timed rotation and,
 * in the last class, movement along splines. SetupEx copies the caller's records into states_ and
 * hands a reduced form to the shared base logic. A unit's running number over the groups indexes
 * states_ and units_ and names its inner sprite, so these must stay in step. Animate is the timed
 * entry: motions advance first, then picture frames and rotation. Changes to a sprite go through
 * ChangeSprite, which recomposes the old and new areas. DrawIconGroupsEx draws the same records
 * once, with no object behind them.
 */
#include "display/icon_sets/animated_icon_set.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_sprite.h"
#include "display/objects/dsp_obj_virtual.h"
#include "display/objects/transition_curve.h"
#include "display/objects/window/dsp_obj_window.h"
#include "foundation/engine/engine_clock.h"
#include "shell/pointer_input.h"

namespace kve {
namespace {

// First of the two window parts used for focus markers: SetFocus hides and shows parts 2 and 3,
// one for each marker of the unit.
constexpr std::uint32_t kFocusMarkerPart = 2;
// The record holds eight phases; larger counts would read other fields as phases.
constexpr std::uint32_t kMaxPhases = 8;
// AnimateRotation also divides a phase's duration by a literal 4 to count its ticks, so the two
// must change together.
constexpr std::uint64_t kRotationTickMs = 4;
constexpr std::int64_t kFullTurn = 0x1680000;  // 360 degrees in 16.16
// Added to a unit's key while it has the focus in a group with kGroupRaiseFocused. A unit whose
// key is more than 1024 higher still has the higher priority.
constexpr std::uint32_t kRaisedPriority = 1024;
// Stands in events where a unit packed as group << 16 | unit would be, when no single unit is
// meant.
constexpr std::uint32_t kAllUnits = 0xFFFFFFFF;

std::int32_t Signed(std::uint32_t word) { return static_cast<std::int32_t>(word); }

// Checks the group count, then each group, before anything reads the units, so callers may index
// both arrays freely after true. The code is written on both outcomes: 0 on success, otherwise
// that of the first failure.
bool ValidCountsEx(const IconSetupRecordEx& setup, std::uint32_t& code) {
  if (setup.group_count < 1 || setup.group_count > kMaxIconGroups || setup.groups == nullptr) {
    code = kIconGroupCountInvalid;
    return false;
  }
  for (std::uint32_t g = 0; g < setup.group_count; ++g) {
    // Only the low half of the word is the unit count; code that walks the units must mask it the
    // same way.
    const std::uint32_t units = setup.groups[g].unit_count & 0xFFFF;
    if (units < 1 || units > kMaxIconUnits || setup.groups[g].units == nullptr) {
      code = kIconUnitCountInvalid;
      return false;
    }
  }
  code = 0;
  return true;
}

// Flag bit 4 takes the "Visibility" word, bit 1 the y position, otherwise the running number.
std::uint32_t OrderKey(const IconUnitRecordEx& unit, std::uint32_t running) {
  const std::uint32_t flags = unit.words[kUnitFlags];
  // Tested first, so this word wins when both flag bits are set.
  if ((flags & kUnitKeyFromVisibility) != 0) return unit.words[kUnitVisibility];
  if ((flags & kUnitKeyFromY) != 0) return unit.words[kUnitY];
  return running;
}

IconMarker MarkerOf(const IconUnitRecordEx& unit, std::uint32_t m) {
  // A marker takes three words, so marker 1 starts three words after marker 0.
  const std::uint32_t at = kUnitMarkers + 3 * m;
  return {Signed(unit.words[at]), Signed(unit.words[at + 1]), unit.words[at + 2]};
}

// The kind-0 record that the shared logic reads: present while "Visibility" is set, the base
// bitmaps 0, 2 and 1, a hit mask only for a valid unit, no key assignment.
IconUnitRecord InternalUnit(const IconUnitRecordEx& unit) {
  const auto& w = unit.words;
  IconUnitRecord record{};
  record.present = w[kUnitVisibility] != 0 ? 1 : 0;
  record.x = Signed(w[kUnitX]);
  record.y = Signed(w[kUnitY]);
  record.normal = w[kUnitNormal];
  record.selected = w[kUnitSelected];
  record.hover = w[kUnitHover];
  record.hit_mask =
      w[kUnitValidity] != 0 && w[kUnitHitMask] != kIconNeverHit ? w[kUnitHitMask] : kIconNeverHit;
  record.markers[0] = MarkerOf(unit, 0);
  record.markers[1] = MarkerOf(unit, 1);
  return record;
}

IconGroupRecord InternalGroup(const IconGroupRecordEx& group) {
  const std::uint32_t units = group.unit_count & 0xFFFF;
  IconGroupRecord record{};
  // Units go in the low half and columns in the high half; a column count above the unit count
  // becomes 0. Six units in 3 columns give 0x00030006, in 7 columns 0x00000006. The units pointer
  // stays unset here, and SetupEx fills it in later.
  record.counts = units | ((group.columns <= units ? group.columns : 0) << 16);
  record.selected = group.selected;
  record.focusable = group.focusable;
  record.hover_select = group.hover_select;
  record.repeat = group.repeat;
  record.exclusive_set = group.exclusive_set;
  record.markers[0] = group.markers[0];
  record.markers[1] = group.markers[1];
  return record;
}

std::uint32_t SetupImage(const IconUnitRecordEx& unit, bool selection) {
  // A selected unit without a selected bitmap falls back to the normal one.
  return selection && unit.words[kUnitSelected] != kNoIconBitmap ? unit.words[kUnitSelected]
                                                                 : unit.words[kUnitNormal];
}

// Recomposes the area of the window (its own coordinates) and reports it on the screen.
void RedrawWindowArea(CDspObjWindow& window, PixelRect area,
                      void (*report)(const CDspObjWindow&, const PixelRect&)) {
  window.RecomposeRect(area);
  ScreenPoint at;
  window.GetAbsolutePosition(&at);
  // The area was passed by value, so it can be moved to screen coordinates here without touching
  // the caller's rectangle. Recomposing had to come first, as it needs window coordinates.
  OffsetPixelRect(&area, at.x, at.y);
  report(window, area);
}

// A change of an inner sprite with its areas before and after recomposed: as one area when they
// overlap (a sprite that changes in place), each alone otherwise. A change that answers false
// changed nothing.
template <typename Change>
void ChangeSprite(CDspObjWindow& window, std::uint32_t index, Change change,
                  void (*report)(const CDspObjWindow&, const PixelRect&)) {
  const CDspObjSprite* sprite = window.GetInnerSprite(index);
  if (sprite == nullptr) {
    // The change still runs without a sprite, because it may also carry bookkeeping, such as the
    // frame and rotation counters stepped from Animate.
    change();
    return;
  }
  const PixelRect before = sprite->GetScreenRect(nullptr);
  // A change that returns nothing is taken to have changed the sprite, so its areas are recomposed
  // in any case.
  if constexpr (std::is_same_v<decltype(change()), bool>) {
    if (!change()) return;
  } else {
    change();
  }
  // The pointer fetched before the change is used again here, so a change must not remove or
  // reallocate the window's inner sprites.
  const PixelRect after = sprite->GetScreenRect(nullptr);
  // Two areas far apart are done singly to spare the gap between them: a sprite 32 wide that goes
  // from x 0 to x 200 costs two strips of 32, not one of 232.
  if (!RectsOverlap(before, after)) {
    RedrawWindowArea(window, before, report);
    RedrawWindowArea(window, after, report);
    return;
  }
  RedrawWindowArea(window,
                   {std::min(before.left, after.left), std::min(before.top, after.top),
                    std::max(before.right, after.right), std::max(before.bottom, after.bottom)},
                   report);
}

// 16.16 to the nearest whole number, halves upwards: 1.5 gives 2 and -1.5 gives -1. The sum is
// made in 64 bits so that values near the top of the range do not overflow.
std::int32_t Rounded(std::int32_t value) {
  return static_cast<std::int32_t>((std::int64_t{value} + 0x8000) >> 16);
}

// Whole number to 16.16. Rounded gives the same number back for -32768 to 32767; beyond that the
// upper bits are shifted out.
std::int32_t Shifted(std::int32_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 16);
}

}  // namespace

DCIPIconEx::DCIPIconEx(CDspObjWindow& window, std::uint32_t handle) : DCIPIcon(window, handle) {
  // The constructor of DCIPIconEEx runs after this one and puts 2 in its place.
  kind_ = 1;
}

std::uint32_t DCIPIconEx::SetupEx(const IconSetupRecordEx& setup) {
  // The old contents must go first, since the loops below append to group_flags_ and states_.
  Clear();
  std::uint32_t code = 0;
  NativeIconSetup internal;
  if (ValidCountsEx(setup, code)) {
    internal.units.resize(setup.group_count);
    for (std::uint32_t g = 0; g < setup.group_count; ++g) {
      const IconGroupRecordEx& group = setup.groups[g];
      internal.groups.push_back(InternalGroup(group));
      group_flags_.push_back(group.flags);
      for (std::uint32_t u = 0; u < (group.unit_count & 0xFFFF); ++u) {
        internal.units[g].push_back(InternalUnit(group.units[u]));
        // Appended group by group, so a unit's state sits at its group's first index plus its unit
        // number: with groups of 3 and 2 units, unit 1 of the second group is at 4.
        states_.emplace_back().record = group.units[u];
      }
    }
    // The pointers are taken only now, when the unit vectors have stopped growing; a pointer taken
    // while filling could dangle after a reallocation. They point into the local setup, which
    // lives until SetupFrame returns.
    for (std::uint32_t g = 0; g < setup.group_count; ++g)
      internal.groups[g].units = internal.units[g].data();
    internal.setup.group_count = setup.group_count;
    internal.setup.groups = internal.groups.data();
    internal.setup.initial_group = setup.initial_group;
    internal.setup.keyboard_mode = setup.keyboard_mode;
    internal.setup.click_mode = setup.click_mode;
    internal.setup.disabled_input = setup.disabled_input;
    internal.setup.focus_mode = setup.focus_mode;
    internal.setup.auto_select = setup.auto_select;
    // input_disabled is a different field from disabled_input above: that one is copied into the
    // setup, this one is inverted and applied directly.
    SetInputEnabled(setup.input_disabled == 0 ? 1 : 0);
  }
  // Reached with bad counts too: the setup is then still empty, and the code tells SetupFrame why.
  return SetupFrame(internal.setup, code, true);
}

bool DCIPIconEx::CreateUnit(CDspObjWindow& window, std::int32_t index, bool selection) {
  UnitState& state = states_[index];
  const auto& w = state.record.words;
  const std::uint32_t image = SetupImage(state.record, selection);
  ImageDescriptor picture;
  // Looked up before any state changes, so a unit without a bitmap is left out of order_ and is
  // not marked in use.
  if (!FindBitmap(image, &picture)) return false;
  state.in_use = true;
  state.shown = (w[kUnitFlags] & kUnitStartsHidden) == 0;
  state.key = OrderKey(state.record, static_cast<std::uint32_t>(index));
  const std::int32_t x = Signed(w[kUnitX]);
  const std::int32_t y = Signed(w[kUnitY]);
  const std::int32_t origin_x = Signed(w[kUnitOriginX]);
  const std::int32_t origin_y = Signed(w[kUnitOriginY]);
  const auto sprite = static_cast<std::uint32_t>(index);
  // The sprite's position is the record's x and y plus the origin, and the origin is passed as
  // well; MoveUnit must add the same offset. The hit region below takes plain x and y, with the
  // picture's size.
  window.SetInnerSprite(sprite, static_cast<std::int32_t>(image), x + origin_x, y + origin_y, 0,
                        origin_x, origin_y, 0, state.key);
  window.SetInnerSpriteVisible(sprite, state.shown ? 1 : 0);
  RedrawSpriteArea(window, index);
  Unit& unit = units_[index];
  AttachRegion(window, unit, x, y, picture.width, picture.height);
  unit.region->SetVisibility(state.shown ? 1 : 0);
  // Collected in order of creation; UnitsCreated sorts the list.
  order_.push_back(index);
  return true;
}

// Needs the complete order_, so it belongs after the last CreateUnit. Keys 5, 9 and 5 for units 0,
// 1 and 2 give the order 1, 2, 0, which GetUnitInOrder then serves.
void DCIPIconEx::UnitsCreated() {
  // High keys first; of equal keys the later unit.
  std::sort(order_.begin(), order_.end(), [this](std::int32_t a, std::int32_t b) {
    if (states_[a].key != states_[b].key) return states_[a].key > states_[b].key;
    return a > b;
  });
}

// Stricter than ValidUnit: a unit that exists in the records but got no sprite, or is not present,
// also gives -1. Methods that touch the sprite or its region go through this.
std::int32_t DCIPIconEx::CreatedIndex(std::int32_t group, std::int32_t unit) const {
  if (!ValidUnit(group, unit)) return -1;
  const std::int32_t index = groups_[group].first + unit;
  return states_[index].in_use && units_[index].present ? index : -1;
}

void DCIPIconEx::SetHitRegionState(std::int32_t index, std::uint32_t state) {
  if (index >= 0 && units_[index].region) units_[index].region->SetState(state);
}

void DCIPIconEx::RedrawSpriteArea(CDspObjWindow& window, std::int32_t index) {
  PixelRect area;
  // The area is used only when the window reports success, while the pending mark is set either
  // way.
  if (window.RedrawInnerSprite(&area, static_cast<std::uint32_t>(index)) == kWindowDone)
    InvalidateArea(window, area);
  MarkRedrawPending();
}

bool DCIPIconEx::IsSelection(std::int32_t index) const {
  const Unit& unit = units_[index];
  // Compares numbers within the group, not running indexes; a selection of -1 therefore matches no
  // unit.
  return groups_[unit.group].record.selected == unit.index;
}

// Swaps the unit's bitmap for the one GetUnitImage picks. Passing false for selected draws the
// unit as unselected even while the group still records it as the selection, which SelectUnit
// needs for the unit it is about to replace.
void DCIPIconEx::ShowImage(std::int32_t index, bool hover, bool selected) {
  CDspObjWindow* window = Window();
  std::uint32_t image = kNoIconBitmap;
  if (window == nullptr || index < 0 ||
      !GetUnitImage(image, units_[index].group, units_[index].index, hover, selected))
    return;
  const auto sprite = static_cast<std::uint32_t>(index);
  ChangeSprite(
      *window, sprite,
      [&] { window->ChangeInnerSpriteBitmap(sprite, static_cast<std::int32_t>(image)); },
      InvalidateArea);
  MarkRedrawPending();
}

// The true only allows the selected look; GetUnitImage still checks that the unit is its group's
// selection.
void DCIPIconEx::RedrawUnit(std::int32_t index, bool hover) { ShowImage(index, hover, true); }

void DCIPIconEx::RestartFrames(std::int32_t index) {
  states_[index].frame = 0;
  // A next_frame of 0 means not started: the next AnimateFrames that finds the unit animating sets
  // the clock anew.
  states_[index].next_frame = 0;
}

// Picks a base bitmap, then adds the current frame if this look is animated. With normal 100,
// hover 110, selected 120, no selected hover bitmap and frame 2, a chosen unit under the pointer
// gives 122, or plain 120 when kUnitFramesWhileFocused is set.
bool DCIPIconEx::GetUnitImage(std::uint32_t& out, std::int32_t group, std::int32_t unit, bool hover,
                              bool selected) {
  const std::int32_t index = CreatedIndex(group, unit);
  if (index < 0) return false;
  const UnitState& state = states_[index];
  const auto& w = state.record.words;
  const bool chosen = selected && IsSelection(index);
  bool f0 = (w[kUnitFlags] & kUnitFramesWhileFocused) != 0;
  const bool f3 = (w[kUnitFlags] & kUnitFramesWhileChosen) != 0;
  std::uint32_t image = w[kUnitNormal];
  bool framed = false;
  if (hover && w[kUnitHover] != kNoIconBitmap) {
    image = w[kUnitHover];
    framed = true;
  } else {
    // Without a hover bitmap, a unit that animates only with focus shows its base picture, and one
    // that animates while chosen gets its frame only when chosen.
    framed = chosen ? !f0 : !f0 && !f3;
  }
  if (chosen) {
    if (w[kUnitSelected] != kNoIconBitmap) {
      image = w[kUnitSelected];
    } else {
      // With no selected bitmap the picture picked above stays, so the flag is dropped to let a
      // hover picture keep its frame in the branch below.
      f0 = false;
    }
    if (hover) {
      if (w[kUnitSelectedHover] == kNoIconBitmap) {
        out = image + (framed && !f0 ? state.frame : 0);
        return true;
      }
      image = w[kUnitSelectedHover];
    }
  }
  // Frames are consecutive bitmap numbers counted from the base picture.
  out = image + (framed ? state.frame : 0);
  return true;
}

void DCIPIconEx::Animate(std::uint64_t time) {
  CDspObjWindow* window = Window();
  if (window == nullptr) return;
  for (std::int32_t index = 0; index < static_cast<std::int32_t>(units_.size()); ++index) {
    if (!states_[index].in_use || !units_[index].present) continue;
    // A frame and a turn of the same call are recomposed together, over both areas at once.
    ChangeSprite(
        *window, static_cast<std::uint32_t>(index),
        [&] {
          // Both results are taken before they are combined; joining the calls with || directly
          // would skip the rotation whenever a frame advanced.
          const bool framed = AnimateFrames(*window, index, time);
          const bool turned = AnimateRotation(*window, index, time);
          if (framed || turned) MarkRedrawPending();
          return framed || turned;
        },
        InvalidateArea);
  }
}

bool DCIPIconEx::AnimateFrames(CDspObjWindow& window, std::int32_t index, std::uint64_t time) {
  UnitState& state = states_[index];
  const auto& w = state.record.words;
  const std::uint32_t frames = w[kUnitFrames];
  const std::uint32_t interval = w[kUnitInterval];
  // One frame has nothing to alternate with, and an interval of 0 switches the animation off.
  if (frames < 2 || interval < 1) return false;
  const bool focused = index == Focused();
  const std::uint32_t flags = w[kUnitFlags];
  // The focus flag takes precedence: when it is set, the chosen flag is not looked at.
  if ((flags & kUnitFramesWhileFocused) != 0) {
    if (!focused) return false;
  } else if ((flags & kUnitFramesWhileChosen) != 0 && !focused && !IsSelection(index)) {
    return false;
  }
  // The first call only sets the clock, so frame 0 stays for a full interval.
  if (state.next_frame == 0) {
    state.frame = 0;
    state.next_frame = time + interval;
    return false;
  }
  if (state.next_frame > time) return false;
  state.frame = (state.frame + 1) % frames;
  // Counted from the due time, not from now, so lateness is made up one frame per call. With an
  // interval of 100 and a frame due at 1000, a call at 1250 makes the next one due at 1100, and
  // the following call steps again.
  state.next_frame += interval;
  const Unit& unit = units_[index];
  std::uint32_t image = kNoIconBitmap;
  if (GetUnitImage(image, unit.group, unit.index, focused, true))
    window.ChangeInnerSpriteBitmap(static_cast<std::uint32_t>(index),
                                   static_cast<std::int32_t>(image));
  return true;
}

bool DCIPIconEx::AnimateRotation(CDspObjWindow& window, std::int32_t index, std::uint64_t time) {
  UnitState& state = states_[index];
  const auto& w = state.record.words;
  const std::uint32_t count = std::min(w[kUnitPhaseCount], kMaxPhases);
  if (count == 0) return false;
  const Unit& unit = units_[index];
  const auto sprite = static_cast<std::uint32_t>(index);
  // A selected unit that keeps its selection is not selectable, so it does not count as focused
  // for rotation.
  const bool focused = index == Focused() && IsUnitSelectable(unit.group, unit.index) != 0;
  if (w[kUnitRotateFocused] != 0 && !focused) {
    if (state.next_tick == 0) return false;
    // Keeping the angle pauses the rotation: phase and tick stay, and the next tick is pushed
    // ahead so that no backlog builds up. Otherwise the sprite returns to angle 0 and the rotation
    // to its unstarted state.
    if (w[kUnitKeepAngle] != 0) {
      state.next_tick = time + kRotationTickMs;
      return false;
    }
    window.SetInnerSpriteAngle(sprite, 0);
    state.next_tick = 0;
    state.phase = 0;
    state.tick = 0;
    return true;
  }
  if (state.next_tick == 0) {
    state.angle_base = Signed(w[kUnitStartAngle]);
    state.phase = 0;
    state.tick = 0;
    state.next_tick = time + kRotationTickMs;
    return false;
  }
  if (state.next_tick > time) return false;
  const std::int32_t change = Signed(w[kUnitPhases + 3 * state.phase]);
  const std::uint32_t duration = w[kUnitPhases + 3 * state.phase + 1];
  // Fixed at the start of a phase and at least 1, which keeps the division below defined. A
  // duration of 1000 gives 250 ticks.
  if (state.tick == 0) state.ticks = std::max(duration / 4, 1u);
  ++state.tick;
  // Worked out from the start of the phase rather than added up tick by tick, so rounding does not
  // accumulate: a change of 90 degrees over 250 ticks stands at 45 after tick 125. The product
  // needs 64 bits.
  const std::int64_t turned = std::int64_t{change} * state.tick / state.ticks;
  window.SetInnerSpriteAngle(
      sprite, static_cast<std::int32_t>(static_cast<std::uint32_t>(state.angle_base) +
                                        static_cast<std::uint32_t>(turned)));
  if (state.tick == state.ticks) {
    // The finished phase is folded into the base, less whole turns, so the angle cannot grow
    // without end: 270 plus 180 degrees leaves 90. The remainder keeps its sign, so -450 becomes
    // -90.
    state.angle_base =
        static_cast<std::int32_t>((std::int64_t{state.angle_base} + change) % kFullTurn);
    state.phase = (state.phase + 1) % count;
    state.tick = 0;
  }
  state.next_tick += kRotationTickMs;
  return true;
}

void DCIPIconEx::OnFocusChanged(std::uint32_t unit, std::uint32_t has_hover) {
  if (unit != kAllUnits) {
    const std::int32_t index = CreatedIndex(static_cast<std::int32_t>(unit >> 16),
                                            static_cast<std::int32_t>(unit & 0xFFFF));
    // A silent unit's focus change ends here; changes for no single unit, or for a unit that was
    // not created, go on to the base.
    if (index >= 0 && (states_[index].record.words[kUnitFlags] & kUnitSilent) != 0) return;
  }
  DCIPIcon::OnFocusChanged(unit, has_hover);
}

void DCIPIconEx::OnClickOutside() {
  std::int32_t x = 0;
  std::int32_t y = 0;
  GetClickPosition(x, y, 0);
  // Outside keyboard mode the position is made relative to the window's top left corner.
  if (!InKeyboardMode()) {
    if (const CDspObjWindow* window = Window()) {
      const PixelRect rect = window->GetScreenRect(nullptr);
      x -= rect.left;
      y -= rect.top;
    }
  }
  // Masking x keeps a negative value from spilling into the half that holds y: x -5 and y 20 pack
  // to 0x0014FFFB.
  QueueEvent(kIconClickEvent, kAllUnits,
             (static_cast<std::uint32_t>(y) << 16) | (static_cast<std::uint32_t>(x) & 0xFFFF));
}

// Moves the focus and redraws both units concerned; 0 means nothing changed. With force, the same
// unit is set up again. Without a window the focus still moves, only the drawing is left out.
std::uint32_t DCIPIconEx::SetFocus(std::int32_t index, bool force) {
  if (index == Focused() && !force) return 0;
  CDspObjWindow* window = Window();
  if (window != nullptr) {
    for (std::uint32_t m = 0; m < 2; ++m) HideMarker(*window, kFocusMarkerPart + m);
  }
  const std::int32_t previous = Focused();
  SetFocused(index);
  // Sets the priority from the unit's own key each time, so an extra of 0 undoes an earlier raise
  // exactly.
  const auto raise = [&](std::int32_t unit, std::uint32_t extra) {
    if (window == nullptr || (group_flags_[units_[unit].group] & kGroupRaiseFocused) == 0) return;
    const auto sprite = static_cast<std::uint32_t>(unit);
    ChangeSprite(
        *window, sprite, [&] { window->SetInnerSpritePriority(sprite, states_[unit].key + extra); },
        InvalidateArea);
  };
  if (previous >= 0 && previous != index) {
    const std::uint32_t flags = states_[previous].record.words[kUnitFlags];
    // Only animations that stop when the focus leaves are rewound; one that runs all the time
    // keeps its frame. This must precede ShowImage, which adds the current frame to the picture.
    if ((flags & kUnitFramesWhileFocused) != 0 ||
        ((flags & kUnitFramesWhileChosen) != 0 && !IsSelection(previous)))
      RestartFrames(previous);
    ShowImage(previous, false, true);
    raise(previous, 0);
  }
  if (index >= 0) {
    ShowImage(index, true, true);
    if (window != nullptr) {
      for (std::uint32_t m = 0; m < 2; ++m)
        ShowMarker(*window, kFocusMarkerPart + m, units_[index].record.markers[m]);
    }
    raise(index, kRaisedPriority);
  }
  return 1;
}

// Changes the group's selection, with -1 clearing it. Answers 0, with nothing changed, for a bad
// number, the present selection, or a unit that is invalid or hidden.
std::uint32_t DCIPIconEx::SelectUnit(std::int32_t group, std::int32_t unit) {
  if (!ValidGroup(group)) return 0;
  Group& entry = groups_[group];
  if (unit < -1 || unit >= entry.units || unit == entry.record.selected) return 0;
  if (unit >= 0) {
    const UnitState& state = states_[entry.first + unit];
    if (state.record.words[kUnitValidity] == 0 || !state.shown) return 0;
  }
  const std::int32_t old = entry.record.selected;
  if (old >= 0) {
    const std::int32_t index = entry.first + old;
    if ((states_[index].record.words[kUnitFlags] & kUnitFramesWhileChosen) != 0)
      RestartFrames(index);
    ShowImage(index, index == Focused(), false);
  }
  // Must be stored before the new unit is drawn, as GetUnitImage reads the selection from here.
  entry.record.selected = unit;
  if (unit == -1) return 1;
  const std::int32_t index = entry.first + unit;
  ShowImage(index, index == Focused(), true);
  ApplyExclusiveSet(group);
  return 1;
}

std::uint32_t DCIPIconEx::IsUnitSelectable(std::int32_t group, std::int32_t unit) {
  if (!ValidUnit(group, unit)) return 1;
  const std::int32_t index = groups_[group].first + unit;
  // Only a selected unit flagged to keep its selection gives 0; a bad group or unit counts as
  // selectable.
  return states_[index].record.words[kUnitKeepSelection] != 0 && IsSelection(index) ? 0 : 1;
}

// Queues the events of a decision. With a flag other than 0, a unit's click event goes first, with
// the offset inside it or 0, 0 when none can be found; the decided event follows. Group 1, unit 3
// is packed as 0x00010003.
void DCIPIconEx::QueueDecision(std::int32_t group, std::int32_t unit, std::uint32_t flag) {
  if (group < 0 || unit < 0) {
    QueueEvent(kIconDecidedEvent, kAllUnits, flag);
    return;
  }
  const std::uint32_t packed =
      (static_cast<std::uint32_t>(group) << 16) | static_cast<std::uint32_t>(unit);
  if (flag != 0) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (!GetClickOffset(x, y, group, unit)) x = y = 0;
    QueueEvent(kIconClickEvent, packed,
               (static_cast<std::uint32_t>(y) << 16) | (static_cast<std::uint32_t>(x) & 0xFFFF));
  }
  QueueEvent(kIconDecidedEvent, packed, flag);
}

std::uint32_t DCIPIconEx::RequestByUnit(std::int32_t group, std::int32_t unit, std::uint32_t flag) {
  // The base decides whether the request is accepted; a refused one queues no event.
  if (DCIPIcon::RequestByUnit(group, unit, flag) == 0) return 0;
  QueueDecision(group, unit, flag);
  return 1;
}

std::uint32_t DCIPIconEx::RequestByIndex(std::int32_t index, std::uint32_t flag) {
  if (DCIPIcon::RequestByIndex(index, flag) == 0) return 0;
  if (index < 0) {
    QueueDecision(-1, -1, flag);
  } else {
    QueueDecision(units_[index].group, units_[index].index, flag);
  }
  return 1;
}

void DCIPIconEx::Clear() {
  DCIPIcon::Clear();
  // These lists are indexed with the base's group and unit numbers, so they must be emptied
  // together with the base's own.
  group_flags_.clear();
  states_.clear();
  order_.clear();
}

std::uint32_t DCIPIconEx::SetUnitImage(std::int32_t group, std::int32_t unit, std::uint32_t which,
                                       std::uint32_t bitmap) {
  if (which > 3) return DCIPIcon::SetUnitImage(group, unit, which, bitmap);
  if (!ValidGroup(group)) return kIconBadGroup;
  if (!ValidUnit(group, unit)) return kIconBadUnit;
  const std::int32_t index = groups_[group].first + unit;
  // The position in this table is the meaning of which: 0 normal, 1 hover, 2 selected, 3 selected
  // hover. Larger values went to the base above.
  static constexpr std::uint32_t kWords[] = {kUnitNormal, kUnitHover, kUnitSelected,
                                             kUnitSelectedHover};
  states_[index].record.words[kWords[which]] = bitmap;
  // The base's copy of the record is kept in step for the first three pictures; the fourth is held
  // only in states_.
  IconUnitRecord& record = units_[index].record;
  if (which == 0) record.normal = bitmap;
  if (which == 1) record.hover = bitmap;
  if (which == 2) record.selected = bitmap;
  RedrawUnit(index, index == Focused());
  return 0;
}

std::uint32_t DCIPIconEx::MoveUnit(std::int32_t group, std::int32_t unit, std::int32_t x,
                                   std::int32_t y, std::int32_t z, std::uint32_t level) {
  if (!ValidGroup(group)) return kIconBadGroup;
  if (!ValidUnit(group, unit)) return kIconBadUnit;
  const std::int32_t index = CreatedIndex(group, unit);
  CDspObjWindow* window = Window();
  // A hidden or uncreated unit is not moved and its new position is not stored, yet the answer is
  // 0, as for success.
  if (index < 0 || !states_[index].shown || window == nullptr) return 0;
  auto& w = states_[index].record.words;
  w[kUnitX] = static_cast<std::uint32_t>(x);
  w[kUnitY] = static_cast<std::uint32_t>(y);
  units_[index].record.x = x;
  units_[index].record.y = y;
  const auto sprite = static_cast<std::uint32_t>(index);
  ChangeSprite(
      *window, sprite,
      [&] {
        window->SetInnerSpritePosition(sprite, x + Signed(w[kUnitOriginX]),
                                       y + Signed(w[kUnitOriginY]), z);
        window->SetInnerSpriteLevel(sprite, level);
      },
      InvalidateArea);
  MarkRedrawPending();
  // The rectangle is read after the move and the level change, so the hit region follows the
  // sprite's new extent. Edges are inclusive, hence the + 1: 10 to 41 is 32 wide.
  if (const CDspObjSprite* moved = window->GetInnerSprite(sprite)) {
    const PixelRect rect = moved->GetScreenRect(nullptr);
    const ScreenPoint at = window->GetPosition();
    CDspObjVirtual& region = *units_[index].region;
    region.MoveTo(at.x + rect.left, at.y + rect.top);
    region.SetExtent(static_cast<std::uint32_t>(rect.right - rect.left + 1),
                     static_cast<std::uint32_t>(rect.bottom - rect.top + 1));
  }
  return 0;
}

std::uint32_t DCIPIconEx::SetUnitVisible(std::int32_t group, std::int32_t unit,
                                         std::uint32_t flag) {
  if (!ValidGroup(group)) return kIconBadGroup;
  if (!ValidUnit(group, unit)) return kIconBadUnit;
  const std::int32_t index = CreatedIndex(group, unit);
  CDspObjWindow* window = Window();
  if (index < 0 || window == nullptr) return 0;
  // Region, sprite and the shown mark change together; MoveUnit, SelectUnit and SetUnitAnimation
  // go by the mark.
  units_[index].region->SetVisibility(flag);
  const auto sprite = static_cast<std::uint32_t>(index);
  window->SetInnerSpriteVisible(sprite, flag);
  RedrawSpriteArea(*window, index);
  states_[index].shown = flag != 0;
  return 0;
}

std::uint32_t DCIPIconEx::SetUnitAnimation(std::int32_t group, std::int32_t unit,
                                           std::uint32_t frames, std::uint32_t interval) {
  if (!ValidGroup(group)) return kIconBadGroup;
  if (!ValidUnit(group, unit)) return kIconBadUnit;
  const std::int32_t index = CreatedIndex(group, unit);
  if (index < 0 || !states_[index].shown) return 0;
  states_[index].record.words[kUnitFrames] = frames;
  states_[index].record.words[kUnitInterval] = interval;
  RestartFrames(index);
  // Drawn at once, because the first AnimateFrames after a restart only sets the clock and would
  // leave the old frame on screen.
  RedrawUnit(index, index == Focused());
  return 0;
}

std::int32_t DCIPIconEx::GetUnitInOrder(std::int32_t n) {
  // Position 0 is the unit with the highest key; -1 marks the end for a caller that counts
  // upwards.
  return n >= 0 && n < static_cast<std::int32_t>(order_.size()) ? order_[n] : -1;
}

std::uint32_t DCIPIconEx::CanDecideAtOnce(std::int32_t index) {
  if (index < 0 || index >= static_cast<std::int32_t>(units_.size())) return 1;
  // The flag on either the unit or its whole group is enough to hold the decision back.
  const bool on_release = (states_[index].record.words[kUnitFlags] & kUnitDecideOnRelease) != 0 ||
                          (group_flags_[units_[index].group] & kGroupDecideOnRelease) != 0;
  return on_release ? 0 : 1;
}

// The spline store is kept by reference and used by the destructor, so it must outlive this
// object.
DCIPIconEEx::DCIPIconEEx(CDspObjWindow& window, std::uint32_t handle, IconMotionSplines& splines)
    : DCIPIconEx(window, handle), splines_(splines) {
  kind_ = 2;
}

DCIPIconEEx::~DCIPIconEEx() { DropMotions(); }

void DCIPIconEEx::DropMotions() {
  // Each motion owns one spline in the store, and its number is kept only in the map, so the
  // splines go before the map is cleared.
  for (const auto& [key, motion] : motions_) splines_.Delete(motion.spline);
  motions_.clear();
}

void DCIPIconEEx::Clear() {
  DropMotions();
  DCIPIconEx::Clear();
}

std::uint32_t DCIPIconEEx::HandleMessage(std::span<const std::uint32_t> w) {
  if (w.empty() || w[0] != kIconMotionMessage) return DCIPIconEx::HandleMessage(w);
  // The five words are the message, group, unit, direction and delay. The answer is 1 only when
  // StartMotion succeeds; a wrong length gives 0.
  return w.size() == 5 && StartMotion(static_cast<std::int32_t>(w[1]),
                                      static_cast<std::int32_t>(w[2]), w[3], w[4]) == 0
             ? 1
             : 0;
}

std::uint32_t DCIPIconEEx::SetUnitMotion(const IconMotionRequest& r) {
  if (!ValidGroup(r.group)) return kIconBadGroup;
  if (!ValidUnit(r.group, r.unit) || !units_[groups_[r.group].first + r.unit].region)
    return kIconBadUnit;
  if (r.count < 2 || r.points.size() < 2) return kIconFewPoints;
  std::vector<SplinePoint> path;
  path.reserve(r.points.size());
  for (const IconMotionPoint& p : r.points)
    path.push_back({Shifted(p.x), Shifted(p.y), Shifted(p.z)});
  const std::uint32_t spline = splines_.Create();
  // Tried before the unit's earlier motion is touched, so a failure drops only the new spline and
  // leaves the old motion working.
  if (splines_.SetPoints(spline, path, r.count, r.duration) != 0) {
    splines_.Delete(spline);
    return kIconShortDuration;
  }
  const std::uint32_t key =
      (static_cast<std::uint32_t>(r.group) << 16) | static_cast<std::uint32_t>(r.unit);
  if (const auto it = motions_.find(key); it != motions_.end()) splines_.Delete(it->second.spline);
  Motion& motion = motions_[key];
  motion = {r.group,
            r.unit,
            r.start_at_first != 0 ? kAtFirst : kAtLast,
            Signed(r.level_a),
            Signed(r.level_b),
            r.curve_to_first,
            r.curve_to_last,
            r.duration,
            spline,
            path.back(),
            0,
            0};
  const IconMotionPoint& at = r.start_at_first != 0 ? r.points.front() : r.points.back();
  MoveUnit(r.group, r.unit, at.x, at.y, at.z, r.level_a);
  const bool only_at_first = (GroupFlags(r.group) & kGroupPointOnlyAtFirst) != 0;
  // With the group flag set, the region is on only while the unit rests at its first point;
  // without it, the region is on wherever the path starts.
  SetHitRegionState(groups_[r.group].first + r.unit,
                    only_at_first ? (r.start_at_first != 0 ? 1 : 0) : 1);
  return 0;
}

// Any direction but 0 leads to the first point, 0 to the last. A unit at rest at the other end
// sets off after the delay, one still waiting gets the new delay or is called back, and one under
// way turns round without a delay.
std::uint32_t DCIPIconEEx::StartMotion(std::int32_t group, std::int32_t unit,
                                       std::uint32_t direction, std::uint32_t delay) {
  if (!ValidGroup(group)) return kIconBadGroup;
  if (!ValidUnit(group, unit)) return kIconBadUnit;
  const auto it =
      motions_.find((static_cast<std::uint32_t>(group) << 16) | static_cast<std::uint32_t>(unit));
  if (it == motions_.end()) return kIconNoMotion;
  Motion& m = it->second;
  const std::int32_t index = groups_[group].first + unit;
  const std::uint64_t now = GetMilliseconds();
  // A delay that has run out by now counts as over, as the next step would find it.
  if (m.delay != 0 && now - m.start >= m.delay) {
    // Moving the start past the delay makes it the true start of the movement, which the reversal
    // below counts from.
    m.start += m.delay;
    m.delay = 0;
  }
  // Reversed, the unit goes back from where it is: as far along the new way as it had still to
  // go along the old one.
  const auto reversed = [&] {
    const std::uint64_t gone = std::min<std::uint64_t>(now - m.start, m.duration);
    // With a duration of 1000 and 300 gone, the new start lies 700 in the past, leaving 300 to go.
    // The minimum above keeps an overdue motion from giving a negative rest.
    return now - (m.duration - gone);
  };
  if (direction != 0) {
    if (m.state == kAtLast) {
      m.state = kToFirst;
      m.start = now;
      m.delay = delay;
    } else if (m.state == kToFirst) {
      if (m.delay != 0) m.delay = delay;
    } else if (m.state == kToLast) {
      if (m.delay == 0) {
        m.state = kToFirst;
        m.start = reversed();
      } else {
        // Still waiting, so the unit never left its first point: the departure is cancelled, and
        // the region, which the departure may have switched off, comes on again.
        m.state = kAtFirst;
        m.delay = 0;
        SetHitRegionState(index, 1);
      }
    }
    return 0;
  }
  // Done before the states are looked at, so with the group flag the region goes off at once, even
  // while a delay is still running.
  SetHitRegionState(index, (GroupFlags(group) & kGroupPointOnlyAtFirst) != 0 ? 0 : 1);
  if (m.state == kAtFirst) {
    m.state = kToLast;
    m.start = now;
    m.delay = delay;
  } else if (m.state == kToFirst) {
    if (m.delay == 0) {
      m.state = kToLast;
      m.start = reversed();
    } else {
      m.state = kAtLast;
      m.delay = 0;
    }
  } else if (m.state == kToLast) {
    if (m.delay != 0) m.delay = delay;
  }
  return 0;
}

bool DCIPIconEEx::GetMotionStatus(std::int32_t group, std::int32_t unit, MotionStatus& out) const {
  const auto it =
      motions_.find((static_cast<std::uint32_t>(group) << 16) | static_cast<std::uint32_t>(unit));
  if (it == motions_.end()) return false;
  // Copied as stored: a delay that has run out still shows until StartMotion or AdvanceMotions
  // next folds it into the start.
  out = {it->second.state, it->second.start, it->second.delay};
  return true;
}

void DCIPIconEEx::Animate(std::uint64_t time) {
  // Motions go first, so frames and rotation are drawn at the unit's new place in the same call.
  AdvanceMotions(time);
  DCIPIconEx::Animate(time);
}

void DCIPIconEEx::AdvanceMotions(std::uint64_t now) {
  for (auto& [key, m] : motions_) {
    if (m.state != kToFirst && m.state != kToLast) continue;
    std::uint64_t elapsed = now - m.start;
    if (m.delay != 0) {
      if (m.delay > elapsed) continue;
      // The time beyond the delay already counts as movement: start 1000, delay 200 and now 1250
      // give a start of 1200 and 50 elapsed.
      m.start += m.delay;
      elapsed -= m.delay;
      m.delay = 0;
    }
    const std::uint64_t d = m.duration;
    // Capped at the duration, so a late call lands exactly on the end and the test for arrival
    // below can use equality.
    const std::uint64_t p = std::min(elapsed, d);
    const float fraction = static_cast<float>(p) / static_cast<float>(d);
    const auto progress =
        static_cast<std::uint32_t>(std::lround(fraction * static_cast<float>(kCurveProgressEnd)));
    std::uint64_t t = 0;
    std::int64_t level = 0;
    if (m.state == kToFirst) {
      const std::int64_t c = CalcTransitionCurve(progress, m.curve_to_first);
      // The curve value is a fraction with 0x10000 as the whole, and the path is walked backwards:
      // with a duration of 1000, 0x4000 gives spline time 750. The level runs from level_b to
      // level_a alongside.
      t = d - ((d * static_cast<std::uint64_t>(c)) >> 16);
      level = m.level_b + (((std::int64_t{m.level_a} - m.level_b) * c) >> 16);
    } else {
      const std::int64_t c = CalcTransitionCurve(progress, m.curve_to_last);
      t = (d * static_cast<std::uint64_t>(c)) >> 16;
      level = m.level_a + (((std::int64_t{m.level_b} - m.level_a) * c) >> 16);
    }
    SplinePoint point;
    // If the spline gives no point, the unit is put at the last point of its path.
    if (!splines_.Evaluate(m.spline, static_cast<std::uint32_t>(t), &point)) point = m.last;
    MoveUnit(m.group, m.unit, Rounded(point.x), Rounded(point.y), Rounded(point.z),
             static_cast<std::uint32_t>(level));
    if (p == d) {
      if (m.state == kToFirst) {
        m.state = kAtFirst;
        // Arrival at the first point always switches the region on; at the last point it stays as
        // StartMotion left it.
        SetHitRegionState(groups_[m.group].first + m.unit, 1);
      } else {
        m.state = kAtLast;
      }
      m.start = 0;
    }
  }
}

std::uint32_t DrawIconGroupsEx(CDspObjWindow& window, const IconSetupRecordEx& setup) {
  DCDspObjMngr* manager = GetDspObjMngr();
  PrepareIconWindow(window, 0);
  std::uint32_t code = 0;
  if (ValidCountsEx(setup, code)) {
    std::uint32_t total = 0;
    for (std::uint32_t g = 0; g < setup.group_count; ++g)
      total += setup.groups[g].unit_count & 0xFFFF;
    // Counts skipped units too, so sprite numbers here equal the running numbers that DCIPIconEx
    // uses.
    window.SetInnerSpriteCount(total);
    std::uint32_t running = 0;
    for (std::uint32_t g = 0; g < setup.group_count; ++g) {
      const IconGroupRecordEx& group = setup.groups[g];
      const auto units = static_cast<std::int32_t>(group.unit_count & 0xFFFF);
      const std::int32_t selected = group.selected;
      // The running number advances in the loop header, so a unit passed over with continue still
      // uses up its number, and later sprites and order keys do not shift.
      for (std::int32_t u = 0; u < units; ++u, ++running) {
        const auto& w = group.units[u].words;
        if (w[kUnitVisibility] == 0 || (w[kUnitFlags] & kUnitStartsHidden) != 0) continue;
        const bool selection = u == selected;
        const std::uint32_t image = SetupImage(group.units[u], selection);
        ImageDescriptor picture;
        if (!DCIPIcon::FindBitmap(image, &picture)) continue;
        const std::int32_t origin_x = Signed(w[kUnitOriginX]);
        const std::int32_t origin_y = Signed(w[kUnitOriginY]);
        window.SetInnerSprite(running, static_cast<std::int32_t>(image),
                              Signed(w[kUnitX]) + origin_x, Signed(w[kUnitY]) + origin_y, 0,
                              origin_x, origin_y, 0, OrderKey(group.units[u], running));
        PixelRect area;
        if (window.RedrawInnerSprite(&area, running) == kWindowDone && manager != nullptr)
          manager->InvalidateRect(window.GetSortKey(), area);
      }
    }
  }
  // Reached with bad counts as well, so the prepared window is refreshed even when no icon was
  // drawn.
  InvalidateIconWindow(window);
  return code;
}

}  // namespace kve
