/*
 * Counts presses per virtual button and decides which script target may see them. Down and up
 * events change the buttons, and ReadVirtualButton hands out the count and clears it, so a press
 * goes to whoever reads first; the action and click masks are built from such reads. Click
 * targets, key targets and input levels are lists ranked from high to low and are judged from the
 * top. Time, window, pointer and key queries go through a replaceable InputEnvironment. The rest
 * of the state is one static InputState without a lock.
 */
#include "shell/virtual_buttons.h"

#include <algorithm>
#include <array>
#include <list>
#include <utility>

#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "platform/window/key_state.h"
#include "shell/main_window.h"
#include "shell/pointer_input.h"
#include "shell/touch_input.h"

namespace kve {
namespace {

constexpr std::uint32_t kRawDown = 0x8000;
// Runs parallel to kMouseBits: the same index means the same button in both.
constexpr std::uint32_t kMouseKeys[] = {kKeyMouseLeft, kKeyMouseRight, kKeyMouseMiddle,
                                        kKeyMouseExtra1, kKeyMouseExtra2};
constexpr std::uint32_t kMouseBits[] = {kActionMouseLeft, kActionMouseRight, kActionMouseMiddle,
                                        kActionMouseExtra1, kActionMouseExtra2};

struct ActionList {
  std::uint32_t bit;
  // SetKeyAssignment refuses the actions where this is false, which are the digits.
  bool settable;
  std::vector<std::uint32_t> keys;
};

// In the order in which GetActionBits looks at them; the skip list comes first and is not read
// there.
std::vector<ActionList> InitialActions() {
  std::vector<ActionList> actions = {
      {kActionSkip, true, {17}}, {0x40, true, {kKeyWheelUp}}, {0x80, true, {kKeyWheelDown}},
      {0x100, true, {13}},       {0x200, true, {32}},         {0x1000, true, {38}},
      {0x2000, true, {40}},      {0x4000, true, {37}},        {0x8000, true, {39}},
  };
  // Each digit has a key in the main row and one on the numeric pad: digit 3 gets bit 0x40000 with
  // keys 51 and 99. The 0 follows after the 9, at 0x2000000.
  for (std::uint32_t digit = 1; digit <= 9; ++digit)
    actions.push_back({0x10000u << (digit - 1), false, {48 + digit, 96 + digit}});
  actions.push_back({0x2000000, false, {48, 96}});
  actions.push_back({0x40000000, true, {9}});
  return actions;
}

// For an object the priority is taken once, when it is added, while the rectangle is fetched again
// in each hit test that reaches it. The has_object flag tells the kinds apart, since a plain
// target also has an object value.
struct ClickTarget {
  std::uint32_t priority = 0;
  TargetRect rect;
  bool has_object = false;
  DisplayObjectHandle object = 0;
};

// The level ranks the entry; the owner is what RemoveInputLevel searches for.
struct InputLevel {
  std::uint32_t owner = 0;
  std::uint32_t level = 0;
};

struct InputState {
  std::array<VirtualButton, kVirtualButtonCount> buttons{};
  std::vector<ActionList> actions = InitialActions();
  std::uint32_t input_enabled = 1;
  std::uint32_t skip_enabled = 1;
  std::uint32_t skip_forced = 0;
  // While set, a skip key that is merely held does not count; it takes a new press.
  std::uint32_t skip_latch = 0;
  // Nonzero lets GetRawKeyState answer while the window is not active.
  std::uint32_t read_while_inactive = 0;
  // Nonzero makes the right button act as the left one, and the right one read as up.
  std::uint32_t right_as_left = 0;
  bool buttons_swapped = false;
  std::uint32_t input_events = 0;
  std::list<ClickTarget> click_targets;
  std::list<std::uint32_t> key_targets;
  std::list<InputLevel> levels;
};

InputState& S() {
  static InputState state;
  return state;
}

InputEnvironment default_environment;
// Not null at any time, so callers use it unchecked. The object is not owned and must outlive its
// use.
InputEnvironment* environment = &default_environment;
// Null until SetClickableObjects is called; the target functions test it before use.
ClickableObjects* clickable_objects = nullptr;

bool IsMouseKey(std::uint32_t key) {
  return std::find(std::begin(kMouseKeys), std::end(kMouseKeys), key) != std::end(kMouseKeys);
}

// The pointer leads into the live list, which is how SetKeyAssignment changes an entry. It ends
// with the list when ResetInputState replaces it.
ActionList* FindAction(std::uint32_t bit) {
  for (ActionList& action : S().actions)
    if (action.bit == bit) return &action;
  return nullptr;
}

// The keys whose presses a bit of an action mask stands for.
std::vector<std::uint32_t> KeysOfBit(std::uint32_t bit) {
  // Mouse bits have no entry in the action list, so they are looked up first.
  for (std::size_t i = 0; i < std::size(kMouseBits); ++i)
    if (kMouseBits[i] == bit) return {kMouseKeys[i]};
  const ActionList* action = FindAction(bit);
  return action != nullptr ? action->keys : std::vector<std::uint32_t>{};
}

// 193 and 194 follow the current key assignment of their actions, while 195 and 196 have fixed
// members.
std::vector<std::uint32_t> CombinedMembers(std::uint32_t key) {
  switch (key) {
    case 193:
      return KeysOfBit(0x100);
    case 194:
      return KeysOfBit(0x200);
    case 195:
      return {38, kKeyWheelUp};
    case 196:
      return {40, kKeyWheelDown};
    default:
      return {};
  }
}

// A new node goes before the first node of lower or equal rank.
template <typename T, typename Rank>
void InsertRanked(std::list<T>& list, T node, Rank rank) {
  // Keeps the list in descending rank with the newest first among equals: a 3 added to 5, 3, 1
  // lands right after the 5.
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const T& other) { return rank(other) <= rank(node); });
  list.insert(it, std::move(node));
}

}  // namespace

