/*
 * Lets the player pick a text item in a window, one Step at a time. DrawSelectItems lays the texts
 * out and fills the rectangles that hit testing, highlighting and pointer moves later read, so
 * SetItems has to run before the first Step. Step finds the window again, gathers input and hover
 * state into members, and hands them to the virtual StepReaction. That turns them into a new
 * selection, a redraw through ShowSelection or the end of the choice. The derived classes reuse
 * this path and replace its input mask, hover rule, blink interval and reaction.
 */
#include "interpreter/procedures/item_choice.h"

#include <cstring>
#include <memory>

#include "interpreter/procedures/choice_input.h"
#include "interpreter/procedures/selection_settings.h"
#include "interpreter/services/script_events.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

constexpr std::uint32_t kLeftButton = 0x1;
constexpr std::uint32_t kCancelBits = 0x202;
// Holds the cancel bits 0x202, the left button 0x1 and 0x100, which HandleInput takes as accepting
// the current selection.
constexpr std::uint32_t kDecideBits = 0x303;
constexpr std::uint32_t kDigitBits = 0x3FF0000;
// Digit k is this bit shifted left by k, so 0x40000 is digit 2 and picks the third item.
constexpr std::uint32_t kFirstDigit = 0x10000;
constexpr std::uint32_t kDirectionBits = 0xF0C0;
constexpr std::uint32_t kWheelUp = 0x40;
constexpr std::uint32_t kWheelDown = 0x80;
constexpr std::uint32_t kUp = 0x1000;
constexpr std::uint32_t kDown = 0x2000;
constexpr std::uint32_t kLeft = 0x4000;
constexpr std::uint32_t kRight = 0x8000;
constexpr std::uint32_t kOpAlpha = 128;
constexpr std::uint32_t kHighlightPart = 0;
constexpr std::uint32_t kMarker1Part = 1;
constexpr std::uint32_t kMarker2Part = 2;

ChoiceWindow* FindChoiceWindow(std::uint32_t handle) {
  ChoiceWindowServices* services = GetChoiceWindowServices();
  return services != nullptr ? services->FindWindow(handle) : nullptr;
}

// Both edges count as inside, so a rectangle whose right is left - 1 contains no point.
bool Contains(const ChoiceRect& rect, std::int32_t x, std::int32_t y) {
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

}  // namespace

void DrawSelectItems(std::uint32_t window_handle, ChoiceRect* rects, std::int32_t count,
                     const char* const* texts, std::int32_t columns, std::uint32_t centred,
                     std::uint32_t colour) {
  ChoiceWindowServices* services = GetChoiceWindowServices();
  ChoiceWindow* window = FindChoiceWindow(window_handle);
  // A null window also covers missing services, because the lookup returns null without them.
  if (window == nullptr || columns < 1) return;
  const ChoiceRect text = window->GetTextRect();
  const std::int64_t width = std::int64_t{text.right} - text.left + 1;
  const std::int64_t column_width = width / columns;
  const std::uint32_t font = window->GetFontId();
  const std::uint32_t size = window->GetFontSize();
  const std::int32_t pitch = window->GetLinePitch();
  const bool proportional = window->GetGlyphFit() != 0;
  std::array<std::uint32_t, ChoiceWindow::kItemColourCount> item_colours{};
  // When the window has no colours of its own, the array is ignored and each item takes the colour
  // passed in.
  const bool per_item = window->GetItemColors(item_colours.data());
  window->ClearTextLayer();
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t column = i % columns;
    const std::int32_t row = i / columns;
    // Multiplying before dividing spreads the remainder over the columns: with a width of 200 and
    // 3 columns the offsets are 0, 66 and 133, where a fixed step of 66 would put the last at 132.
    const auto left = static_cast<std::int32_t>(text.left + column * width / columns);
    const auto centre = static_cast<std::int32_t>(left + column_width / 2);
    const std::int32_t y = text.top + row * pitch;
    // An empty rectangle is stored first, so an item whose image cannot be made is never hit by
    // the pointer and gets no highlight.
    rects[i] = {left, y, left - 1, y + static_cast<std::int32_t>(size) - 1};
    // Room for two cells per byte of the text.
    std::unique_ptr<ChoiceTextImage> image =
        services->MakeTextImage(std::uint64_t{std::strlen(texts[i])} * size * 2, size);
    if (image == nullptr) continue;
    // Items past the end of the window's colour table fall back to the common colour.
    const std::uint32_t item_colour =
        per_item && i < static_cast<std::int32_t>(item_colours.size()) ? item_colours[i] : colour;
    const std::int32_t w = image->DrawTextLine(texts[i], font, item_colour, proportional);
    // Centring uses the width really drawn: with the centre at 50 and w at 40, x is 30 and the
    // rectangle runs from 30 to 69.
    const std::int32_t x = centred != 0 ? centre - (w >> 1) : left;
    rects[i] = {x, y, x + w - 1, y + static_cast<std::int32_t>(size) - 1};
    ChoiceRect drawn;
    window->DrawImageInTextArea(&drawn, x, y, *image, kOpAlpha, 0);
  }
  services->InvalidateRect(window->GetSortKey(), window->GetTextLayerScreenRect());
}

