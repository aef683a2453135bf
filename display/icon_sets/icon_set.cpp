/*
 * Builds and runs a set of clickable icons drawn into a window's text layer, and answers script
 * messages about them. Setup empties the window, fills groups_ and one flat units_ list, gives
 * drawn units a hit region, registers input targets and only then sets running_. Later focus and
 * selection changes end in RedrawUnit, which replaces the picture it last drew. A decision is
 * stored in the request fields for GetState, while focus changes go to the event queue. Both
 * AttachBitmapTable and AttachManager must run before a set-up can draw, because bitmaps and the
 * window are looked up through the shared pointers they fill.
 */
#include "display/icon_sets/icon_set.h"

#include "display/engine/scene_objects.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_virtual.h"
#include "display/objects/window/dsp_obj_window.h"
#include "graphics/graphic_mngr.h"
#include "shell/pointer_input.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

constexpr std::uint32_t kOpCopy = 0;
constexpr std::uint32_t kOpErase = 64;
// Each marker kind takes two consecutive window parts: the focused group's markers use parts 0 and
// 1, the focused unit's use parts 2 and 3.
constexpr std::uint32_t kGroupMarkerPart = 0;
constexpr std::uint32_t kFocusMarkerPart = 2;
constexpr std::uint32_t kInputLevelFlag = 0x80000000;

// One bad group refuses the whole record, before anything is built from it. Counts are checked
// before the pointers are followed, and the low 16 bits of counts hold the units, so 0x00030007
// means 7 units in 3 columns.
bool ValidCounts(const IconSetupRecord& setup, std::uint32_t& code) {
  if (setup.group_count < 1 || setup.group_count > kMaxIconGroups || setup.groups == nullptr) {
    code = kIconGroupCountInvalid;
    return false;
  }
  for (std::uint32_t g = 0; g < setup.group_count; ++g) {
    const std::uint32_t units = setup.groups[g].counts & 0xFFFF;
    if (units < 1 || units > kMaxIconUnits || setup.groups[g].units == nullptr) {
      code = kIconUnitCountInvalid;
      return false;
    }
  }
  code = 0;
  return true;
}

// The initial selection: -1 out of range or for an absent unit.
std::int32_t InitialSelection(const IconGroupRecord& group) {
  const std::int32_t units = static_cast<std::int32_t>(group.counts & 0xFFFF);
  const std::int32_t selected = group.selected;
  // The range test has to come first, since selected indexes the unit array and may be any number
  // the script passed.
  if (selected < 0 || selected >= units || group.units[selected].present == 0) return -1;
  return selected;
}

// Its image as a set-up draws it: the selected image for the group's selection, when it has one.
std::uint32_t SetupImage(const IconUnitRecord& unit, bool selection) {
  return selection && unit.selected != kNoIconBitmap ? unit.selected : unit.normal;
}

// A virtual child of the window at (x, y) of it that moves and scrolls as the window does.
std::unique_ptr<CDspObjVirtual> MakeRegion(CDspObjWindow& window, std::int32_t x, std::int32_t y,
                                           std::uint32_t width, std::uint32_t height) {
  auto region = std::make_unique<CDspObjVirtual>(0, &window);
  region->SetExtent(width, height);
  const ScreenPoint adjustment = window.GetAdjustment();
  region->SetAdjustment(adjustment.x, adjustment.y);
  const ScreenPoint difference = window.GetDifference();
  region->SetDifference(difference.x, difference.y);
  region->SetFollowDisplayOffset(window.GetFollowDisplayOffset());
  // The window gets a raw pointer while the caller owns the region, so the region must be detached
  // from its owner before it is destroyed.
  window.AttachChild(region.get(), x, y);
  return region;
}

// Only modes 0 to 3 have built-in rows. The other four start as zeros until SetIconKeyMap fills
// them.
std::array<IconKeyMap, 8> key_maps = {{
    {1, 2, 0, 0, 0, 0, 0, 3, 4, 7, 8, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19},
    {1, 2, 0, 0, 0, 0, 0, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19},
    {1, 2, 0, 0, 0, 0, 0, 3, 4, 11, 12, 9, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19},
    {1, 2, 0, 0, 0, 0, 0, 3, 4, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19},
}};

}  // namespace