std::uint32_t InputEnvironment::Now() { return GetEngineMilliseconds(); }
bool InputEnvironment::WindowActive() { return IsMainWindowActive() != 0; }
bool InputEnvironment::WindowRestored() { return IsMainWindowRestored() != 0; }
bool InputEnvironment::TouchDown() { return IsTouching(); }
bool InputEnvironment::FirstTouchPoint(std::int32_t& x, std::int32_t& y) {
  return GetFirstTouchPoint(x, y) != 0;
}
bool InputEnvironment::SystemKeyDown(std::uint32_t key) { return platform::IsVirtualKeyDown(key); }
void InputEnvironment::PointerPosition(std::int32_t& x, std::int32_t& y) {
  GetPointerPosition(x, y);
}
void InputEnvironment::ScreenSize(std::int32_t& width, std::int32_t& height) {
  GetEngineScreenSize(width, height);
}

void SetInputEnvironment(InputEnvironment* e) {
  environment = e != nullptr ? e : &default_environment;
}
InputEnvironment& Environment() { return *environment; }
void SetClickableObjects(ClickableObjects* objects) { clickable_objects = objects; }

// Every function that indexes the buttons with a caller's key calls this first; it is the range
// check of the array.
void CheckVirtualKey(std::uint32_t key) {
  if (key >= kVirtualButtonCount) AbortWithError("不正な仮想キーコードが指定されています");
}

// Returns 1 when the button was up before. Mouse buttons count each down event, even if the up was
// missed, while a keyboard key that is already down is ignored.
std::uint32_t OnVirtualButtonDown(std::uint32_t key) {
  CheckVirtualKey(key);
  VirtualButton& b = S().buttons[key];
  if (IsMouseKey(key)) {
    // Lets the next read flag this press as a first read again.
    b.reported = 0;
  } else if (b.down != 0) {
    return 0;  // the system's auto-repeat of a held key
  }
  ++b.presses;
  ++b.total;
  b.repeat_time = Environment().Now() + kFirstRepeatDelayMs;
  std::uint32_t was_down = b.down;
  b.down = 1;
  return was_down != 0 ? 0 : 1;
}

// The press count stays, so a key pressed and released between two reads is still reported.
void OnVirtualButtonUp(std::uint32_t key) {
  CheckVirtualKey(key);
  S().buttons[key].down = 0;
  S().buttons[key].reported = 0;
}

