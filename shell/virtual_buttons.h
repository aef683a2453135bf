// The 256 virtual buttons that stand between the window procedure and the scripts: presses,
// repeat times and user values per key code, the key lists behind the action bits that procedures
// read, the priority-ordered click targets and key-focus entries that let the topmost waiting
// procedure take the input, the input levels, and the skip keys. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr std::uint32_t kVirtualButtonCount = 256;
// A press held longer than this starts to repeat (IsButtonRepeatDue).
inline constexpr std::uint32_t kFirstRepeatDelayMs = 500;
// Later repeats of a held button come at this interval.
inline constexpr std::uint32_t kRepeatIntervalMs = 50;
inline constexpr std::uint32_t kMaxKeysPerAction = 15;
inline constexpr std::uint32_t kFirstReadOfHeldPress = 0x80000000;

inline constexpr ResultCode kTooManyKeys = 0x80000002;
inline constexpr ResultCode kActionNotSettable = 0x80000001;

// Action bits.
inline constexpr std::uint32_t kActionSkip = 0x80000000;
inline constexpr std::uint32_t kActionMouseLeft = 0x1;
inline constexpr std::uint32_t kActionMouseRight = 0x2;
inline constexpr std::uint32_t kActionMouseMiddle = 0x4;
inline constexpr std::uint32_t kActionMouseExtra1 = 0x10;
inline constexpr std::uint32_t kActionMouseExtra2 = 0x20;

// Key codes with a fixed meaning.
inline constexpr std::uint32_t kKeyMouseLeft = 1;
inline constexpr std::uint32_t kKeyMouseRight = 2;
inline constexpr std::uint32_t kKeyMouseMiddle = 4;
inline constexpr std::uint32_t kKeyMouseExtra1 = 5;
inline constexpr std::uint32_t kKeyMouseExtra2 = 6;
inline constexpr std::uint32_t kKeyTouch = 7;
inline constexpr std::uint32_t kKeyWheelUp = 14;
inline constexpr std::uint32_t kKeyWheelDown = 15;
inline constexpr std::uint32_t kKeyWheelLeft = 142;
inline constexpr std::uint32_t kKeyWheelRight = 143;
inline constexpr std::uint32_t kFirstCombinedButton = 193;
inline constexpr std::uint32_t kLastCombinedButton = 215;

// Whole-screen rectangle of a click target without an object.
inline constexpr std::int32_t kWholeScreenLow = static_cast<std::int32_t>(0x80000000);
inline constexpr std::int32_t kWholeScreenHigh = 0x7FFFFFFF;

struct VirtualButton {
  std::uint32_t down = 0;
  std::uint32_t reported = 0;
  std::uint32_t presses = 0;
  std::uint32_t total = 0;
  std::uint32_t repeat_time = 0;
  std::uint32_t user_value = 0;
};

// What the buttons need from the rest of the engine; the shell installs the real answers.
class InputEnvironment {
 public:
  virtual ~InputEnvironment() = default;
  virtual std::uint32_t Now();
  virtual bool WindowActive();
  virtual bool WindowRestored();
  // Whether a touch point is down (key 7).
  virtual bool TouchDown();
  // The first touch point in engine coordinates while touching; false otherwise.
  virtual bool FirstTouchPoint(std::int32_t& x, std::int32_t& y);
  // The system state of a key (mouse buttons as they are, without swapping).
  virtual bool SystemKeyDown(std::uint32_t key);
  // The pointer in engine coordinates and the engine screen size.
  virtual void PointerPosition(std::int32_t& x, std::int32_t& y);
  virtual void ScreenSize(std::int32_t& width, std::int32_t& height);
};
// Null restores the default environment (the main window, the engine clock, the platform state).
void SetInputEnvironment(InputEnvironment* environment);
InputEnvironment& Environment();

// A display object as the click targets see it (the display-object manager implements it).
using DisplayObjectHandle = std::uint64_t;
struct TargetRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};
class ClickableObjects {
 public:
  virtual ~ClickableObjects() = default;
  virtual bool IsShown(DisplayObjectHandle object) = 0;
  virtual TargetRect Rectangle(DisplayObjectHandle object) = 0;
  virtual std::uint32_t SortKey(DisplayObjectHandle object) = 0;
  // The object's own hit test at a point relative to its rectangle's top-left.
  virtual bool HitTest(DisplayObjectHandle object, std::int32_t x, std::int32_t y) = 0;
  // The object's type code (0 background ... 10 knob); nothing when it cannot be named.
  virtual std::optional<std::uint32_t> ObjectType(DisplayObjectHandle object) {
    return (void)object, std::nullopt;
  }
};
// Null: no objects (object targets are never hit).
void SetClickableObjects(ClickableObjects* objects);