// Leaves the window empty whichever kind of set comes next: text_visible is 1 for icons drawn in
// the text layer and 0 for icons shown as inner sprites.
void PrepareIconWindow(CDspObjWindow& window, std::uint32_t text_visible) {
  window.HideAllParts();
  window.SetInnerSpriteCount(0);
  window.ClearTextLayer();
  window.SetTextLayerLevel(0);
  window.SetTextLayerVisible(text_visible);
  window.Recompose();
}

// Fetches the manager on each call instead of using the set's shared pointer, because
// DrawIconGroups also needs it without a set.
void InvalidateIconWindow(CDspObjWindow& window) {
  if (DCDspObjMngr* manager = GetDspObjMngr()) {
    PixelRect rect = window.GetTextLayerScreenRect();
    manager->InvalidateRect(window.GetSortKey(), rect);
  }
}

// Shared by all sets and null until attached, which is why the lookups below test them first.
DCGraphicMngr* DCIPIcon::bitmap_table_ = nullptr;
DCDspObjMngr* DCIPIcon::manager_ = nullptr;
std::uint32_t DCIPIcon::require_active_window_ = 0;

void DCIPIcon::AttachBitmapTable() { bitmap_table_ = GetGraphicMngr(); }
void DCIPIcon::AttachManager() { manager_ = GetDspObjMngr(); }
void DCIPIcon::SetRequireActiveWindow(std::uint32_t flag) { require_active_window_ = flag; }

bool DCIPIcon::SetIconKeyMap(std::uint32_t mode, const IconKeyMap& actions) {
  // The built-in modes 0 to 3 cannot be replaced, and a refused call changes nothing.
  if (mode < 4 || mode > 7) return false;
  key_maps[mode] = actions;
  return true;
}

// The mask keeps the index inside the eight maps, so mode 9 reads map 1.
const IconKeyMap& DCIPIcon::GetIconKeyMap(std::uint32_t mode) { return key_maps[mode & 7]; }

void DCIPIcon::InvalidateArea(const CDspObjWindow& window, const PixelRect& area) {
  if (manager_ != nullptr) {
    PixelRect rect = area;
    manager_->InvalidateRect(window.GetSortKey(), rect);
  }
}

// Succeeds only for a bitmap that has pixels. Callers treat failure as having no picture:
// CreateUnit leaves the unit absent and ShowMarker leaves the marker hidden.
bool DCIPIcon::FindBitmap(std::uint32_t bitmap, ImageDescriptor* out) {
  return bitmap_table_ != nullptr &&
         bitmap_table_->GetBitmapDescriptor(out, static_cast<std::int32_t>(bitmap)) != 0 &&
         out->pixels != nullptr;
}

DCIPIcon::DCIPIcon(CDspObjWindow& window, std::uint32_t handle)
    : DCIndProc(&window), handle_(handle), window_serial_(window.GetSerial()) {
  // This child has no extent and belongs to the set itself; GetClickOffset takes the sort key for
  // its button query from it.
  virtual_ = MakeRegion(window, 0, 0, 0, 0);
  key_ = window.GetSortKey();
}

DCIPIcon::~DCIPIcon() {
  // Named with its class because a virtual call from a destructor cannot reach a derived override;
  // a derived set has to release its own state in its own destructor.
  DCIPIcon::Clear();
  if (CDspObj* owner = virtual_->GetOwner()) owner->DetachChild(virtual_.get());
}

// Looks the window up on every call, so that no pointer to a deleted window is kept. The serial
// number is compared as well, because the handle may by then belong to a different window. A
// non-null result also proves that manager_ is set, which callers rely on.
CDspObjWindow* DCIPIcon::Window() const {
  CDspObj* object = manager_ != nullptr ? manager_->FindWindow(handle_) : nullptr;
  if (object == nullptr || object->GetSerial() != window_serial_) return nullptr;
  return static_cast<CDspObjWindow*>(object);
}

bool DCIPIcon::IsOwnerAboveThreshold() const {
  const CDspObjWindow* window = Window();
  return window != nullptr && window->GetSortKey() >= manager_->GetActivityThreshold();
}

bool DCIPIcon::ValidGroup(std::int32_t group) const {
  return group >= 0 && group < static_cast<std::int32_t>(groups_.size());
}

bool DCIPIcon::ValidUnit(std::int32_t group, std::int32_t unit) const {
  // Tests the position only: a unit that is absent from the window still counts as valid here, so
  // code that draws must check present too.
  return ValidGroup(group) && unit >= 0 && unit < groups_[group].units;
}