// For input without a down state of its own here, such as the start of a touch. As down is
// unchanged, such a press alone starts no repeat.
void CountPressWithoutDown(std::uint32_t key) {
  CheckVirtualKey(key);
  VirtualButton& b = S().buttons[key];
  ++b.presses;
  ++b.total;
  b.reported = 0;
}

void CountInputEvent() { ++S().input_events; }
std::uint32_t GetInputEventCount() { return S().input_events; }

const VirtualButton& GetVirtualButton(std::uint32_t key) {
  CheckVirtualKey(key);
  return S().buttons[key];
}

// Asks the environment for the present state and leaves the counts alone. An inactive window reads
// as no key held unless read_while_inactive is set.
std::uint32_t GetRawKeyState(std::uint32_t key) {
  CheckVirtualKey(key);
  InputEnvironment& env = Environment();
  if (!env.WindowActive() && S().read_while_inactive == 0) return 0;
  if (key == kKeyTouch) return env.TouchDown() ? kRawDown : 0;
  auto physical = [&](std::uint32_t k) {
    // XOR with 3 exchanges the codes 1 and 2, left and right.
    if (S().buttons_swapped && (k == kKeyMouseLeft || k == kKeyMouseRight)) k ^= 3;
    return env.SystemKeyDown(k);
  };
  bool down = false;
  if (S().right_as_left != 0 && key == kKeyMouseLeft)
    down = physical(kKeyMouseLeft) || physical(kKeyMouseRight);
  else if (S().right_as_left != 0 && key == kKeyMouseRight)
    down = false;
  else
    down = physical(key);
  return down ? kRawDown : 0;
}

// Reading consumes: the count goes back to 0. A press that is still held reads as 1 with
// kFirstReadOfHeldPress the first time and as 0 the next, until a new press comes.
std::uint32_t ReadVirtualButton(std::uint32_t key) {
  CheckVirtualKey(key);
  if (key >= kFirstCombinedButton && key <= kLastCombinedButton) {
    std::uint32_t sum = 0;
    std::uint32_t first_read = 0;
    for (std::uint32_t member : CombinedMembers(key)) {
      std::uint32_t r = ReadVirtualButton(member);
      // The flag is kept out of the sum and joined by OR, because adding it for two members would
      // carry into another bit.
      sum += r & ~kFirstReadOfHeldPress;
      first_read |= r & kFirstReadOfHeldPress;
    }
    return sum | first_read;
  }
  VirtualButton& b = S().buttons[key];
  // A key-up that went to another window.
  if (b.down != 0 && GetRawKeyState(key) == 0) OnVirtualButtonUp(key);
  std::uint32_t result = b.presses;
  if (b.down != 0 && b.reported == 0) {
    result |= kFirstReadOfHeldPress;
    b.reported = 1;
  }
  b.presses = 0;
  return result;
}

std::uint32_t GetActionBits() {
  std::uint32_t bits = 0;
  for (const ActionList& action : S().actions) {
    // Skip is decided by IsSkipActive, which PollInput asks separately.
    if (action.bit == kActionSkip) continue;
    for (std::uint32_t key : action.keys) {
      // Stops at the first pressed key, so presses of the action's remaining keys stay unread for
      // a later call.
      if (ReadVirtualButton(key) != 0) {
        bits |= action.bit;
        break;
      }
    }
  }
  return bits;
}

// Finds the mask bit of a key by a fixed table that SetKeyAssignment does not change. Key 51 maps
// to 16 + 51 - 49 = 18, the bit of digit 3; a key without a bit gives 0.
std::uint32_t TestInputBit(std::uint32_t bits, std::uint32_t key) {
  CheckVirtualKey(key);
  int bit = -1;
  switch (key) {
    case 1:
      bit = 0;
      break;
    case 2:
      bit = 1;
      break;
    case 4:
      bit = 2;
      break;
    case 5:
      bit = 4;
      break;
    case 6:
      bit = 5;
      break;
    case 9:
      bit = 30;
      break;
    case 14:
      bit = 6;
      break;
    case 15:
      bit = 7;
      break;
    case 37:
      bit = 14;
      break;
    case 38:
      bit = 12;
      break;
    case 39:
      bit = 15;
      break;
    case 40:
      bit = 13;
      break;
    case 48:
    case 96:
      bit = 25;
      break;
    case 193:
      bit = 8;
      break;
    case 194:
      bit = 9;
      break;
    default:
      if (key >= 49 && key <= 57) bit = static_cast<int>(16 + key - 49);
      if (key >= 97 && key <= 105) bit = static_cast<int>(16 + key - 97);
      break;
  }
  return bit < 0 ? 0 : (bits >> bit) & 1;
}

