// Keyboard and mouse input as scripts read it ($8010-$801F): the input switch, raw key states,
// press counts, the skip input, priority keys with their click targets and key focus, key
// assignments and automatic pointer moves; and click positions, user values of buttons, the
// keyboard state, reading keys while inactive and clicks sent to the main window ($8107, $8110,
// $8111, $8114, $811E).
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/window/key_state.h"
#include "platform/window/window.h"
#include "shell/instructions/shell_instructions.h"
#include "shell/main_window.h"
#include "shell/pointer_input.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

// The key under which a script priority registers its click target and key focus.
std::uint32_t PriorityKey(std::uint32_t priority) { return priority << 16 | 0xFFFF; }

std::uint32_t EnableInput(CThread& t) {
  SetInputEnabled(t.Pop());
  ClearVirtualButtons();
  return kHandlerNext;
}

std::uint32_t KeyHeld(CThread& t) {
  t.Push((GetRawKeyState(t.Pop()) >> 15) & 1);
  return kHandlerNext;
}

std::uint32_t TotalPresses(CThread& t) {
  std::uint32_t sum = 0;
  for (std::uint32_t key : ReadZeroEndedWords(t, t.Pop())) sum += GetButtonTotalPresses(key);
  t.Push(sum);
  return kHandlerNext;
}

std::uint32_t InputEventCount(CThread& t) {
  t.Push(GetInputEventCount());
  return kHandlerNext;
}

std::uint32_t EnableSkip(CThread& t) {
  SetSkipEnabled(t.Pop());
  return kHandlerNext;
}

std::uint32_t ForceSkip(CThread& t) {
  SetSkipForced(t.Pop());
  return kHandlerNext;
}

std::uint32_t LatchSkip(CThread&) {
  LatchSkipKeys();
  return kHandlerNext;
}

std::uint32_t SkipActive(CThread& t) {
  t.Push(IsSkipActive());
  return kHandlerNext;
}

// Presses made before the targets existed are read away.
std::uint32_t AddTargets(CThread& t) {
  const std::uint32_t key = PriorityKey(t.Pop());
  AddClickTarget(key);
  AddKeyTarget(key);
  PollInput(key, key);
  return kHandlerNext;
}

std::uint32_t RemoveTargets(CThread& t) {
  const std::uint32_t key = PriorityKey(t.Pop());
  PollInput(key, key);
  RemoveClickTarget(key);
  RemoveKeyTarget(key);
  return kHandlerNext;
}

std::uint32_t InputBits(CThread& t) {
  const std::uint32_t key = PriorityKey(t.Pop());
  t.Push(PollInput(key, key));
  return kHandlerNext;
}

std::uint32_t AssignKeys(CThread& t) {
  const std::uint32_t plist = t.Pop();
  const std::uint32_t action = t.Pop();
  // One key more than an action takes is enough to tell that the list is too long.
  const std::vector<std::uint32_t> keys = ReadZeroEndedWords(t, plist, kMaxKeysPerAction + 1);
  const ResultCode code = SetKeyAssignment(action, keys);
  if (code == kActionNotSettable) {
    ReportFatalScriptErrorF(t, "無効なスタンダードキー [ $%.8X ] が指定されました", action);
  }
  if (code == kTooManyKeys) {
    ReportFatalScriptErrorF(t,
                            "指定されたキー配列は長過ぎます\n\nキー配列の長さは [ %d ] "
                            "エレメント以内でなければなりません",
                            static_cast<int>(kMaxKeysPerAction));
  }
  return kHandlerNext;
}

std::uint32_t ActionPresses(CThread& t) {
  t.Push(CountActionPresses(t.Pop()));
  return kHandlerNext;
}

// Mouse buttons count while the priority holds the pointer, other buttons while it holds the
// key focus; presses are read (and so used up) only then.
std::uint32_t ButtonPresses(CThread& t) {
  const std::uint32_t button = t.Pop();
  const std::uint32_t key = PriorityKey(t.Pop());
  const bool mouse = button == kKeyMouseLeft || button == kKeyMouseRight;
  const bool focused = mouse ? HitTestClickTarget(key) != 0 : HasKeyFocus(key) != 0;
  t.Push(focused ? ReadVirtualButton(button) : 0);
  return kHandlerNext;
}

std::uint32_t RightAsLeft(CThread& t) {
  t.Push(SetRightButtonAsLeft(t.Pop()));
  return kHandlerNext;
}

std::uint32_t MovePointer(CThread& t) {
  const std::uint32_t cancel_on_user_move = t.Pop();
  const std::uint32_t rate = t.Pop();
  const std::uint32_t ms = t.Pop();
  const std::uint32_t easing = t.Pop();
  const auto y = static_cast<std::int32_t>(t.Pop());
  const auto x = static_cast<std::int32_t>(t.Pop());
  StartPointerMove(x, y, easing, ms, rate, cancel_on_user_move);
  return kHandlerNext;
}