// Group in the high half, unit in the low half: group 2, unit 5 becomes 0x00020005, and no unit
// becomes 0xFFFFFFFF. The set-up limits of 256 groups and 1024 units keep both inside 16 bits.
std::uint32_t DCIPIcon::Packed(std::int32_t index) const {
  if (index < 0) return 0xFFFFFFFF;
  const Unit& unit = units_[index];
  return (static_cast<std::uint32_t>(unit.group) << 16) | static_cast<std::uint32_t>(unit.index);
}

void DCIPIcon::AttachRegion(CDspObjWindow& window, Unit& unit, std::int32_t x, std::int32_t y,
                            std::uint32_t width, std::uint32_t height) {
  unit.region = MakeRegion(window, x, y, width, height);
  CDspObjVirtual& region = *unit.region;
  // The region starts out with the window's own drawable state, so icons in a hidden window do not
  // begin as displayed.
  region.SetDisplayState(window.IsDrawable() ? 1 : 0);
  ImageDescriptor mask;
  if (unit.record.hit_mask == kIconNeverHit) {
    region.DisableHitTest();
  } else if (unit.record.hit_mask != kNoIconBitmap && FindBitmap(unit.record.hit_mask, &mask)) {
    region.SetHitMask(&mask);
  }
  AddObjectClickTarget(ClickTargetHandle(&region));
  // Presses of its key made before the set do not count.
  const std::uint32_t key = unit.record.key & 0x7FFFFFFF;
  // Bit 31, the repeat mark, is already stripped: 0x8000000C reads button 12. Zero means the unit
  // has no key, and the result is dropped because only the read matters.
  if (key != 0 && key < kVirtualButtonCount) ReadVirtualButton(key);
}

std::uint32_t DCIPIcon::Setup(const IconSetupRecord& setup) {
  // The old set goes before the record is checked, so a refused set-up still ends the previous
  // one.
  Clear();
  std::uint32_t code = 0;
  // The code is handed on instead of returned here, because SetupFrame must also empty and repaint
  // the window for a refused record.
  ValidCounts(setup, code);
  return SetupFrame(setup, code, false);
}

bool DCIPIcon::CreateUnit(CDspObjWindow& window, std::int32_t index, bool selection) {
  Unit& unit = units_[index];
  const std::uint32_t image = SetupImage(unit.record, selection);
  ImageDescriptor picture;
  // Returning false keeps the unit's slot in units_ but leaves it absent: it has no region and
  // RedrawUnit skips it.
  if (!FindBitmap(image, &picture)) return false;
  const PixelRect text = window.GetTextRect();
  const std::int32_t x = text.left + unit.record.x;
  const std::int32_t y = text.top + unit.record.y;
  PixelRect drawn;
  window.DrawBitmapInTextArea(&drawn, x, y, static_cast<std::int32_t>(image), kOpCopy, 0);
  // Remembered so that RedrawUnit can later erase exactly this picture, even if the record's
  // bitmaps have changed by then.
  unit.drawn = image;
  AttachRegion(window, unit, x, y, picture.width, picture.height);
  return true;
}