// Adds running totals, which reads do not clear, so calling it consumes nothing. A key assigned to
// two actions in the mask is counted for both.
std::uint32_t CountActionPresses(std::uint32_t mask) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < 32; ++i) {
    if ((mask >> i & 1) == 0) continue;
    for (std::uint32_t key : KeysOfBit(1u << i)) sum += S().buttons[key].total;
  }
  return sum;
}

// Without key focus the keyboard is not read at all, and its presses wait for a later poll. Mouse
// bits depend on the click priority alone.
std::uint32_t PollInput(std::uint32_t key_priority, std::uint32_t click_priority) {
  std::uint32_t bits = 0;
  if (HasKeyFocus(key_priority) != 0) {
    bits = GetActionBits();
    if (IsSkipActive() != 0) bits |= kActionSkip;
  }
  return bits | PollClickInput(click_priority);
}

// Buttons are read only when the target is hit; otherwise their presses remain for another target.
std::uint32_t PollClickInput(std::uint32_t click_priority) {
  std::uint32_t bits = 0;
  if (HitTestClickTarget(click_priority) != 0) {
    for (std::size_t i = 0; i < std::size(kMouseKeys); ++i)
      if (ReadVirtualButton(kMouseKeys[i]) != 0) bits |= kMouseBits[i];
  }
  return bits;
}

std::uint32_t IsButtonRepeatDue(std::uint32_t key) {
  CheckVirtualKey(key);
  VirtualButton& b = S().buttons[key];
  std::uint32_t now = Environment().Now();
  // The signed difference survives a wrap of the clock: now = 5 against a due time of 0xFFFFFFFB
  // is 10, so the repeat is due.
  if (b.down == 0 || static_cast<std::int32_t>(now - b.repeat_time) < 0) return 0;
  // Counted from now rather than from the missed due time, so a late poll yields one repeat and no
  // backlog.
  b.repeat_time = now + kRepeatIntervalMs;
  return 1;
}

std::uint32_t GetRepeatingMouseButtons(std::uint32_t click_priority) {
  if (HitTestClickTarget(click_priority) == 0) return 0;
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < std::size(kMouseKeys); ++i) {
    // Read before the repeat test because the read also releases a button whose up event was
    // missed. The repeat test then runs whatever the read gave, so the timer moves on.
    bool pressed = ReadVirtualButton(kMouseKeys[i]) != 0;
    if (IsButtonRepeatDue(kMouseKeys[i]) != 0 || pressed) bits |= kMouseBits[i];
  }
  return bits;
}

std::uint32_t GetButtonTotalPresses(std::uint32_t key) {
  CheckVirtualKey(key);
  return S().buttons[key].total;
}

// Returns the value that was stored before.
std::uint32_t SetButtonUserValue(std::uint32_t key, std::uint32_t value) {
  CheckVirtualKey(key);
  return std::exchange(S().buttons[key].user_value, value);
}

// Everything is checked before the assignment, so an error leaves the old keys. A key out of range
// aborts instead of returning a code, and an empty list is accepted and leaves the action without
// keys.
ResultCode SetKeyAssignment(std::uint32_t action_bit, const std::vector<std::uint32_t>& keys) {
  ActionList* action = FindAction(action_bit);
  if (action == nullptr || !action->settable) return kActionNotSettable;
  // The list ends at its first 0, as the zero-terminated lists scripts pass do.
  std::vector<std::uint32_t> list(keys.begin(), std::find(keys.begin(), keys.end(), 0u));
  if (list.size() > kMaxKeysPerAction) return kTooManyKeys;
  for (std::uint32_t key : list) CheckVirtualKey(key);
  action->keys = std::move(list);
  return 0;
}

