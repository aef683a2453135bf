// DCIPIcon: an icon set, the independent process that lays groups of clickable and key-selectable
// icons (units) out in a window object's text layer. Each frame it reads the pointer and the
// window's input, moves the focus and the selections through the focus mode's key map, and ends
// (stops running) on a decision, which scripts read with its state and events. The set names its
// window by handle and creation serial and looks it up at each use: a set that does not hold the
// window's cooperating-procedure link may outlive the window, and is then cleared at its next
// step without touching it. Operations 3 to 19 are virtual so that the animated kinds replace
// them. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "display/icon_sets/icon_records.h"
#include "display/icon_sets/independent_process.h"
#include "graphics/image_descriptor.h"

namespace kve {

class CDspObjVirtual;
class CDspObjWindow;
class DCDspObjMngr;
class DCGraphicMngr;

inline constexpr std::uint32_t kIconGroupCountInvalid = 0x80000001;
inline constexpr std::uint32_t kIconUnitCountInvalid = 0x80000002;

// Messages (word 0) and events (code).
inline constexpr std::uint32_t kIconRequestMessage = 0x10000000;
inline constexpr std::uint32_t kIconFocusGroupMessage = 0x10000001;
inline constexpr std::uint32_t kIconSelectMessage = 0x10000002;
inline constexpr std::uint32_t kIconInputMessage = 0x10000003;
inline constexpr std::uint32_t kIconImageMessage = 0x10000004;
inline constexpr std::uint32_t kIconDepthMessage = 0x10000005;
inline constexpr std::uint32_t kIconAnimationMessage = 0x10000006;
inline constexpr std::uint32_t kIconMoveMessage = 0x10000007;
inline constexpr std::uint32_t kIconVisibleMessage = 0x10000008;
inline constexpr std::uint32_t kIconPointedEvent = 0x10000001;
inline constexpr std::uint32_t kIconFocusEvent = 0x10000002;
inline constexpr std::uint32_t kIconGroupEvent = 0x10000003;
inline constexpr std::uint32_t kIconMovedEvent = 0x10000004;
inline constexpr std::uint32_t kIconStoppedEvent = 0x10000005;

// The operations' refusals: a bad group, a bad unit, a bad argument.
inline constexpr std::uint32_t kIconBadGroup = 0x80000001;
inline constexpr std::uint32_t kIconBadUnit = 0x80000002;
inline constexpr std::uint32_t kIconBadArgument = 0x80000003;

inline constexpr std::uint32_t kIconInputBitCount = 24;
using IconKeyMap = std::array<std::uint32_t, kIconInputBitCount>;

struct IconEvent {
  std::uint32_t code = 0;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

class DCIPIcon : public DCIndProc {
 public:
  DCIPIcon(CDspObjWindow& window, std::uint32_t handle);
  ~DCIPIcon() override;

  // Slot 1: messages, then, while running, one frame of input.
  std::uint32_t Update() override;
  // 1 when the message took effect, 0 when it failed (a wrong word count among others).
  std::uint32_t HandleMessage(std::span<const std::uint32_t> words) override;

  std::uint32_t GetKind() const { return kind_; }
  // Replaces all groups and units: 0, kIconGroupCountInvalid or kIconUnitCountInvalid (the set
  // is left empty).
  std::uint32_t Setup(const IconSetupRecord& setup);
  // The oldest event, removed; false (and zeros) when none is queued.
  bool PopEvent(IconEvent& out);
  std::uint32_t GetGroupCount() const { return static_cast<std::uint32_t>(groups_.size()); }
  // Each group's selected unit, as many as there are groups (and room in out).
  void GetGroupSelections(std::span<std::uint32_t> out) const;
  std::int32_t GetFocusedGroup() const { return focused_group_; }
  // Running flag, requested group, unit and flag, and for a mouse decision the click offset in
  // the requested unit (else 0, 0).
  std::array<std::uint32_t, 6> GetState() const;
  // The last left click (or, while the left button repeats on the set in a group with the repeat
  // flag, the pointer) relative to the unit's hit region; false when it lies outside or the unit
  // has none.
  bool GetClickOffset(std::int32_t& x, std::int32_t& y, std::int32_t group,
                      std::int32_t unit) const;
  std::uint32_t IsRunning() const { return running_; }
  std::uint32_t FocusGroup(std::int32_t group);