// The set-up steps shared by sets drawn in the text layer and sets made of sprites. A non-zero
// code means the record was refused: the window is emptied and repainted, and the code is
// returned. Without a window it returns 0 but builds nothing, and running_ stays 0.
std::uint32_t DCIPIcon::SetupFrame(const IconSetupRecord& setup, std::uint32_t code, bool sprites) {
  CDspObjWindow* window = Window();
  if (window != nullptr) PrepareIconWindow(*window, sprites ? 0 : 1);
  if (code != 0) {
    if (window != nullptr) InvalidateIconWindow(*window);
    return code;
  }
  if (window == nullptr) return 0;
  if (sprites) {
    std::uint32_t total = 0;
    // Absent units are counted too, so the number of sprites equals the final size of units_.
    for (std::uint32_t g = 0; g < setup.group_count; ++g) total += setup.groups[g].counts & 0xFFFF;
    window->SetInnerSpriteCount(total);
  }
  // The input targets below are registered under this key, and RemoveInputTargets removes them by
  // the same member.
  key_ = window->GetSortKey();
  keyboard_mode_ = setup.keyboard_mode;
  click_mode_ = setup.click_mode;
  disabled_input_ = setup.disabled_input;
  focus_mode_ = setup.focus_mode & 7;
  auto_select_ = setup.auto_select;
  for (std::uint32_t g = 0; g < setup.group_count; ++g) {
    Group group;
    group.record = setup.groups[g];
    group.units = static_cast<std::int32_t>(group.record.counts & 0xFFFF);
    const auto columns = static_cast<std::int32_t>(group.record.counts >> 16);
    // A column count of zero or above the unit count means one single row. Rows are rounded up: 7
    // units in 3 columns give (7 + 3 - 1) / 3 = 3 rows, the last with one unit.
    group.columns = columns != 0 && columns <= group.units ? columns : group.units;
    group.rows = (group.units + group.columns - 1) / group.columns;
    // A unit's place in units_ is the group's first plus its own number. With groups of 4 and 3
    // units, unit 2 of the second group is at 4 + 2 = 6.
    group.first = static_cast<std::int32_t>(units_.size());
    // Must run before the next line clears the unit pointer it reads. The pointer is cleared
    // because each unit is copied into units_ and the caller's array need not outlive the set-up.
    group.record.selected = InitialSelection(group.record);
    group.record.units = nullptr;
    for (std::int32_t u = 0; u < group.units; ++u) {
      Unit& unit = units_.emplace_back();
      unit.group = static_cast<std::int32_t>(g);
      unit.index = u;
      unit.record = setup.groups[g].units[u];
      // The entry was already added, so an absent unit keeps its slot and the numbering of later
      // units does not shift.
      if (unit.record.present == 0) continue;
      const auto index = static_cast<std::int32_t>(units_.size()) - 1;
      if (CreateUnit(*window, index, u == group.record.selected)) units_[index].present = true;
    }
    groups_.push_back(group);
  }
  UnitsCreated();
  // The new children follow the window from where it stands.
  const ScreenPoint at = window->GetPosition();
  window->MoveTo(at.x, at.y);
  if (keyboard_mode_ != 0) {
    AddClickTarget(key_);
    AddKeyTarget(key_);
    AddInputLevel(GetSerial() | kInputLevelFlag, key_);
    targets_registered_ = true;
    // Needs groups_ complete, since a focused group with a selection clears the other groups of
    // its exclusive set. If the group is invalid or not focusable, focused_group_ stays -1.
    FocusGroup(setup.initial_group);
  }
  if (click_mode_ != 0) {
    AddObjectClickTarget(ClickTargetHandle(window));
    object_target_registered_ = true;
  }
  PollInputBits();  // stale presses are dropped
  const std::int32_t under = UnitUnderPointer(true, &under_dx_, &under_dy_);
  const std::int32_t before = focused_;
  // Forced, so that the focus markers are hidden even when no unit is under the pointer and the
  // focus stays at -1.
  SetFocus(under, true);
  // The focus itself is compared because a forced SetFocus returns 1 even without a change; no
  // event is queued when the pointer is over no unit.
  if (focused_ != before) {
    const bool hover = under >= 0 && units_[under].record.hover != kNoIconBitmap;
    OnFocusChanged(Packed(under), hover ? 1 : 0);
  }
  under_hit_ = under;
  last_x_ = last_y_ = 0x7FFFFFFF;
  if (focused_group_ >= 0 && groups_[focused_group_].record.selected >= 0)
    Environment().PointerPosition(last_x_, last_y_);
  under_plain_ = UnitUnderPointer(false, nullptr, nullptr);
  // Set only after units, targets and focus are in place, so a set that reports itself running is
  // fully built.
  running_ = 1;
  InvalidateIconWindow(*window);
  MarkRedrawPending();
  return 0;
}

// Uses the same checks, initial selection and pictures as a set-up, but creates no regions or
// input targets, so the icons are only a picture. A refused record still leaves the window
// emptied.
std::uint32_t DrawIconGroups(CDspObjWindow& window, const IconSetupRecord& setup) {
  PrepareIconWindow(window, 1);
  std::uint32_t code = 0;
  if (ValidCounts(setup, code)) {
    const PixelRect text = window.GetTextRect();
    for (std::uint32_t g = 0; g < setup.group_count; ++g) {
      const IconGroupRecord& group = setup.groups[g];
      const std::int32_t selection = InitialSelection(group);
      for (std::int32_t u = 0; u < static_cast<std::int32_t>(group.counts & 0xFFFF); ++u) {
        const IconUnitRecord& unit = group.units[u];
        if (unit.present == 0) continue;
        PixelRect drawn;
        window.DrawBitmapInTextArea(&drawn, text.left + unit.x, text.top + unit.y,
                                    static_cast<std::int32_t>(SetupImage(unit, u == selection)),
                                    kOpCopy, 0);
      }
    }
  }
  InvalidateIconWindow(window);
  return code;
}