// Also answers for mouse bits and for actions that cannot be set; an unknown bit gives an empty
// list.
std::vector<std::uint32_t> GetKeyAssignment(std::uint32_t action_bit) {
  return KeysOfBit(action_bit);
}

void SetInputEnabled(std::uint32_t on) { S().input_enabled = on; }
std::uint32_t IsInputEnabled() { return S().input_enabled; }
void SetSkipEnabled(std::uint32_t on) { S().skip_enabled = on; }
void SetSkipForced(std::uint32_t on) { S().skip_forced = on; }
void SetReadKeysWhileInactive(std::uint32_t on) { S().read_while_inactive = on; }

// Reading the keys throws away presses already counted, so only a press made after this call can
// activate skipping while the latch holds.
void LatchSkipKeys() {
  S().skip_latch = 1;
  for (std::uint32_t key : KeysOfBit(kActionSkip)) ReadVirtualButton(key);
}

// Starts from the forced flag and adds the keys if the window is active and input enabled. Without
// the latch a held key is enough; with it a new press is needed. A positive answer is the value of
// skip_enabled, so disabling also overrides the forced flag.
std::uint32_t IsSkipActive() {
  std::uint32_t result = S().skip_forced;
  InputEnvironment& env = Environment();
  if (env.WindowActive() && S().input_enabled != 0) {
    bool held_any = false;
    for (std::uint32_t key : KeysOfBit(kActionSkip)) {
      bool held = GetRawKeyState(key) != 0;
      held_any = held_any || held;
      if (S().skip_latch != 0) {
        // The read comes first so that the press is consumed even when the window is not restored.
        if (ReadVirtualButton(key) != 0 && env.WindowRestored()) result = 1;
      } else if (held && env.WindowRestored()) {
        return S().skip_enabled;
      }
    }
    // The latch ends once no skip key is held.
    if (!held_any) S().skip_latch = 0;
  }
  return result != 0 ? S().skip_enabled : 0;
}

// A value above 1 changes nothing and returns 0.
std::uint32_t SetRightButtonAsLeft(std::uint32_t on) {
  if (on > 1) return 0;
  S().right_as_left = on;
  return 1;
}
std::uint32_t IsRightButtonAsLeft() { return S().right_as_left; }
void SetMouseButtonsSwapped(bool swapped) { S().buttons_swapped = swapped; }

void AddClickTarget(std::uint32_t priority) {
  ClickTarget target;
  target.priority = priority;
  // Covers the whole screen range, so such a target stops the search for all targets ranked below
  // it.
  target.rect = {kWholeScreenLow, kWholeScreenLow, kWholeScreenHigh, kWholeScreenHigh};
  InsertRanked(S().click_targets, target, [](const ClickTarget& t) { return t.priority; });
}

// Removes one entry per call, the first match, so repeated additions need as many removals.
void RemoveClickTarget(std::uint32_t priority) {
  auto& list = S().click_targets;
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const ClickTarget& t) { return t.priority == priority; });
  if (it != list.end()) list.erase(it);
}

void AddObjectClickTarget(DisplayObjectHandle object) {
  ClickTarget target;
  target.has_object = true;
  target.object = object;
  if (clickable_objects != nullptr) {
    // The rank is fixed here; a later change of the sort key does not move the target in the list.
    target.priority = clickable_objects->SortKey(object);
    target.rect = clickable_objects->Rectangle(object);
  }
  InsertRanked(S().click_targets, target, [](const ClickTarget& t) { return t.priority; });
}

void RemoveObjectClickTarget(DisplayObjectHandle object) {
  auto& list = S().click_targets;
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const ClickTarget& t) { return t.has_object && t.object == object; });
  if (it != list.end()) list.erase(it);
}

