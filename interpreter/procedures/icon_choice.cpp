/*
 * Lets the player choose among icons drawn in a window's text layer. Setting the icons stores
 * their records, draws them and attaches hit areas; after that Step polls the input, tests
 * shortcut keys before the pointer, and ends by pushing the offset and the icon. The tests share
 * the input bits, the focused icon and the offset, which End reads last. The Ex class changes how
 * records are stored and focus is shown, but runs through the same Step.
 */
#include "interpreter/procedures/icon_choice.h"

#include <cstring>

#include "interpreter/procedures/choice_input.h"
#include "interpreter/procedures/selection_settings.h"
#include "interpreter/services/script_events.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

constexpr std::uint32_t kLeftButton = 0x1;
constexpr std::uint32_t kCancelBits = 0x202;
// Masked out of both polls in Step, so this bit alone does not count as input there.
constexpr std::uint32_t kSkipBit = 0x80000000;
constexpr std::uint32_t kOpCopy = 0;
constexpr std::uint32_t kOpPunch = 64;

// Copied bytewise because a record pointer need not be aligned. The index counts 32-bit words:
// index 2 reads bytes 8 to 11.
std::uint32_t Word(const std::uint8_t* record, std::size_t index) {
  std::uint32_t value = 0;
  std::memcpy(&value, record + 4 * index, 4);
  return value;
}

std::int32_t SignedWord(const std::uint8_t* record, std::size_t index) {
  return static_cast<std::int32_t>(Word(record, index));
}

bool BitmapExists(std::uint32_t bitmap) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ChoiceWindowServices* services = GetChoiceWindowServices();
  return services != nullptr && services->GetBitmapSize(bitmap, width, height);
}

// Draws the bitmap into the text area and has the drawn area drawn again.
void DrawAndInvalidate(ChoiceWindow& window, std::int32_t x, std::int32_t y, std::uint32_t bitmap,
                       std::uint32_t op, std::uint32_t level) {
  ChoiceRect drawn;
  if (window.DrawBitmapInTextArea(&drawn, x, y, bitmap, op, level) != 0) return;
  if (ChoiceWindowServices* services = GetChoiceWindowServices())
    services->InvalidateRect(window.GetSortKey(), drawn);
}

}  // namespace

CProcSelectIcon::CProcSelectIcon(CThread* owner, std::uint32_t window, std::uint32_t focus_mode)
    : CProcedure(owner), window_(window), focus_mode_(focus_mode) {
  ChoiceWindowServices* services = GetChoiceWindowServices();
  if (ChoiceWindow* w = services != nullptr ? services->FindWindow(window_) : nullptr) {
    // Stays empty when no window is found. An empty optional equals no serial, so Window() then
    // returns null and the first Step cancels the choice.
    window_serial_ = w->GetSerial();
    key_ = w->GetSortKey();
    window_target_ = w->GetClickTarget();
    w->SetTextLayerLevel(0);
    w->SetTextLayerVisible(1);
    w->Recompose();
    w->HideAllParts();
  }
  choice_input::WatchPointerMoves(owner);
  if (focus_mode_ == 1 || focus_mode_ == 2) {
    choice_input::AddObjectClickTarget(window_target_);
  } else if (focus_mode_ == 3) {
    choice_input::AddClickTarget(key_);
    choice_input::AddKeyTarget(key_);
    key_target_added_ = 1;
    choice_input::AddInputLevel(GetSerialId(), key_);
  }
}

CProcSelectIcon::~CProcSelectIcon() {
  if (focus_mode_ == 3) {
    choice_input::RemoveClickTarget(key_);
  } else if ((focus_mode_ == 1 || focus_mode_ == 2) && Window() != nullptr) {
    // A deleted window's click target went with it.
    choice_input::RemoveObjectClickTarget(window_target_);
  }
  // Tested by flag, not by focus mode, because SetShortcutKeys can add the key target in the other
  // modes too.
  if (key_target_added_ != 0) choice_input::RemoveKeyTarget(key_);
  choice_input::UnwatchPointerMoves(GetOwner());
  FreeHitAreas();
}