// If the handle names no window, window_serial_ stays empty and equals no serial. Window() then
// returns null and the first Step ends the choice as cancelled.
CProcSelectItem::CProcSelectItem(CThread* owner, std::uint32_t window)
    : CProcedure(owner), window_(window) {
  if (ChoiceWindow* w = FindChoiceWindow(window_)) {
    // The serial and sort key are saved now, because later steps and the destructor need them even
    // after the window is gone.
    window_serial_ = w->GetSerial();
    key_ = w->GetSortKey();
    w->SetTextLayerLevel(0);
    w->SetTextLayerVisible(1);
    w->Recompose();
    w->HideAllParts();
  }
  choice_input::WatchPointerMoves(owner);
  choice_input::AddClickTarget(key_);
  choice_input::AddKeyTarget(key_);
  // Input made before the choice is dropped.
  choice_input::Poll(key_, key_);
  choice_input::AddInputLevel(GetSerialId(), key_);
}

// Uses the saved key, so the targets registered by the constructor are removed even if the window
// no longer exists.
CProcSelectItem::~CProcSelectItem() {
  choice_input::RemoveClickTarget(key_);
  choice_input::RemoveKeyTarget(key_);
  choice_input::UnwatchPointerMoves(GetOwner());
}

ChoiceWindow* CProcSelectItem::Window() const {
  // A freed slot is taken again by the next window: the serial tells it apart.
  ChoiceWindow* window = FindChoiceWindow(window_);
  return window != nullptr && window_serial_ == window->GetSerial() ? window : nullptr;
}

void CProcSelectItem::Invalidate(ChoiceWindow& window, const ChoiceRect& rect) const {
  if (ChoiceWindowServices* services = GetChoiceWindowServices())
    services->InvalidateRect(window.GetSortKey(), rect);
}

// The count must not exceed kMaxItems, since the rectangles are written without a check, and
// columns must be at least 1, since MoveByDirection divides by it. The texts are copied because
// RenderHighlight draws the selected one again long after this call.
void CProcSelectItem::SetItems(std::int32_t count, const char* const* texts, std::int32_t columns,
                               std::uint32_t centred, std::uint32_t colour) {
  columns_ = columns;
  count_ = count;
  texts_.assign(texts, texts + count);
  centred_ = centred;
  colour_ = colour;
  DrawSelectItems(window_, rects_.data(), count, texts, columns, centred, colour);
  MarkChanged();
}

bool CProcSelectItem::IsChanged() {
  ChoiceWindowServices* services = GetChoiceWindowServices();
  if (services != nullptr && key_ < services->GetActivityThreshold()) return false;
  return CProcedure::IsChanged();
}

// Keeps the digits, the four directions, both wheel bits and the decide bits.
std::uint32_t CProcSelectItem::FilterInput(std::uint32_t bits) { return bits & 0x3FFF3C3; }

std::uint32_t CProcSelectItem::GetBlinkInterval() { return GetSelectItemBlinkInterval(); }