// The click target is removed while the region still exists, because its handle is made from the
// region's address; then the region is detached and freed. Units without a region are skipped, so
// a repeated call does nothing.
void DCIPIcon::RemoveRegions() {
  for (Unit& unit : units_) {
    if (!unit.region) continue;
    RemoveObjectClickTarget(ClickTargetHandle(unit.region.get()));
    if (CDspObj* owner = unit.region->GetOwner()) owner->DetachChild(unit.region.get());
    unit.region.reset();
  }
}

// The two flags record what was registered, so this can be called from Clear after Abandon, or for
// a set that never had a window, without removing anything twice.
void DCIPIcon::RemoveInputTargets() {
  if (targets_registered_) {
    RemoveClickTarget(key_);
    RemoveKeyTarget(key_);
    RemoveInputLevel(GetSerial() | kInputLevelFlag);
    targets_registered_ = false;
  }
  if (object_target_registered_) {
    // A deleted window's click target went with it (and its address may be another's now).
    if (CDspObjWindow* window = Window()) RemoveObjectClickTarget(ClickTargetHandle(window));
    object_target_registered_ = false;
  }
}

void DCIPIcon::Clear() {
  running_ = 0;
  PollInputBits();  // what is pending goes unread
  // Must come before units_ is cleared: destroying the units frees their regions, which would
  // otherwise still be registered as click targets and attached to the window.
  RemoveRegions();
  RemoveInputTargets();
  units_.clear();
  groups_.clear();
  focused_ = -1;
  focused_group_ = -1;
  under_plain_ = under_hit_ = -1;
  pending_unit_ = -1;
  request_group_ = request_unit_ = -1;
  request_flag_ = 0;
  events_.clear();
}

// Stops the set but, unlike Clear, keeps groups_, the last request and the queued events, so
// GetState, GetGroupSelections and PopEvent still give results. Marking units absent makes
// RedrawUnit ignore them.
void DCIPIcon::Abandon() {
  running_ = 0;
  RemoveRegions();
  RemoveInputTargets();
  for (Unit& unit : units_) unit.present = false;
  focused_ = -1;
  under_plain_ = under_hit_ = -1;
  pending_unit_ = -1;
}

bool DCIPIcon::PopEvent(IconEvent& out) {
  if (events_.empty()) {
    // An empty queue resets the caller's event, so no earlier contents are mistaken for a new one.
    out = {};
    return false;
  }
  out = events_.front();
  events_.pop_front();
  return true;
}

void DCIPIcon::GetGroupSelections(std::span<std::uint32_t> out) const {
  // Stops at the shorter of the two lists and leaves further entries of out untouched. A group
  // without a selection is written as 0xFFFFFFFF.
  for (std::size_t g = 0; g < groups_.size() && g < out.size(); ++g)
    out[g] = static_cast<std::uint32_t>(groups_[g].record.selected);
}

std::array<std::uint32_t, 6> DCIPIcon::GetState() const {
  std::array<std::uint32_t, 6> state = {running_,
                                        static_cast<std::uint32_t>(request_group_),
                                        static_cast<std::uint32_t>(request_unit_),
                                        request_flag_,
                                        0,
                                        0};
  std::int32_t x = 0;
  std::int32_t y = 0;
  // The last two words stay 0 unless there is a request with a non-zero flag and the click lies
  // inside the requested unit's region.
  if (request_flag_ != 0 && GetClickOffset(x, y, request_group_, request_unit_)) {
    state[4] = static_cast<std::uint32_t>(x);
    state[5] = static_cast<std::uint32_t>(y);
  }
  return state;
}