// Walks down from the highest rank, and the first target that covers the pointer decides: 1 if it
// has the asked priority, else 0. With a shown object of rank 5 under the pointer, a question for
// rank 1 gets 0; beside the object the whole-screen target of rank 1 answers 1.
std::uint32_t HitTestClickTarget(std::uint32_t priority) {
  if (S().input_enabled == 0) return 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  Environment().PointerPosition(x, y);
  Environment().ScreenSize(width, height);
  bool on_screen = x >= 0 && x < width && y >= 0 && y < height;
  for (ClickTarget& target : S().click_targets) {
    if (target.has_object) {
      // A hidden object, or any object while the pointer is off the screen, does not block the
      // targets below it.
      if (!on_screen || clickable_objects == nullptr || !clickable_objects->IsShown(target.object))
        continue;
      target.rect = clickable_objects->Rectangle(target.object);
    }
    // Ranks only fall from here on, so no later target can match.
    if (target.priority < priority) return 0;
    const TargetRect& r = target.rect;
    // The right and bottom edges lie outside. An object is then asked about the point relative to
    // its own corner, so parts of its rectangle can let the pointer through.
    bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    bool covers = inside && (!target.has_object ||
                             clickable_objects->HitTest(target.object, x - r.left, y - r.top));
    if (covers) return target.priority == priority ? 1 : 0;
  }
  return 0;
}

void AddKeyTarget(std::uint32_t priority) {
  InsertRanked(S().key_targets, priority, [](std::uint32_t p) { return p; });
}

// Removes one of several equal entries.
void RemoveKeyTarget(std::uint32_t priority) {
  auto& list = S().key_targets;
  auto it = std::find(list.begin(), list.end(), priority);
  if (it != list.end()) list.erase(it);
}

// Priorities at or above the top entry have focus: with 5 on top, 5 and 7 do and 3 does not. An
// empty list gives focus to all.
std::uint32_t HasKeyFocus(std::uint32_t priority) {
  if (S().input_enabled == 0) return 0;
  return S().key_targets.empty() || S().key_targets.front() <= priority ? 1 : 0;
}

void AddInputLevel(std::uint32_t owner, std::uint32_t level) {
  InsertRanked(S().levels, InputLevel{owner, level}, [](const InputLevel& l) { return l.level; });
}

// Takes away every level of the owner, not just the newest.
void RemoveInputLevel(std::uint32_t owner) {
  S().levels.remove_if([&](const InputLevel& l) { return l.owner == owner; });
}

// The same comparison as for key focus, but disabled input has no effect on it.
std::uint32_t IsTopInputLevel(std::uint32_t level) {
  return S().levels.empty() || S().levels.front().level <= level ? 1 : 0;
}

// Leaves one click target and one key target of priority 1 as the base. The input levels are not
// touched.
void ResetInputTargets() {
  S().click_targets.clear();
  S().key_targets.clear();
  AddClickTarget(1);
  AddKeyTarget(1);
}

// Lists the targets in hit-test order with rectangles fetched now, not the cached ones. An object
// that yields no type keeps the default rectangle and shown value.
std::vector<ClickTargetView> DescribeClickTargets() {
  std::vector<ClickTargetView> views;
  for (const ClickTarget& target : S().click_targets) {
    ClickTargetView view;
    view.priority = target.priority;
    if (target.has_object && clickable_objects != nullptr) {
      view.object_type = clickable_objects->ObjectType(target.object);
      if (view.object_type) {
        view.rect = clickable_objects->Rectangle(target.object);
        view.shown = clickable_objects->IsShown(target.object);
      }
    }
    views.push_back(view);
  }
  return views;
}

std::vector<std::uint32_t> GetKeyTargets() {
  return {S().key_targets.begin(), S().key_targets.end()};
}

void InitInput() {
  platform::TrackVirtualKeys();
  // The desktop applies its own button swap before the engine sees the buttons.
  SetMouseButtonsSwapped(false);
  ResetInputTargets();
}

// Key assignments, enable flags and input levels survive this; ResetInputState is the call that
// clears them.
void RestartInput() {
  ResetVirtualButtons();
  ResetInputTargets();
  SetRightButtonAsLeft(0);
}

// Also zeroes the running totals and user values, which ClearVirtualButtons keeps.
void ResetVirtualButtons() { S().buttons.fill(VirtualButton{}); }

void ClearVirtualButtons() {
  for (VirtualButton& b : S().buttons) {
    b.down = 0;
    b.reported = 0;
    b.presses = 0;
    b.repeat_time = 0;
  }
}

// Restores the initial key assignments and leaves the target lists empty until ResetInputTargets
// runs. The environment and the clickable objects are stored outside this state and stay
// installed.
void ResetInputState() { S() = InputState{}; }

}  // namespace kve
