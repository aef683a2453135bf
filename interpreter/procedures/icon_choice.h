// The icon choice: the player chooses one of up to 64 icons drawn into a window's text layer while
// the script thread that asked waits. The focused icon follows the pointer (each icon has a hit
// area of its own); a click on it, a shortcut key or message 512 chooses, the cancel input (when
// enabled) cancels. CProcSelectIcon shows the focus by drawing the icon's second image over it;
// CProcSelectIconEx shows it with up to four of the window's decoration parts. On ending the
// choice pushes the pointer's offset inside the chosen icon (x, y) and the icon, -1 when
// cancelled. The window is named by its handle and looked up at each use: when it is gone the
// choice ends as cancelled and frees its hit areas without touching it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "interpreter/procedures/choice_window.h"
#include "interpreter/run/procedure.h"

namespace kve {

inline constexpr std::uint32_t kIconCountInvalid = 0x80000001;
inline constexpr std::uint32_t kIconBitmapMissing = 0x80000002;
inline constexpr std::uint32_t kMaxIcons = 64;
inline constexpr std::uint32_t kIconRecordSize = 16;
inline constexpr std::uint32_t kIconRecordExSize = 64;
inline constexpr std::uint32_t kChooseIconMessage = 512;

class CProcSelectIcon : public CProcedure {
 public:
  // Focus mode 0: no window target; 1 and 2: the window itself is a click target; 3: a
  // whole-screen click target and a key target at the window's sort key and an input level.
  CProcSelectIcon(CThread* owner, std::uint32_t window, std::uint32_t focus_mode);
  ~CProcSelectIcon() override;

  // count records of 16 bytes {x, y, bitmap, focused bitmap (0xFFFFFFFF none)}, positions in the
  // text rectangle; with the hit-mask flag an icon hits only where its image's alpha is not 0.
  // 0; kIconCountInvalid for a count outside 1..64 (nothing changes); kIconBitmapMissing at the
  // first record whose bitmap is missing (the icons before it stay drawn with hit areas).
  std::uint32_t SetIcons(std::int32_t count, const std::uint8_t* records, bool hit_mask);
  void EnableCancel(std::uint32_t flag) { cancel_enabled_ = flag; }
  // One virtual-key code per icon (32-bit words); the icons must be set first.
  void SetShortcutKeys(const std::uint8_t* keys);

  std::int32_t Step() override;
  void OnMessage(const ProcedureMessage& message) override;

  std::int32_t GetFocusedIcon() const { return focused_; }
  std::uint32_t GetHitAreaCount() const { return static_cast<std::uint32_t>(hit_areas_.size()); }

 protected:
  struct IconRecord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t bitmap = kNoChoiceBitmap;
    std::uint32_t focused_bitmap = kNoChoiceBitmap;
  };

  // Shows the focus on the icon (-1 none) and makes it the focused one.
  virtual void FocusIcon(std::int32_t index);
  // The icon record held for a record given to SetIcons, and the bitmap whose image is its hit
  // mask (kNoChoiceBitmap none) when masks are asked for.
  virtual IconRecord StoreRecord(std::uint32_t index, const std::uint8_t* record);
  virtual std::uint32_t HitMaskBitmap(std::uint32_t index, const std::uint8_t* record);
  std::uint32_t SetIconRecords(std::int32_t count, const std::uint8_t* records,
                               std::uint32_t record_size, bool hit_mask);

  ChoiceWindow* Window() const;
  void Invalidate(ChoiceWindow& window, const ChoiceRect& rect) const;

  std::uint32_t window_;
  // The serial of the window found under the handle as the choice began.
  std::optional<std::uint32_t> window_serial_;
  std::int32_t focused_ = -1;
  std::array<IconRecord, kMaxIcons> icons_{};

 private:
  void FreeHitAreas();
  std::int32_t IconUnderPointer();
  bool RunShortcutTest();
  // True when the input chose (or cancelled).
  bool UpdateFocus();
  std::int32_t End(std::int32_t icon);

  std::uint32_t key_ = 0;  // the window's sort key when the choice began
  std::uint32_t focus_mode_;
  std::uint64_t window_target_ = 0;
  std::uint32_t input_bits_ = 0;
  std::int32_t offset_x_ = 0;
  std::int32_t offset_y_ = 0;
  std::int32_t count_ = 0;
  std::vector<std::unique_ptr<ChoiceHitArea>> hit_areas_;
  std::uint32_t key_target_added_ = 0;
  std::uint32_t shortcut_keys_set_ = 0;
  std::array<std::uint32_t, kMaxIcons> shortcut_keys_{};
  std::uint32_t cancel_enabled_ = 0;
  std::uint32_t chosen_by_message_ = 0;
  std::uint32_t hover_active_ = 0;
};

class CProcSelectIconEx : public CProcSelectIcon {
 public:
  using CProcSelectIcon::CProcSelectIcon;

  // count records of 64 bytes: x, y, bitmap, four window-part entries {x, y, bitmap} placed in
  // the text rectangle while the icon has the focus, and a hit-mask bitmap (0xFFFFFFFF: the
  // icon's own image). Results as CProcSelectIcon::SetIcons.
  std::uint32_t SetIcons(std::int32_t count, const std::uint8_t* records, bool hit_mask);

 protected:
  void FocusIcon(std::int32_t index) override;
  IconRecord StoreRecord(std::uint32_t index, const std::uint8_t* record) override;
  std::uint32_t HitMaskBitmap(std::uint32_t index, const std::uint8_t* record) override;

 private:
  static constexpr std::uint32_t kFocusParts = 4;
  struct PartEntry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t bitmap = kNoChoiceBitmap;
  };
  std::array<std::array<PartEntry, kFocusParts>, kMaxIcons> parts_{};
};

// Draws the icons of count 16-byte records into the window's cleared text layer without a choice,
// skipping records whose bitmap is missing; nothing when the window is gone.
void DrawWindowIcons(std::uint32_t window, std::int32_t count, const std::uint8_t* records);

}  // namespace kve