// Gives the click position relative to the unit's region: a click at x 130 on a region starting at
// 100 gives 30. The outputs are written only on success.
bool DCIPIcon::GetClickOffset(std::int32_t& x, std::int32_t& y, std::int32_t group,
                              std::int32_t unit) const {
  if (!ValidUnit(group, unit)) return false;
  const Unit& entry = units_[groups_[group].first + unit];
  if (!entry.region) return false;
  std::int32_t px = 0;
  std::int32_t py = 0;
  if (groups_[group].record.repeat != 0 &&
      (GetRepeatingMouseButtons(virtual_->GetSortKey()) & kActionMouseLeft) != 0) {
    // While the left button repeats on a repeating group, the pointer may have moved since the
    // press, so its present position is used instead of the stored click.
    Environment().PointerPosition(px, py);
  } else {
    GetClickPosition(px, py, 0);
  }
  const PixelRect rect = entry.region->GetScreenRect(nullptr);
  if (px < rect.left || px > rect.right || py < rect.top || py > rect.bottom) return false;
  x = px - rect.left;
  y = py - rect.top;
  return true;
}

void DCIPIcon::ShowMarker(CDspObjWindow& window, std::uint32_t part, const IconMarker& marker) {
  // Hiding first invalidates the area the part covered before its image and place change. It also
  // means that a marker without a usable bitmap simply stays hidden.
  HideMarker(window, part);
  ImageDescriptor image;
  if (!FindBitmap(marker.bitmap, &image) || window.SetPartImage(part, image) != kWindowDone) return;
  const PixelRect text = window.GetTextRect();
  window.SetPartPlacement(part, text.left + marker.x, text.top + marker.y, 0);
  window.SetPartVisible(part, 1);
  if (PixelRect rect; window.GetPartScreenRect(&rect, part) != 0 && manager_ != nullptr)
    manager_->InvalidateRect(window.GetSortKey(), rect);
}

void DCIPIcon::HideMarker(CDspObjWindow& window, std::uint32_t part) {
  if (PixelRect rect; window.GetPartScreenRect(&rect, part) != 0 && manager_ != nullptr)
    manager_->InvalidateRect(window.GetSortKey(), rect);
  window.SetPartVisible(part, 0);
  MarkRedrawPending();
}

// Returns 0 and leaves focus and markers alone for an invalid or unfocusable group. If the window
// is gone, the group still takes the focus, only without markers.
std::uint32_t DCIPIcon::FocusGroup(std::int32_t group) {
  if (!ValidGroup(group) || groups_[group].record.focusable == 0) return 0;
  if (CDspObjWindow* window = Window()) {
    for (std::uint32_t m = 0; m < 2; ++m)
      ShowMarker(*window, kGroupMarkerPart + m, groups_[group].record.markers[m]);
  }
  focused_group_ = group;
  // A group that takes the focus with a selection clears the other groups of its exclusive set.
  if (groups_[group].record.selected >= 0) ApplyExclusiveSet(group);
  return 1;
}

void DCIPIcon::ApplyExclusiveSet(std::int32_t group) {
  const std::int32_t set = groups_[group].record.exclusive_set;
  if (set == -1) return;
  for (std::int32_t g = 0; g < static_cast<std::int32_t>(groups_.size()); ++g)
    if (g != group && groups_[g].record.exclusive_set == set) SelectUnit(g, -1);
}

void DCIPIcon::RedrawUnit(std::int32_t index, bool hover) {
  Unit& unit = units_[index];
  CDspObjWindow* window = Window();
  if (!unit.present || window == nullptr) return;
  std::uint32_t image = kNoIconBitmap;
  // Passing true only permits the selected image; GetUnitImage itself checks whether this unit is
  // its group's selection.
  if (!GetUnitImage(image, unit.group, unit.index, hover, true)) return;
  const PixelRect text = window->GetTextRect();
  const std::int32_t x = text.left + unit.record.x;
  const std::int32_t y = text.top + unit.record.y;
  PixelRect drawn;
  if (unit.drawn != kNoIconBitmap &&
      window->DrawBitmapInTextArea(&drawn, x, y, static_cast<std::int32_t>(unit.drawn), kOpErase,
                                   1) == kWindowDone)
    manager_->InvalidateRect(window->GetSortKey(), drawn);
  // Cleared before the new picture is drawn, so that if drawing fails the next redraw does not
  // erase something that is not there.
  unit.drawn = kNoIconBitmap;
  if (window->DrawBitmapInTextArea(&drawn, x, y, static_cast<std::int32_t>(image), kOpCopy, 0) ==
      kWindowDone) {
    manager_->InvalidateRect(window->GetSortKey(), drawn);
    unit.drawn = image;
  }
  MarkRedrawPending();
}

void DCIPIcon::Animate(std::uint64_t) {}

void DCIPIcon::OnFocusChanged(std::uint32_t unit, std::uint32_t has_hover) {
  QueueEvent(kIconFocusEvent, unit, has_hover);
}