ChoiceWindow* CProcSelectIcon::Window() const {
  ChoiceWindowServices* services = GetChoiceWindowServices();
  ChoiceWindow* window = services != nullptr ? services->FindWindow(window_) : nullptr;
  // A freed slot is taken again by the next window: the serial tells it apart.
  return window != nullptr && window_serial_ == window->GetSerial() ? window : nullptr;
}

void CProcSelectIcon::Invalidate(ChoiceWindow& window, const ChoiceRect& rect) const {
  if (ChoiceWindowServices* services = GetChoiceWindowServices())
    services->InvalidateRect(window.GetSortKey(), rect);
}

void CProcSelectIcon::FreeHitAreas() {
  for (std::unique_ptr<ChoiceHitArea>& area : hit_areas_) {
    // The target is asked from the area itself, so it must be removed before the area is
    // destroyed.
    choice_input::RemoveObjectClickTarget(area->GetClickTarget());
    area.reset();
  }
  hit_areas_.clear();
}

CProcSelectIcon::IconRecord CProcSelectIcon::StoreRecord(std::uint32_t,
                                                         const std::uint8_t* record) {
  return {SignedWord(record, 0), SignedWord(record, 1), Word(record, 2), Word(record, 3)};
}

std::uint32_t CProcSelectIcon::HitMaskBitmap(std::uint32_t index, const std::uint8_t*) {
  return icons_[index].bitmap;
}

std::uint32_t CProcSelectIcon::SetIcons(std::int32_t count, const std::uint8_t* records,
                                        bool hit_mask) {
  return SetIconRecords(count, records, kIconRecordSize, hit_mask);
}

std::uint32_t CProcSelectIcon::SetIconRecords(std::int32_t count, const std::uint8_t* records,
                                              std::uint32_t record_size, bool hit_mask) {
  // The earlier hit areas and count go before the new count is checked, so an invalid count leaves
  // no icon to choose.
  FreeHitAreas();
  count_ = 0;
  if (count < 1 || count > static_cast<std::int32_t>(kMaxIcons)) return kIconCountInvalid;
  count_ = count;
  ChoiceWindow* window = Window();
  ChoiceWindowServices* services = GetChoiceWindowServices();
  if (window == nullptr) return 0;  // the next step ends the choice
  window->ClearTextLayer();
  const ChoiceRect text = window->GetTextRect();
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
    const std::uint8_t* record = records + std::size_t{i} * record_size;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!services->GetBitmapSize(Word(record, 2), width, height)) return kIconBitmapMissing;
    // Stored before HitMaskBitmap is called below, which reads the icon's bitmap back from icons_.
    icons_[i] = StoreRecord(i, record);
    const IconRecord& icon = icons_[i];
    ChoiceRect drawn;
    // Record positions are relative to the text rectangle: with its left edge at 20, an icon at x
    // 30 is drawn at 50.
    window->DrawBitmapInTextArea(&drawn, text.left + icon.x, text.top + icon.y, icon.bitmap,
                                 kOpCopy, 0);
    const std::uint32_t mask = hit_mask ? HitMaskBitmap(i, record) : kNoChoiceBitmap;
    std::unique_ptr<ChoiceHitArea> area =
        window->AttachHitArea(text.left + icon.x, text.top + icon.y, width, height, mask);
    choice_input::AddObjectClickTarget(area->GetClickTarget());
    hit_areas_.push_back(std::move(area));
  }
  // The hit areas follow the window from where it stands.
  std::int32_t x = 0;
  std::int32_t y = 0;
  window->GetPosition(x, y);
  window->MoveTo(x, y);
  // Input made before the icons were there is dropped.
  choice_input::Poll(key_, key_);
  // front() is valid here: the count is at least 1, and a missing bitmap has already returned.
  choice_input::Poll(0, hit_areas_.front()->GetSortKey());
  Invalidate(*window, window->GetTextLayerScreenRect());
  // Before the first Step hover_active_ is still 0, so this finds no icon and the choice starts
  // without a focus.
  FocusIcon(IconUnderPointer());
  MarkChanged();
  return 0;
}