// The rectangles are relative to the window, so its position is subtracted from the pointer's
// before the test. The lowest matching index wins, and -1 means no item or no window.
std::int32_t CProcSelectItem::ItemUnderPointer() {
  ChoiceWindow* window = Window();
  if (window == nullptr) return -1;
  std::int32_t x = 0;
  std::int32_t y = 0;
  choice_input::GetPointerPosition(x, y);
  std::int32_t window_x = 0;
  std::int32_t window_y = 0;
  window->GetPosition(window_x, window_y);
  for (std::int32_t i = 0; i < count_; ++i) {
    if (Contains(rects_[i], x - window_x, y - window_y)) return i;
  }
  return -1;
}

// A selection of -1 reaches the script as 0xFFFFFFFF.
void CProcSelectItem::PostSelection() {
  PostScriptEvent(kScriptEventItemSelected, GetOwner()->GetId(),
                  static_cast<std::uint32_t>(selection_));
}

// Leaving all items keeps the selection, so the keys can go on from it, but still posts a hover
// event with -1. The event follows last_hovered_ rather than the selection, since keys may have
// moved the selection away from the pointer.
std::uint32_t CProcSelectItem::UpdateHover() {
  if (hover_active_ == 0) return 0;
  const std::int32_t under = ItemUnderPointer();
  std::uint32_t changed = 0;
  if (under >= 0 && under != selection_) {
    selection_ = under;
    changed = 1;
  }
  if (under != last_hovered_) {
    PostScriptEvent(kScriptEventItemHovered, GetOwner()->GetId(),
                    static_cast<std::uint32_t>(under));
    last_hovered_ = under;
  }
  return changed;
}

// selection_ must be a valid index; both callers check it with IsItem first. The image is as wide
// as the item was drawn, so the copy covers the text exactly.
void CProcSelectItem::RenderHighlight(ChoiceWindow& window, std::uint32_t colour) {
  ChoiceWindowServices* services = GetChoiceWindowServices();
  const ChoiceRect& item = rects_[selection_];
  const std::int64_t width = std::int64_t{item.right} - item.left + 1;
  if (services == nullptr || width < 1) return;
  std::unique_ptr<ChoiceTextImage> image =
      services->MakeTextImage(static_cast<std::uint64_t>(width), window.GetFontSize());
  if (image == nullptr) return;
  image->DrawTextLine(texts_[selection_].c_str(), window.GetFontId(), colour,
                      window.GetGlyphFit() != 0);
  window.SetPartImage(kHighlightPart, *image);
}

void CProcSelectItem::ShowSelection() {
  ChoiceWindow* window = Window();
  if (window == nullptr) return;
  ChoiceRect rect;
  // The part's old place is invalidated before it moves and its new place afterwards; without the
  // first, the old highlight would stay on screen.
  if (window->GetPartScreenRect(kHighlightPart, rect)) Invalidate(*window, rect);
  if (!IsItem(selection_)) {
    SetTimeout(0);
    window->SetPartVisible(kHighlightPart, 0);
    MarkChanged();
    return;
  }
  SetTimeout(GetBlinkInterval());
  const std::uint32_t colour = GetSelectItemHighlightColours().colour1;
  if (colour != 0) RenderHighlight(*window, colour);
  const ChoiceRect& item = rects_[selection_];
  window->SetPartPlacement(kHighlightPart, item.left, item.top, 0);
  // A highlight colour of 0 hides the part and leaves the ordinary text showing.
  window->SetPartVisible(kHighlightPart, colour != 0);
  if (window->GetPartScreenRect(kHighlightPart, rect)) Invalidate(*window, rect);
  // Each new selection starts again in phase 0, the phase that uses colour1.
  blink_phase_ = 0;
  MarkChanged();
}

// A colour of 0 shows the item's ordinary text for that phase.
void CProcSelectItem::ToggleBlink() {
  // The next deadline is set before the checks, so it is renewed even when there is nothing to
  // blink.
  SetTimeout(GetBlinkInterval());
  ChoiceWindow* window = Window();
  if (window == nullptr || !IsItem(selection_)) return;
  ChoiceRect rect;
  const bool had_rect = window->GetPartScreenRect(kHighlightPart, rect) != 0;
  if (had_rect) Invalidate(*window, rect);
  // Flips between 0 and 1; the part is then drawn again in that phase's colour.
  blink_phase_ = 1 - blink_phase_;
  const SelectItemHighlightColours colours = GetSelectItemHighlightColours();
  const std::uint32_t colour = blink_phase_ == 0 ? colours.colour1 : colours.colour2;
  if (colour != 0) RenderHighlight(*window, colour);
  window->SetPartVisible(kHighlightPart, colour != 0);
  if (window->GetPartScreenRect(kHighlightPart, rect)) Invalidate(*window, rect);
  MarkChanged();
}