std::uint32_t DCIPIcon::EndsOnDecision() { return 1; }

void DCIPIcon::OnClickOutside() {}

// Moving from unit 2 to unit 5 hides both focus markers, redraws unit 2 without hover, redraws
// unit 5 with it and then shows the markers of unit 5. With force, the same unit is redrawn and
// its markers are placed again. Index -1 only removes the focus.
std::uint32_t DCIPIcon::SetFocus(std::int32_t index, bool force) {
  if (index == focused_ && !force) return 0;
  CDspObjWindow* window = Window();
  if (window != nullptr) {
    for (std::uint32_t m = 0; m < 2; ++m) HideMarker(*window, kFocusMarkerPart + m);
  }
  const std::int32_t previous = focused_;
  focused_ = index;
  if (previous >= 0 && previous != index) RedrawUnit(previous, false);
  if (index >= 0) {
    RedrawUnit(index, true);
    if (window != nullptr) {
      for (std::uint32_t m = 0; m < 2; ++m)
        ShowMarker(*window, kFocusMarkerPart + m, units_[index].record.markers[m]);
    }
  }
  return 1;
}

bool DCIPIcon::GetUnitImage(std::uint32_t& out, std::int32_t group, std::int32_t unit, bool hover,
                            bool selected) {
  if (!ValidUnit(group, unit)) return false;
  const IconUnitRecord& record = units_[groups_[group].first + unit].record;
  // Later choices win: with normal 10, hover 11 and selected 12, a focused unit shows 11, and 12
  // once it is the selection. If it has no selected image, it keeps 11 while focused.
  out = record.normal;
  if (hover && record.hover != kNoIconBitmap) out = record.hover;
  if (selected && record.selected != kNoIconBitmap && groups_[group].record.selected == unit)
    out = record.selected;
  return true;
}

std::uint32_t DCIPIcon::SelectUnit(std::int32_t group, std::int32_t unit) {
  if (!ValidGroup(group)) return 0;
  Group& entry = groups_[group];
  if (unit < -1 || unit >= entry.units || unit == entry.record.selected) return 0;
  const std::int32_t old = entry.record.selected;
  // Stored before the redraw, so that GetUnitImage no longer gives the old unit its selected
  // image.
  entry.record.selected = unit;
  if (old >= 0) RedrawUnit(entry.first + old, entry.first + old == focused_);
  if (unit == -1) return 1;
  const std::int32_t index = entry.first + unit;
  ImageDescriptor image;
  if (!units_[index].present || !FindBitmap(units_[index].record.normal, &image)) return 0;
  RedrawUnit(index, index == focused_);
  ApplyExclusiveSet(group);
  return 1;
}

std::uint32_t DCIPIcon::IsUnitSelectable(std::int32_t, std::int32_t) { return 1; }

std::uint32_t DCIPIcon::RequestByUnit(std::int32_t group, std::int32_t unit, std::uint32_t flag) {
  const bool group_ok = group == -1 || ValidGroup(group);
  // Group -1 means no group and allows only unit -1, so (-1, -1) and (2, -1) are accepted while
  // (-1, 3) is refused. A refused call keeps the earlier request.
  const bool unit_ok = unit == -1 || (group != -1 && ValidUnit(group, unit));
  if (!group_ok || !unit_ok) return 0;
  request_group_ = group;
  request_unit_ = unit;
  request_flag_ = flag;
  return 1;
}

std::uint32_t DCIPIcon::RequestByIndex(std::int32_t index, std::uint32_t flag) {
  if (index < -1 || index >= static_cast<std::int32_t>(units_.size())) return 0;
  // The index counts through all groups, so it is turned back into a group and a unit number here;
  // -1 stores a request for neither.
  request_group_ = index < 0 ? -1 : units_[index].group;
  request_unit_ = index < 0 ? -1 : units_[index].index;
  request_flag_ = flag;
  return 1;
}