void CProcSelectIcon::SetShortcutKeys(const std::uint8_t* keys) {
  for (std::int32_t i = 0; i < count_; ++i) {
    shortcut_keys_[i] = Word(keys, i);
    // Presses made before the choice do not count.
    choice_input::ReadVirtualButton(shortcut_keys_[i]);
  }
  // RunShortcutTest needs the key focus, which focus mode 3 alone has asked for so far. The flag
  // prevents a second target and tells the destructor to remove this one.
  if (key_target_added_ == 0) {
    choice_input::AddKeyTarget(key_);
    key_target_added_ = 1;
  }
  shortcut_keys_set_ = 1;
}

std::int32_t CProcSelectIcon::IconUnderPointer() {
  if (hover_active_ == 0 || hit_areas_.empty()) return -1;
  std::int32_t x = 0;
  std::int32_t y = 0;
  choice_input::GetPointerPosition(x, y);
  // The first hit wins, so where icons overlap the one earlier in the records is taken.
  for (std::size_t i = 0; i < hit_areas_.size(); ++i) {
    const ChoiceRect rect = hit_areas_[i]->GetScreenRect();
    // Both edges belong to the area: left 100 and right 131 accept x from 100 to 131, giving
    // offsets 0 to 31.
    if (x < rect.left || x > rect.right || y < rect.top || y > rect.bottom) continue;
    if (!hit_areas_[i]->HitTest(x - rect.left, y - rect.top)) continue;
    // Stored only on a hit. A miss keeps the previous offset, which End pushes even for a
    // cancelled choice.
    offset_x_ = x - rect.left;
    offset_y_ = y - rect.top;
    return static_cast<std::int32_t>(i);
  }
  return -1;
}

void CProcSelectIcon::FocusIcon(std::int32_t index) {
  ChoiceWindow* window = Window();
  if (window == nullptr) return;
  const ChoiceRect text = window->GetTextRect();
  // The old focus is undone first: its focused image is punched out, then the plain image is drawn
  // again. Drawing the new icon afterwards keeps it on top where the two overlap.
  if (focused_ != -1) {
    const IconRecord& old = icons_[focused_];
    const std::int32_t x = text.left + old.x;
    const std::int32_t y = text.top + old.y;
    if (BitmapExists(old.focused_bitmap))
      DrawAndInvalidate(*window, x, y, old.focused_bitmap, kOpPunch, 1);
    if (BitmapExists(old.bitmap)) DrawAndInvalidate(*window, x, y, old.bitmap, kOpCopy, 0);
  }
  if (index != -1) {
    const IconRecord& icon = icons_[index];
    // An icon lacking either image is not redrawn, but it still becomes the focused one and can be
    // chosen.
    if (BitmapExists(icon.bitmap) && BitmapExists(icon.focused_bitmap)) {
      const std::int32_t x = text.left + icon.x;
      const std::int32_t y = text.top + icon.y;
      DrawAndInvalidate(*window, x, y, icon.bitmap, kOpPunch, 1);
      DrawAndInvalidate(*window, x, y, icon.focused_bitmap, kOpCopy, 0);
    }
  }
  focused_ = index;
}

bool CProcSelectIcon::RunShortcutTest() {
  if (!choice_input::HasKeyFocus(key_) || count_ < 1) return false;
  for (std::int32_t i = 0; i < count_; ++i) {
    // A key counts when it reads as pressed now or is in this step's input bits. The lowest
    // matching index is chosen.
    if (choice_input::ReadVirtualButton(shortcut_keys_[i]) == 0 &&
        !choice_input::TestInputBit(input_bits_, shortcut_keys_[i]))
      continue;
    FocusIcon(i);
    // A choice by key has no pointer position, so the script gets offset 0, 0.
    offset_x_ = offset_y_ = 0;
    MarkChanged();
    return true;
  }
  return false;
}