// Only starts the pointer on its way to the middle of the item; selection_ changes later, when
// hovering finds the item. For an item from 30 to 69 the target is 30 + 20 = 50 from the window's
// left edge.
void CProcSelectItem::MovePointerTo(std::int32_t index) {
  ChoiceWindow* window = Window();
  if (window == nullptr) return;
  std::int32_t x = 0;
  std::int32_t y = 0;
  window->GetPosition(x, y);
  const ChoiceRect& item = rects_[index];
  const SelectItemPointerMove move = GetSelectItemPointerMove();
  choice_input::StartPointerMove(x + item.left + ((item.right - item.left + 1) >> 1),
                                 y + item.top + ((item.bottom - item.top + 1) >> 1), move.easing,
                                 move.duration, move.rate);
}

// Moves one cell in one direction, wrapping at the edges and skipping cells without an item. With
// 5 items in 2 columns there are 3 rows; Down from item 3 tries cell 5, which does not exist, then
// wraps to row 0 and selects item 1.
CProcSelectItem::Reaction CProcSelectItem::MoveByDirection() {
  static constexpr std::uint32_t kKeySet0[] = {kUp, kDown, kLeft, kRight};
  static constexpr std::uint32_t kOtherKeySets[] = {kWheelUp, kWheelDown, kUp,
                                                    kDown,    kLeft,      kRight};
  const bool key_set0 = GetSelectItemPointerMove().key_set == 0;
  const std::uint32_t* list = key_set0 ? kKeySet0 : kOtherKeySets;
  const std::size_t list_size = key_set0 ? std::size(kKeySet0) : std::size(kOtherKeySets);
  std::uint32_t direction = 0;
  // The first match in the list wins, so several directions held together give one move. Key set 0
  // leaves the wheel out.
  for (std::size_t i = 0; i < list_size && direction == 0; ++i) {
    if ((input_bits_ & list[i]) != 0) direction = list[i];
  }
  if (direction == 0) return Reaction::kNone;
  const std::int32_t columns = columns_;
  // Without a valid selection the move starts from item 0, so the first Down with 2 columns goes
  // to item 2.
  const std::int32_t start = IsItem(selection_) ? selection_ : 0;
  std::int32_t column = start % columns;
  std::int32_t row = start / columns;
  // Rounds up, so a partly filled last row counts.
  const std::int32_t rows = (count_ - 1 + columns) / columns;
  const auto exists = [&] { return row * columns + column < count_; };
  const bool vertical =
      direction == kUp || direction == kDown || direction == kWheelUp || direction == kWheelDown;
  const std::int32_t span = vertical ? rows : columns;
  const std::int32_t step =
      (direction == kUp || direction == kWheelUp || direction == kLeft) ? -1 : 1;
  // A full round of tries ends on the starting cell, so the loop stops even when no other cell in
  // the line has an item.
  for (std::int32_t tries = 0; tries < span; ++tries) {
    if (vertical) {
      // Adding rows keeps the remainder from going negative: Up from row 0 of 3 gives (0 - 1 + 3)
      // % 3 = 2.
      row = (row + step + rows) % rows;
    } else {
      column = (column + step + columns) % columns;
    }
    if (!exists()) continue;
    const std::int32_t cell = row * columns + column;
    if (direction == kWheelUp || direction == kWheelDown) {
      // The wheel moves the pointer, not the selection.
      MovePointerTo(cell);
    } else {
      selection_ = cell;
    }
    break;
  }
  return Reaction::kMoved;
}