  // Virtual operations 3 to 19.
  virtual void Animate(std::uint64_t time);
  virtual void OnFocusChanged(std::uint32_t unit, std::uint32_t has_hover);
  virtual std::uint32_t EndsOnDecision();
  virtual void OnClickOutside();
  virtual std::uint32_t SetFocus(std::int32_t index, bool force);
  virtual bool GetUnitImage(std::uint32_t& out, std::int32_t group, std::int32_t unit, bool hover,
                            bool selected);
  virtual std::uint32_t SelectUnit(std::int32_t group, std::int32_t unit);
  virtual std::uint32_t IsUnitSelectable(std::int32_t group, std::int32_t unit);
  virtual std::uint32_t RequestByUnit(std::int32_t group, std::int32_t unit, std::uint32_t flag);
  virtual std::uint32_t RequestByIndex(std::int32_t index, std::uint32_t flag);
  virtual void Clear();
  virtual std::uint32_t SetUnitImage(std::int32_t group, std::int32_t unit, std::uint32_t which,
                                     std::uint32_t bitmap);
  virtual std::uint32_t MoveUnit(std::int32_t group, std::int32_t unit, std::int32_t x,
                                 std::int32_t y, std::int32_t z, std::uint32_t level);
  virtual std::uint32_t SetUnitVisible(std::int32_t group, std::int32_t unit, std::uint32_t flag);
  virtual std::uint32_t SetUnitAnimation(std::int32_t group, std::int32_t unit,
                                         std::uint32_t frames, std::uint32_t interval);
  virtual std::int32_t GetUnitInOrder(std::int32_t n);
  virtual std::uint32_t CanDecideAtOnce(std::int32_t index);

  // Start-up: the graphics manager's bitmaps and the display-object manager as published now
  // (null after the manager is deleted).
  static void AttachBitmapTable();
  static void AttachManager();
  // Pointer hover and clicks select only while the main window is active.
  static void SetRequireActiveWindow(std::uint32_t flag);
  // Focus modes 4..7 only; false otherwise.
  static bool SetIconKeyMap(std::uint32_t mode, const IconKeyMap& actions);
  static const IconKeyMap& GetIconKeyMap(std::uint32_t mode);
  // The registered bitmap's descriptor; false when it is not registered or empty.
  static bool FindBitmap(std::uint32_t bitmap, ImageDescriptor* out);

 protected:
  struct Group {
    IconGroupRecord record{};
    std::int32_t units = 0;
    std::int32_t columns = 1;
    std::int32_t rows = 1;
    std::int32_t first = 0;  // index of its first unit in the unit table
  };
  struct Unit {
    bool present = false;
    std::int32_t group = 0;
    std::int32_t index = 0;
    IconUnitRecord record{};
    std::unique_ptr<CDspObjVirtual> region;
    std::uint32_t drawn = kNoIconBitmap;  // the image in the text layer now
  };

  bool IsOwnerAboveThreshold() const override;
  // The window while it is the one the set was made on; null once it is gone.
  CDspObjWindow* Window() const;
  void QueueEvent(std::uint32_t code, std::uint32_t a, std::uint32_t b) {
    events_.push_back({code, a, b});
  }
  bool ValidGroup(std::int32_t group) const;
  bool ValidUnit(std::int32_t group, std::int32_t unit) const;
  // Reports the area (screen coordinates) to the display-object manager at the window's key.
  static void InvalidateArea(const CDspObjWindow& window, const PixelRect& area);