bool CProcSelectIcon::UpdateFocus() {
  // Cancel is tested before the click and wins when both arrive in one step. Clearing the focus
  // makes Step end with -1.
  if ((input_bits_ & kCancelBits) != 0) {
    FocusIcon(-1);
    MarkChanged();
    return true;
  }
  const std::int32_t under = IconUnderPointer();
  if (under != focused_) {
    // The low 16 bits hold the icon, 0xFFFF for none, and 0x10000 marks an existing focused image.
    // Icon 5 gives 0x10005 with one and 5 without; leaving the icons gives 0xFFFF.
    std::uint32_t b = 0xFFFF;
    if (under != -1) {
      b = static_cast<std::uint32_t>(under) & 0xFFFF;
      if (BitmapExists(icons_[under].focused_bitmap)) b |= 0x10000;
    }
    PostScriptEvent(kScriptEventIconFocused, GetOwner()->GetId(), b);
    FocusIcon(under);
    MarkChanged();
  }
  // The focus was brought up to date above, so a click chooses the icon now under the pointer, and
  // a click beside the icons does nothing.
  return (input_bits_ & kLeftButton) != 0 && focused_ != -1;
}

std::int32_t CProcSelectIcon::End(std::int32_t icon) {
  CThread* owner = GetOwner();
  owner->Push(static_cast<std::uint32_t>(offset_x_));
  owner->Push(static_cast<std::uint32_t>(offset_y_));
  owner->Push(static_cast<std::uint32_t>(icon));
  return 1;
}

std::int32_t CProcSelectIcon::Step() {
  ProcessMessages();
  // Checked after the messages are processed, since handling them may delete the window.
  if (Window() == nullptr) {
    // The window was deleted: the choice is cancelled.
    FreeHitAreas();
    return End(-1);
  }
  const std::uint32_t window_input =
      focus_mode_ != 0 ? choice_input::Poll(key_, key_) & ~kSkipBit : 0;
  // One poll at the first area's sort key serves all the icons.
  const std::uint32_t icon_input =
      hit_areas_.empty() ? 0 : choice_input::Poll(0, hit_areas_.front()->GetSortKey()) & ~kSkipBit;
  input_bits_ = icon_input | window_input;
  if (cancel_enabled_ == 0) input_bits_ &= ~kCancelBits;
  const bool pointer_moved = choice_input::TakePointerMoved(GetOwner());

  // A choice by message skips the key and pointer tests, which could otherwise replace the icon
  // set in OnMessage.
  bool chosen = chosen_by_message_ != 0;
  if (!chosen) {
    if (shortcut_keys_set_ != 0) chosen = RunShortcutTest();
    const std::uint32_t hover = choice_input::IsTopInputLevel(key_) &&
                                (!IconsRequireActiveWindow() || choice_input::IsMainWindowActive());
    // A change of hover runs UpdateFocus even without input. When hovering stops, IconUnderPointer
    // returns -1 and the focus is cleared.
    const bool hover_changed = hover != hover_active_;
    hover_active_ = hover;
    if (!chosen && (input_bits_ != 0 || pointer_moved || hover_changed)) chosen = UpdateFocus();
  }
  RequestRedrawIfChanged();
  if (!chosen && IsWaitPermitted()) return 0;
  // When waiting is no longer permitted the choice ends as cancelled, even if an icon was chosen
  // in this step.
  return End(IsWaitPermitted() ? focused_ : -1);
}

void CProcSelectIcon::OnMessage(const ProcedureMessage& message) {
  if (message.code != kChooseIconMessage) return;
  chosen_by_message_ = 1;
  // Compared unsigned, so with 3 icons 0 to 2 choose, while 3 or 0xFFFFFFFF cancels. The next Step
  // ends the choice.
  if (message.a < static_cast<std::uint32_t>(count_)) {
    focused_ = static_cast<std::int32_t>(message.a);
    offset_x_ = offset_y_ = 0;
  } else {
    focused_ = -1;
  }
}