// Digits come before the decide bits, and those before directions. A digit without an item yields
// kNone, and any other input of the same step is dropped with it.
CProcSelectItem::Reaction CProcSelectItem::HandleInput() {
  if ((input_bits_ & kDigitBits) != 0) {
    for (std::int32_t k = 0; k < 10; ++k) {
      if ((input_bits_ & (kFirstDigit << k)) != 0 && k < count_) {
        selection_ = k;
        return Reaction::kChosen;
      }
    }
    return Reaction::kNone;
  }
  if ((input_bits_ & kDecideBits) != 0) {
    // Cancel is tested before the left button, so both together cancel. Step has already removed
    // these bits when cancelling is disabled.
    if ((input_bits_ & kCancelBits) != 0) {
      selection_ = -1;
      return Reaction::kChosen;
    }
    if ((input_bits_ & kLeftButton) != 0) {
      const std::int32_t under = ItemUnderPointer();
      // A click beside the items neither chooses nor cancels.
      if (under < 0) return Reaction::kNone;
      selection_ = under;
      return Reaction::kChosen;
    }
    // Only 0x100 is left here: it accepts the selection as it stands.
    return Reaction::kChosen;
  }
  if ((input_bits_ & kDirectionBits) != 0) return MoveByDirection();
  return Reaction::kNone;
}

// Input goes before hovering, and blinking is reached only when neither changed anything, as
// ShowSelection has just restarted the blink.
std::uint32_t CProcSelectItem::StepReaction() {
  if (highlight_shown_ == 0) {
    ShowSelection();
    highlight_shown_ = 1;
  }
  if (input_bits_ != 0) {
    switch (HandleInput()) {
      case Reaction::kChosen:
        ShowSelection();
        return 1;
      case Reaction::kMoved:
        ShowSelection();
        PostSelection();
        return 0;
      case Reaction::kNone:
        break;
    }
  } else if (pointer_moved_ != 0 && UpdateHover() == 1) {
    ShowSelection();
    PostSelection();
    return 0;
  }
  if (IsDeadlinePassed()) ToggleBlink();
  return 0;
}

std::int32_t CProcSelectItem::Step() {
  ProcessMessages();
  CThread* owner = GetOwner();
  if (Window() == nullptr) {
    // The window was deleted: the choice is cancelled.
    owner->Push(0xFFFFFFFF);
    owner->Push(0xFFFFFFFF);
    return 1;
  }
  // Everything StepReaction reads is gathered here first, so one step works on one consistent set
  // of input.
  input_bits_ = FilterInput(choice_input::Poll(key_, key_));
  if (cancel_enabled_ == 0) input_bits_ &= ~kCancelBits;
  pointer_moved_ = choice_input::TakePointerMoved(owner);
  // Hovering counts only while this window's input level is on top and, if the setting asks for
  // it, the main window is active.
  const std::uint32_t hover = choice_input::IsTopInputLevel(key_) &&
                              (!ItemsRequireActiveWindow() || choice_input::IsMainWindowActive());
  const bool hover_changed = hover != hover_active_;
  hover_active_ = hover;
  std::uint32_t done = 0;
  // A change of hover_active_ alone is enough to react, because CProcSelectItemEx must drop its
  // selection when hovering ends.
  if (IsDeadlinePassed() || input_bits_ != 0 || pointer_moved_ != 0 || hover_changed)
    done = StepReaction();
  RequestRedrawIfChanged();
  if (done == 0 && IsWaitPermitted()) return 0;
  owner->Push(static_cast<std::uint32_t>(selection_));
  // The second value tells the script whether the choice could end normally; it is -1 when waits
  // are not permitted, even if an item was chosen in this step.
  owner->Push(IsWaitPermitted() ? static_cast<std::uint32_t>(selection_) : 0xFFFFFFFF);
  return 1;
}

// Direction, wheel and 0x100 bits are masked out, so HandleInput never answers kMoved here and the
// selection follows the pointer or a digit.
std::uint32_t CProcSelectItemEx::FilterInput(std::uint32_t bits) { return bits & 0x3FF0203; }

// Unlike the base class, leaving the items or losing hover sets the selection to -1, which makes
// ShowSelection hide the highlight and markers.
std::uint32_t CProcSelectItemEx::UpdateHover() {
  const std::int32_t under = hover_active_ != 0 ? ItemUnderPointer() : -1;
  if (under == selection_) return 0;
  PostScriptEvent(kScriptEventItemHovered, GetOwner()->GetId(), static_cast<std::uint32_t>(under));
  selection_ = under;
  return 1;
}