  // The frame of every kind's set-up after Clear: the window prepared (the text layer shown for
  // kind 0, hidden with a table of inner sprites for the others), the groups and units built
  // from the internal records with CreateUnit making each present unit, the targets registered
  // and the focus taken. A non-zero code is the count check's refusal: the window is prepared
  // and the code returned.
  std::uint32_t SetupFrame(const IconSetupRecord& setup, std::uint32_t code, bool sprites);
  // Shows the unit as a set-up does and gives it its hit region; false when its image is not
  // registered.
  virtual bool CreateUnit(CDspObjWindow& window, std::int32_t index, bool selection);
  // After every unit of a set-up was created.
  virtual void UnitsCreated() {}
  // Shows the unit's image of now.
  virtual void RedrawUnit(std::int32_t index, bool hover);
  // The unit's hit region at (x, y) of the window, width x height, with the unit's hit mask.
  void AttachRegion(CDspObjWindow& window, Unit& unit, std::int32_t x, std::int32_t y,
                    std::uint32_t width, std::uint32_t height);
  // The other groups of the group's exclusive set lose their selections.
  void ApplyExclusiveSet(std::int32_t group);
  void ShowMarker(CDspObjWindow& window, std::uint32_t part, const IconMarker& marker);
  void HideMarker(CDspObjWindow& window, std::uint32_t part);
  std::int32_t Focused() const { return focused_; }
  void SetFocused(std::int32_t index) { focused_ = index; }
  bool InKeyboardMode() const { return keyboard_mode_ != 0; }
  void SetInputEnabled(std::uint32_t enabled) { input_enabled_ = enabled; }

  std::uint32_t kind_ = 0;
  std::vector<Group> groups_;
  std::vector<Unit> units_;

 private:
  void ProcessInput(std::uint32_t bits);
  std::uint32_t PollInputBits();
  bool PerformAction(std::uint32_t action, std::uint32_t bits);
  bool RunKeyAssignments(std::uint32_t bits);
  bool MoveSelection(std::uint32_t action);
  void MoveGroupFocus(std::int32_t step);
  std::int32_t UnitUnderPointer(bool hit_test, std::int32_t* dx, std::int32_t* dy);
  void RemoveRegions();
  void RemoveInputTargets();
  // Running 0 and everything that touches the window let go of, once it is gone; the tables
  // stay, so the queries still answer.
  void Abandon();
  bool Decide(std::int32_t index);
  std::uint32_t Packed(std::int32_t index) const;

  std::uint32_t handle_;
  std::uint32_t window_serial_;
  std::uint32_t key_ = 0;  // the window's sort key when the set was set up
  std::unique_ptr<CDspObjVirtual> virtual_;
  std::uint32_t running_ = 0;
  std::int32_t focused_group_ = -1;
  std::uint32_t keyboard_mode_ = 0;
  std::uint32_t click_mode_ = 0;
  std::uint32_t disabled_input_ = 0;
  std::uint32_t focus_mode_ = 0;
  std::uint32_t auto_select_ = 0;
  std::int32_t request_group_ = -1;
  std::int32_t request_unit_ = -1;
  std::uint32_t request_flag_ = 0;
  std::int32_t focused_ = -1;
  std::int32_t last_x_ = 0x7FFFFFFF;
  std::int32_t last_y_ = 0x7FFFFFFF;
  std::int32_t under_plain_ = -1;
  std::int32_t under_hit_ = -1;
  std::int32_t under_dx_ = 0;
  std::int32_t under_dy_ = 0;
  std::uint32_t input_enabled_ = 1;
  std::uint32_t pending_press_ = 0;
  std::int32_t pending_unit_ = -1;
  bool targets_registered_ = false;
  bool object_target_registered_ = false;
  std::deque<IconEvent> events_;

  static DCGraphicMngr* bitmap_table_;
  static DCDspObjMngr* manager_;
  static std::uint32_t require_active_window_;
};

// Draws the groups of a plain set-up record once into the window's text layer, as a set-up
// does, without a set: 0, kIconGroupCountInvalid or kIconUnitCountInvalid.
std::uint32_t DrawIconGroups(CDspObjWindow& window, const IconSetupRecord& setup);

// A window made ready for icons: parts hidden, inner sprites gone, the text layer cleared and
// shown (or hidden) at level 0, recomposed.
void PrepareIconWindow(CDspObjWindow& window, std::uint32_t text_visible);
// The window's text-layer area reported for redrawing.
void InvalidateIconWindow(CDspObjWindow& window);

}  // namespace kve
