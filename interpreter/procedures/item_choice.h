// The item choice: the player chooses one of up to 16 text items laid out in columns in a
// window's text area while the script thread that asked waits. CProcSelectItem highlights the
// selected item with a blinking copy in window part 0 and moves the selection by keys, digits and
// pointer hover; CProcSelectItemEx follows the pointer and can show two marker images (parts 1
// and 2) beside the selected item; CProcSelectItemExBlink only blinks a given item quickly and
// ends, as a confirmation after a choice. On ending each pushes the selection twice (-1 when
// cancelled), or the selection and -1 when waits are not permitted. The window is named by its
// handle and looked up at each step: when it is gone the choice ends as cancelled.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/procedures/choice_window.h"
#include "interpreter/run/procedure.h"

namespace kve {

inline constexpr std::int32_t kMaxItems = 16;
inline constexpr std::int32_t kMaxItemColumns = 16;
// Refusals of CProcSelectItemEx::SetMarkBitmaps.
inline constexpr std::uint32_t kMark1Missing = 0x8001;
inline constexpr std::uint32_t kMark1Refused = 0x8002;
inline constexpr std::uint32_t kMark2Missing = 0x8003;
inline constexpr std::uint32_t kMark2Refused = 0x8004;

class CProcSelectItem : public CProcedure {
 public:
  CProcSelectItem(CThread* owner, std::uint32_t window);
  ~CProcSelectItem() override;

  // count texts (1..16) in columns (1..16), centred in their columns or left-aligned, in the
  // colour unless the window has per-item colours; lays them out and draws them.
  void SetItems(std::int32_t count, const char* const* texts, std::int32_t columns,
                std::uint32_t centred, std::uint32_t colour);
  void SetSelection(std::int32_t index) { selection_ = index; }
  void EnableCancel(std::uint32_t flag) { cancel_enabled_ = flag; }

  std::int32_t Step() override;
  // Nothing while the window lies below the display list's activity threshold.
  bool IsChanged() override;

  std::int32_t GetSelection() const { return selection_; }
  const ChoiceRect& GetItemRect(std::int32_t index) const { return rects_[index]; }

 protected:
  // Result of the input handling.
  enum class Reaction { kNone, kChosen, kMoved };

  virtual std::uint32_t FilterInput(std::uint32_t bits);
  // 1 when the hover changed the selection.
  virtual std::uint32_t UpdateHover();
  virtual std::uint32_t GetBlinkInterval();
  virtual void ShowSelection();
  // 1 when the choice is done.
  virtual std::uint32_t StepReaction();

  Reaction HandleInput();
  void ToggleBlink();
  void PostSelection();
  std::int32_t ItemUnderPointer();
  ChoiceWindow* Window() const;
  void Invalidate(ChoiceWindow& window, const ChoiceRect& rect) const;
  bool IsItem(std::int32_t index) const { return index >= 0 && index < count_; }

  std::uint32_t window_;
  // The serial of the window found under the handle as the choice began.
  std::optional<std::uint32_t> window_serial_;
  std::uint32_t input_bits_ = 0;
  std::uint32_t pointer_moved_ = 0;
  std::int32_t selection_ = 0;
  std::int32_t count_ = 0;
  std::int32_t last_hovered_ = -1;
  std::uint32_t highlight_shown_ = 0;
  std::uint32_t hover_active_ = 0;

 private:
  // Renders the selected item's text in the colour into part 0.
  void RenderHighlight(ChoiceWindow& window, std::uint32_t colour);
  Reaction MoveByDirection();
  void MovePointerTo(std::int32_t index);

  std::uint32_t key_ = 0;  // the window's sort key when the choice began
  std::int32_t columns_ = 1;
  std::vector<std::string> texts_;
  std::array<ChoiceRect, kMaxItems> rects_{};
  std::uint32_t centred_ = 0;
  std::uint32_t colour_ = 0;
  std::uint32_t cancel_enabled_ = 0;
  std::uint32_t blink_phase_ = 0;
};

class CProcSelectItemEx : public CProcSelectItem {
 public:
  using CProcSelectItem::CProcSelectItem;

  // Marker images for parts 1 and 2 (kNoChoiceBitmap none): marker 1 at (x1, y1) from the
  // selected item's top-left, marker 2 at (x2, y2) from its top-right. 0, or kMark1Missing ...
  // kMark2Refused.
  std::uint32_t SetMarkBitmaps(std::uint32_t bitmap1, std::int32_t x1, std::int32_t y1,
                               std::uint32_t bitmap2, std::int32_t x2, std::int32_t y2);

 protected:
  std::uint32_t FilterInput(std::uint32_t bits) override;
  std::uint32_t UpdateHover() override;
  void ShowSelection() override;
  std::uint32_t StepReaction() override;

 private:
  std::uint32_t marker1_ = 0;
  std::uint32_t marker2_ = 0;
  std::int32_t marker1_x_ = 0;
  std::int32_t marker1_y_ = 0;
  std::int32_t marker2_x_ = 0;
  std::int32_t marker2_y_ = 0;
};

class CProcSelectItemExBlink : public CProcSelectItemEx {
 public:
  using CProcSelectItemEx::CProcSelectItemEx;

 protected:
  std::uint32_t GetBlinkInterval() override;
  std::uint32_t StepReaction() override;

 private:
  static constexpr std::int32_t kBlinkSteps = 20;
  std::int32_t blink_steps_ = 0;
};

// Lays count texts out in columns in the window's text rectangle and draws them into its cleared
// text layer without a choice; rects receives each text's rectangle (window pixels, inclusive).
// An item whose text image cannot be made is not drawn and gets an empty rectangle. Nothing
// happens when the window is gone or columns is below 1.
void DrawSelectItems(std::uint32_t window, ChoiceRect* rects, std::int32_t count,
                     const char* const* texts, std::int32_t columns, std::uint32_t centred,
                     std::uint32_t colour);

}  // namespace kve