std::uint32_t ClickPosition(CThread& t) {
  const std::uint32_t button = t.Pop();
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 8, t);
  std::int32_t position[2] = {0, 0};
  const std::uint32_t stored = GetClickPosition(position[0], position[1], button);
  if (stored != 0) std::memcpy(out, position, sizeof position);
  t.Push(stored);
  return kHandlerNext;
}

std::uint32_t ButtonUserValue(CThread& t) {
  const std::uint32_t value = t.Pop();
  t.Push(SetButtonUserValue(t.Pop(), value));
  return kHandlerNext;
}

// The system's keyboard state: 0x80 for each key held.
std::uint32_t KeyboardState(CThread& t) {
  std::uint8_t* out = AccessScriptMemory(t.Pop(), platform::kVirtualKeyCount, t);
  for (std::uint32_t key = 0; key < platform::kVirtualKeyCount; ++key) {
    out[key] = platform::IsVirtualKeyDown(key) ? 0x80 : 0;
  }
  return kHandlerNext;
}

std::uint32_t ReadKeysWhileInactive(CThread& t) {
  SetReadKeysWhileInactive(t.Pop());
  return kHandlerNext;
}

// A button's down and up messages and the wParam bit that says it is held.
struct ClickMessages {
  std::uint32_t button;
  std::uint32_t down;
  std::uint32_t up;
  std::uint64_t held;
  std::uint64_t extra;  // which extra button, in the high word of wParam
};
constexpr std::array<ClickMessages, 5> kClickMessages = {{
    {kKeyMouseLeft, platform::kMsgLeftButtonDown, platform::kMsgLeftButtonUp, platform::kMouseLeft,
     0},
    {kKeyMouseRight, platform::kMsgRightButtonDown, platform::kMsgRightButtonUp,
     platform::kMouseRight, 0},
    {kKeyMouseMiddle, platform::kMsgMiddleButtonDown, platform::kMsgMiddleButtonUp,
     platform::kMouseMiddle, 0},
    {kKeyMouseExtra1, platform::kMsgExtraButtonDown, platform::kMsgExtraButtonUp,
     platform::kMouseExtra1, 1},
    {kKeyMouseExtra2, platform::kMsgExtraButtonDown, platform::kMsgExtraButtonUp,
     platform::kMouseExtra2, 2},
}};
constexpr std::uint32_t kShiftKey = 0x10;
constexpr std::uint32_t kControlKey = 0x11;

// The click comes at the pointer's place in the client area, with Shift and Ctrl as held.
std::uint32_t SendClick(CThread& t) {
  const std::uint32_t button = t.Pop();
  const auto messages =
      std::find_if(kClickMessages.begin(), kClickMessages.end(),
                   [button](const ClickMessages& m) { return m.button == button; });
  if (messages == kClickMessages.end()) {
    t.Push(0);
    return kHandlerNext;
  }
  const platform::WindowId window = GetMainWindow();
  int x = 0;
  int y = 0;
  platform::GetPointerClientPosition(window, x, y);
  const std::int64_t position = static_cast<std::int64_t>(
      (static_cast<std::uint32_t>(y) & 0xFFFF) << 16 | (static_cast<std::uint32_t>(x) & 0xFFFF));
  std::uint64_t modifiers = 0;
  if (platform::IsVirtualKeyDown(kShiftKey)) modifiers |= platform::kMouseShift;
  if (platform::IsVirtualKeyDown(kControlKey)) modifiers |= platform::kMouseControl;
  const std::uint64_t extra = messages->extra << 16;
  platform::PostWindowMessage(window, messages->down, extra | modifiers | messages->held, position);
  platform::PostWindowMessage(window, messages->up, extra | modifiers, position);
  t.Push(1);
  return kHandlerNext;
}

}  // namespace

// Input and the pointer belong to the main thread (with the window).
void RegisterInputInstructions(InstructionTable& group, InstructionTable& system81) {
  system81[0x07] = MainThreadRow<ClickPosition>;
  system81[0x10] = MainThreadRow<ButtonUserValue>;
  system81[0x11] = MainThreadRow<KeyboardState>;
  system81[0x14] = MainThreadRow<ReadKeysWhileInactive>;
  system81[0x1E] = MainThreadRow<SendClick>;
  group[0x10] = MainThreadRow<EnableInput>;
  group[0x11] = MainThreadRow<KeyHeld>;
  group[0x12] = MainThreadRow<TotalPresses>;
  group[0x13] = MainThreadRow<InputEventCount>;
  group[0x14] = MainThreadRow<EnableSkip>;
  group[0x15] = MainThreadRow<ForceSkip>;
  group[0x16] = MainThreadRow<LatchSkip>;
  group[0x17] = MainThreadRow<SkipActive>;
  group[0x18] = MainThreadRow<AddTargets>;
  group[0x19] = MainThreadRow<RemoveTargets>;
  group[0x1A] = MainThreadRow<InputBits>;
  group[0x1B] = MainThreadRow<AssignKeys>;
  group[0x1C] = MainThreadRow<ActionPresses>;
  group[0x1D] = MainThreadRow<ButtonPresses>;
  group[0x1E] = MainThreadRow<RightAsLeft>;
  group[0x1F] = MainThreadRow<MovePointer>;
}

}  // namespace kve