// Not virtual: called through a CProcSelectIcon pointer, the base version would run and step
// through the records 16 bytes at a time.
std::uint32_t CProcSelectIconEx::SetIcons(std::int32_t count, const std::uint8_t* records,
                                          bool hit_mask) {
  return SetIconRecords(count, records, kIconRecordExSize, hit_mask);
}

CProcSelectIcon::IconRecord CProcSelectIconEx::StoreRecord(std::uint32_t index,
                                                           const std::uint8_t* record) {
  for (std::uint32_t p = 0; p < kFocusParts; ++p) {
    // Part p starts at word 3 + 3p: part 0 takes words 3 to 5 and part 3 words 12 to 14, leaving
    // word 15 for the hit mask.
    parts_[index][p] = {SignedWord(record, 3 + 3 * p), SignedWord(record, 4 + 3 * p),
                        Word(record, 5 + 3 * p)};
  }
  // The icon's own bitmap doubles as the focused one, so UpdateFocus finds it and sets 0x10000 in
  // the focus event.
  return {SignedWord(record, 0), SignedWord(record, 1), Word(record, 2), Word(record, 2)};
}

// The icon's own image, another bitmap's, or none when that bitmap is missing.
std::uint32_t CProcSelectIconEx::HitMaskBitmap(std::uint32_t index, const std::uint8_t* record) {
  const std::uint32_t mask = Word(record, 15);
  if (mask == kNoChoiceBitmap) return icons_[index].bitmap;
  return BitmapExists(mask) ? mask : kNoChoiceBitmap;
}

void CProcSelectIconEx::FocusIcon(std::int32_t index) {
  ChoiceWindow* window = Window();
  if (window == nullptr) return;
  // The parts' present places are invalidated before anything moves or hides, while their
  // rectangles can still be read.
  for (std::uint32_t part = 0; part < ChoiceWindow::kPartCount; ++part) {
    ChoiceRect rect;
    if (window->GetPartScreenRect(part, rect)) Invalidate(*window, rect);
  }
  if (index == -1) {
    window->HideAllParts();
  } else {
    const ChoiceRect text = window->GetTextRect();
    for (std::uint32_t part = 0; part < kFocusParts; ++part) {
      const PartEntry& entry = parts_[index][part];
      // A part whose bitmap is missing or refused is hidden, so it does not keep showing the
      // previous icon's image; the other parts go on.
      if (!BitmapExists(entry.bitmap) || window->SetPartBitmap(part, entry.bitmap) != 0) {
        window->SetPartVisible(part, 0);
        continue;
      }
      window->SetPartPlacement(part, text.left + entry.x, text.top + entry.y, 0);
      window->SetPartVisible(part, 1);
      ChoiceRect rect;
      if (window->GetPartScreenRect(part, rect)) Invalidate(*window, rect);
    }
  }
  focused_ = index;
}

void DrawWindowIcons(std::uint32_t window_handle, std::int32_t count, const std::uint8_t* records) {
  ChoiceWindowServices* services = GetChoiceWindowServices();
  ChoiceWindow* window = services != nullptr ? services->FindWindow(window_handle) : nullptr;
  if (window == nullptr) return;
  window->ClearTextLayer();
  const ChoiceRect text = window->GetTextRect();
  // A count of 0 or less draws nothing, but the layer is still cleared and invalidated.
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = records + std::size_t{kIconRecordSize} * i;
    if (!BitmapExists(Word(record, 2))) continue;
    ChoiceRect drawn;
    window->DrawBitmapInTextArea(&drawn, text.left + SignedWord(record, 0),
                                 text.top + SignedWord(record, 1), Word(record, 2), kOpCopy, 0);
  }
  services->InvalidateRect(window->GetSortKey(), window->GetTextLayerScreenRect());
}

}  // namespace kve