// Stops at the first failure, and the offsets are stored only when both markers went through. A
// refused second bitmap leaves the first marker switched on.
std::uint32_t CProcSelectItemEx::SetMarkBitmaps(std::uint32_t bitmap1, std::int32_t x1,
                                                std::int32_t y1, std::uint32_t bitmap2,
                                                std::int32_t x2, std::int32_t y2) {
  ChoiceWindowServices* services = GetChoiceWindowServices();
  ChoiceWindow* window = Window();
  const auto set_marker = [&](std::uint32_t part, std::uint32_t bitmap, std::uint32_t& on,
                              std::uint32_t missing, std::uint32_t refused) -> std::uint32_t {
    on = 0;
    if (bitmap == kNoChoiceBitmap) return 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The size itself is not used; the query only tells whether the bitmap exists.
    if (services == nullptr || window == nullptr || !services->GetBitmapSize(bitmap, width, height))
      return missing;
    if (window->SetPartBitmap(part, bitmap) != 0) return refused;
    on = 1;
    return 0;
  };
  if (std::uint32_t code =
          set_marker(kMarker1Part, bitmap1, marker1_, kMark1Missing, kMark1Refused);
      code != 0)
    return code;
  if (std::uint32_t code =
          set_marker(kMarker2Part, bitmap2, marker2_, kMark2Missing, kMark2Refused);
      code != 0)
    return code;
  marker1_x_ = x1;
  marker1_y_ = y1;
  marker2_x_ = x2;
  marker2_y_ = y2;
  return 0;
}

void CProcSelectItemEx::ShowSelection() {
  CProcSelectItem::ShowSelection();
  ChoiceWindow* window = Window();
  if (window == nullptr) return;
  const struct {
    std::uint32_t part;
    std::uint32_t on;
    std::int32_t x;
    std::int32_t y;
    bool after_item;
  } markers[] = {{kMarker1Part, marker1_, marker1_x_, marker1_y_, false},
                 {kMarker2Part, marker2_, marker2_x_, marker2_y_, true}};
  for (const auto& marker : markers) {
    ChoiceRect rect;
    if (window->GetPartScreenRect(marker.part, rect)) Invalidate(*window, rect);
    if (!IsItem(selection_)) {
      window->SetPartVisible(marker.part, 0);
      continue;
    }
    if (marker.on == 0) continue;
    const ChoiceRect& item = GetItemRect(selection_);
    // The second marker is measured from just past the item's right edge: for an item from 30 to
    // 69 with x2 = 4 it is placed at 30 + 40 + 4 = 74.
    const std::int32_t base = marker.after_item ? item.right - item.left + 1 : 0;
    window->SetPartPlacement(marker.part, item.left + base + marker.x, item.top + marker.y, 0);
    window->SetPartVisible(marker.part, 1);
    if (window->GetPartScreenRect(marker.part, rect)) Invalidate(*window, rect);
  }
}

// Never calls ToggleBlink, so the highlight stays steady. Hovering is checked on each step without
// input, whether or not the pointer moved.
std::uint32_t CProcSelectItemEx::StepReaction() {
  if (highlight_shown_ == 0) {
    ShowSelection();
    highlight_shown_ = 1;
  }
  if (input_bits_ != 0) {
    switch (HandleInput()) {
      case Reaction::kChosen:
        return 1;
      case Reaction::kNone:
        return 0;
      case Reaction::kMoved:
        break;
    }
  } else if (UpdateHover() == 0) {
    return 0;
  }
  ShowSelection();
  PostSelection();
  return 0;
}

// ShowSelection and ToggleBlink both ask for the interval through this virtual call, so the
// quicker pace needs no other change.
std::uint32_t CProcSelectItemExBlink::GetBlinkInterval() { return 50; }

// Ignores input and hovering, so the given item cannot change. The first of the 20 blink steps
// shows the highlight, the other 19 toggle it, and the call after them ends the procedure; a
// selection of -1 ends it at once.
std::uint32_t CProcSelectItemExBlink::StepReaction() {
  if (blink_steps_ >= kBlinkSteps || selection_ == -1) return 1;
  if (!IsDeadlinePassed()) return 0;
  if (blink_steps_ == 0) {
    ShowSelection();
  } else {
    ToggleBlink();
  }
  ++blink_steps_;
  return 0;
}

}  // namespace kve