// A key code above 255 is a fatal script error.
void CheckVirtualKey(std::uint32_t key);

// Window-procedure side.
std::uint32_t OnVirtualButtonDown(std::uint32_t key);
void OnVirtualButtonUp(std::uint32_t key);
void CountPressWithoutDown(std::uint32_t key);
void CountInputEvent();
std::uint32_t GetInputEventCount();
const VirtualButton& GetVirtualButton(std::uint32_t key);

// Reading.
std::uint32_t ReadVirtualButton(std::uint32_t key);
std::uint32_t GetActionBits();
std::uint32_t TestInputBit(std::uint32_t bits, std::uint32_t key);
std::uint32_t CountActionPresses(std::uint32_t mask);
std::uint32_t PollInput(std::uint32_t key_priority, std::uint32_t click_priority);
// The mouse half of PollInput: the mouse-button bits when the click target of the priority is hit.
std::uint32_t PollClickInput(std::uint32_t click_priority);
std::uint32_t GetRepeatingMouseButtons(std::uint32_t click_priority);
std::uint32_t IsButtonRepeatDue(std::uint32_t key);
std::uint32_t GetButtonTotalPresses(std::uint32_t key);
// Sets a key's user value and returns the old one.
std::uint32_t SetButtonUserValue(std::uint32_t key, std::uint32_t value);

// Configuration.
ResultCode SetKeyAssignment(std::uint32_t action_bit, const std::vector<std::uint32_t>& keys);
std::vector<std::uint32_t> GetKeyAssignment(std::uint32_t action_bit);
void SetInputEnabled(std::uint32_t on);
std::uint32_t IsInputEnabled();
void SetSkipEnabled(std::uint32_t on);
void SetSkipForced(std::uint32_t on);
void SetReadKeysWhileInactive(std::uint32_t on);
void LatchSkipKeys();
std::uint32_t IsSkipActive();
std::uint32_t SetRightButtonAsLeft(std::uint32_t on);
std::uint32_t IsRightButtonAsLeft();
// Read once at start-up; exchanges keys 1 and 2 in the raw state.
void SetMouseButtonsSwapped(bool swapped);

// Targets.
void AddClickTarget(std::uint32_t priority);
void RemoveClickTarget(std::uint32_t priority);
void AddObjectClickTarget(DisplayObjectHandle object);
void RemoveObjectClickTarget(DisplayObjectHandle object);
std::uint32_t HitTestClickTarget(std::uint32_t priority);
void AddKeyTarget(std::uint32_t priority);
void RemoveKeyTarget(std::uint32_t priority);
std::uint32_t HasKeyFocus(std::uint32_t priority);
void AddInputLevel(std::uint32_t owner, std::uint32_t level);
void RemoveInputLevel(std::uint32_t owner);
std::uint32_t IsTopInputLevel(std::uint32_t level);
// Both target lists back to one whole-screen click target and one key-focus entry of priority 1.
void ResetInputTargets();

// The click targets, highest priority first, as the input-focus list shows them: a target with
// an object its objects can name carries the object's type, rectangle and whether it is shown.
struct ClickTargetView {
  std::uint32_t priority = 0;
  std::optional<std::uint32_t> object_type;
  TargetRect rect;
  bool shown = false;
};
std::vector<ClickTargetView> DescribeClickTargets();
// The key-focus entries, highest priority first.
std::vector<std::uint32_t> GetKeyTargets();

// Start-up: follows the system's key state and sets up both target lists.
void InitInput();
// Main-loop restart: every button field, both target lists, and the right button as itself.
void RestartInput();

// Resets.
void ResetVirtualButtons();
void ClearVirtualButtons();

// The raw state: 0x8000 while held (nothing while the window is inactive, unless allowed).
std::uint32_t GetRawKeyState(std::uint32_t key);

// Back to the state at process start (tests).
void ResetInputState();

}  // namespace kve