std::uint32_t DCIPIcon::SetUnitImage(std::int32_t group, std::int32_t unit, std::uint32_t which,
                                     std::uint32_t bitmap) {
  if (!ValidGroup(group)) return kIconBadGroup;
  if (!ValidUnit(group, unit)) return kIconBadUnit;
  const std::int32_t index = groups_[group].first + unit;
  Unit& entry = units_[index];
  switch (which) {
    case 0:
      entry.record.normal = bitmap;
      break;
    case 1:
      entry.record.hover = bitmap;
      break;
    case 2:
      entry.record.selected = bitmap;
      break;
    case 4:
      entry.record.hit_mask = bitmap;
      if (entry.region) {
        ImageDescriptor mask;
        if (bitmap == kIconNeverHit) {
          entry.region->DisableHitTest();
        } else {
          // Unlike the new region in AttachRegion, this one may already carry a mask, so the call
          // is made even when there is no usable bitmap.
          entry.region->SetHitMask(bitmap != kNoIconBitmap && FindBitmap(bitmap, &mask) ? &mask
                                                                                        : nullptr);
        }
      }
      break;
    default:
      return kIconBadArgument;
  }
  RedrawUnit(index, index == focused_);
  return 0;
}

// Text-layer icons stay where the set-up drew them: this and the next two operations only check
// the group and unit, then report success without changing anything.
std::uint32_t DCIPIcon::MoveUnit(std::int32_t group, std::int32_t unit, std::int32_t, std::int32_t,
                                 std::int32_t, std::uint32_t) {
  return SetUnitVisible(group, unit, 1);
}

std::uint32_t DCIPIcon::SetUnitVisible(std::int32_t group, std::int32_t unit, std::uint32_t) {
  if (!ValidGroup(group)) return kIconBadGroup;
  return ValidUnit(group, unit) ? 0 : kIconBadUnit;
}

std::uint32_t DCIPIcon::SetUnitAnimation(std::int32_t group, std::int32_t unit, std::uint32_t,
                                         std::uint32_t) {
  return SetUnitVisible(group, unit, 1);
}

// Here the order is simply the order of creation, so a valid position is its own unit index.
std::int32_t DCIPIcon::GetUnitInOrder(std::int32_t n) {
  return n >= 0 && n < static_cast<std::int32_t>(units_.size()) ? n : -1;
}

std::uint32_t DCIPIcon::CanDecideAtOnce(std::int32_t) { return 1; }

// The first word is the message number and is counted in n, so w must not be empty. A wrong word
// count returns 0. Replies are 1 for success, so operations that return 0 on success are inverted
// here.
std::uint32_t DCIPIcon::HandleMessage(std::span<const std::uint32_t> w) {
  const auto n = w.size();
  const auto i = [&](std::size_t k) { return static_cast<std::int32_t>(w[k]); };
  switch (w[0]) {
    case kIconRequestMessage: {
      if (n != 3) return 0;
      // Signed 16-bit halves let 0xFFFF arrive as -1: 0xFFFFFFFF requests no group and no unit,
      // while 0x00020005 requests unit 5 of group 2.
      const auto group = static_cast<std::int16_t>(w[1] >> 16);
      const auto unit = static_cast<std::int16_t>(w[1] & 0xFFFF);
      if (RequestByUnit(group, unit, w[2]) == 0) return 0;
      // The set stops by itself only in kinds that end on a decision; others record the request
      // and keep running.
      if (EndsOnDecision() != 0) running_ = 0;
      return 1;
    }
    case kIconFocusGroupMessage:
      return n == 2 ? FocusGroup(i(1)) : 0;
    case kIconSelectMessage:
      return n == 3 ? SelectUnit(i(1), i(2)) : 0;
    case kIconInputMessage:
      if (n != 2) return 0;
      input_enabled_ = w[1];
      return 1;
    case kIconImageMessage:
      return n == 5 && SetUnitImage(i(1), i(2), w[3], w[4]) == 0 ? 1 : 0;
    case kIconDepthMessage: {
      if (n != 4 || !ValidUnit(i(1), i(2))) return 0;
      const IconUnitRecord& unit = units_[groups_[i(1)].first + i(2)].record;
      // Passes the recorded x and y back in, so that only the depth is new. The unit was validated
      // above because its record is read first.
      return MoveUnit(i(1), i(2), unit.x, unit.y, i(3), 0) == 0 ? 1 : 0;
    }
    case kIconAnimationMessage:
      return n == 5 && SetUnitAnimation(i(1), i(2), w[3], w[4]) == 0 ? 1 : 0;
    case kIconMoveMessage:
      return n == 6 && MoveUnit(i(1), i(2), i(3), i(4), i(5), 0) == 0 ? 1 : 0;
    case kIconVisibleMessage:
      return n == 4 && SetUnitVisible(i(1), i(2), w[3]) == 0 ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace kve
