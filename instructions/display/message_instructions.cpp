// $9090-$909F: messages and the message options; $9190, $9192 and $9290: the laid-out messages.
// The message rows build their procedure through the message procedure builder and wait on it;
// a row that fails leaves no procedure on the thread.
#include <array>
#include <cstring>
#include <vector>

#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "text/messages/image_characters.h"
#include "text/messages/message_settings.h"
#include "text/messages/wait_mark.h"
#include "text/procedures/message_procedure_builder.h"

namespace kve {
namespace {

// Reads the same 32 bits as signed, which the %d messages below need: a word of 0xFFFFFFFF is
// shown as -1.
std::int32_t S(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Shared last step of the message rows. Two codes from CreateMessageProcedure end the script, each
// with its own message; any other code returns kHandlerReexamine, so the thread looks at its new
// procedure at once instead of moving on to the next instruction.
std::uint32_t RunMessage(CThread& t, const MessageRequest& request) {
  const std::uint32_t code = CreateMessageProcedure(t, request);
  if (code == kMessageNoWindow) ReportFatalScriptError(display_messages::kWindowHandle, t);
  if (code == kMessageNoFont) ReportFatalScriptError(display_messages::kNoFont, t);
  return kHandlerReexamine;
}

// The plain message has the shortest argument list. What it has no argument for, such as ruby,
// line rules and shadow, stays as MessageRequest constructs it.
std::uint32_t DisplayMessage(CThread& t) {
  const auto [window, text, colour, no_wait, wait_at_end, accept_skip] =
      PopArguments<Handle, Text, Word, Word, Word, Word>(t);
  MessageRequest request;
  request.window = window;
  request.text = text;
  request.colour = colour;
  request.no_wait = no_wait != 0;
  request.wait_at_end = wait_at_end != 0;
  request.accept_skip = accept_skip != 0;
  // This row takes no argument for clicks, so they are always accepted; the laid-out and styled
  // rows let the script choose.
  request.accept_click = true;
  request.kind = kMessagePlain;
  return RunMessage(t, request);
}

// The setter does the range checks itself, and its code tells which of the two arguments the error
// message must quote.
std::uint32_t SetInputMode(CThread& t) {
  const auto [mode, value] = PopArguments<Word, Word>(t);
  const std::uint32_t code = messages::SetMessageInputMode(mode, value);
  if (code == 0x80000004)
    ReportFatalScriptErrorF(t, "無効なモード [ %d ] が指定されました", S(mode));
  if (code == 0x80000005)
    ReportFatalScriptErrorF(t, "無効なプライオリティ [ %d ] が指定されました", S(value));
  return kHandlerNext;
}

// The setter is a template argument, so each table entry gets its own plain handler function
// without a wrapper written by hand. These setters return nothing, so the row has no failure to
// report.
template <void (*Setter)(std::uint32_t)>
std::uint32_t OneValueRow(CThread& t) {
  const auto [value] = PopArguments<Word>(t);
  Setter(value);
  return kHandlerNext;
}

// Both words have the same type, so swapping them would still compile; they reach the setter in
// the order the argument list names them.
template <void (*Setter)(std::uint32_t, std::uint32_t)>
std::uint32_t TwoValueRow(CThread& t) {
  const auto [first, second] = PopArguments<Word, Word>(t);
  Setter(first, second);
  return kHandlerNext;
}

// The step count goes through CheckSplitCount before the setter is called, so a refused count
// never changes the setting. The setter's own result is dropped.
template <std::uint32_t (*Setter)(std::int32_t, std::int32_t)>
std::uint32_t StepsRow(CThread& t) {
  const auto [steps, ms] = PopArguments<Word, Int>(t);
  CheckSplitCount(steps, t);
  Setter(S(steps), ms);
  return kHandlerNext;
}

// Replaces the wait mark's frames with an array of bitmap handles read from script memory, four
// bytes each: a count of 3 needs 12 bytes. The size is computed in 64 bits, because a count of
// 0x40000000 would wrap to 0 in 32. A count of 0 touches no memory but still reaches the setter,
// with an empty list.
std::uint32_t SetWaitMarkFrames(CThread& t) {
  const auto [count, pointer] = PopArguments<Word, Word>(t);
  // The script's memory must hold the whole array before anything is copied.
  const std::uint8_t* words =
      count > 0 ? AccessScriptMemory(pointer, std::uint64_t{count} * 4, t) : nullptr;
  // Allocated only after the range check, so a count that the script's memory cannot back never
  // asks for the space.
  std::vector<std::uint32_t> bitmaps(count);
  // A byte copy needs no alignment from the script's pointer. The test keeps the null pointer of
  // an empty list away from memcpy.
  if (count > 0) std::memcpy(bitmaps.data(), words, std::size_t{count} * 4);
  std::uint32_t failing = 0;
  // Here 0 means failure, unlike the code-returning setters in this file, where 0 is success. On
  // failure the message quotes the handle left in failing.
  if (messages::SetMessageWaitMarkFrames(count, bitmaps, &failing) == 0) {
    ReportFatalScriptErrorF(
        t, "指定されたビットマップ [ %d ] は存在しないか、スクリーンと互換性がありません",
        S(failing));
  }
  return kHandlerNext;
}

// A refused position does not end the script; the outcome is pushed and the script decides what to
// do.
std::uint32_t SetWaitMarkPos(CThread& t) {
  const auto [mode, x, y] = PopArguments<Word, Int, Int>(t);
  const std::uint32_t code = messages::SetMessageWaitMarkPos(mode, x, y);
  // Success pushes 0, code 0x80000008 pushes 1, and every other code pushes 0xFFFFFFFF, which is
  // -1 when read as signed.
  t.Push(code == 0 ? 0 : code == 0x80000008 ? 1 : 0xFFFFFFFF);
  return kHandlerNext;
}

std::uint32_t SetShadowOffset(CThread& t) {
  const auto [x, y, density] = PopArguments<Int, Int, Word>(t);
  // The sign must be tested before the casts below: an x of -1 would otherwise reach the setter as
  // 4294967295. Zero is allowed on both axes.
  if (x < 0 || y < 0) ReportFatalScriptErrorF(t, "無効な座標 [ %d , %d ] が指定されました", x, y);
  // 256 itself is accepted and 257 is refused. The comparison is unsigned, so a negative number
  // from the script is refused as well.
  if (density > 256) ReportFatalScriptErrorF(t, "無効な濃度 [ %d ] が指定されました", S(density));
  messages::SetMessageShadowOffset(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                   density);
  return kHandlerNext;
}

// The setter checks both arguments. Two of its codes concern the bitmap, one for an invalid handle
// and one for a bitmap that does not fit, so the message can tell them apart.
std::uint32_t SetImageChars(CThread& t) {
  const auto [count, bitmap] = PopArguments<Word, Bitmap>(t);
  const std::uint32_t code = messages::SetMessageImageChars(count, bitmap);
  if (code == 0x80000001)
    ReportFatalScriptErrorF(t, "無効な文字数 [ %d ] が指定されました", S(count));
  if (code == 0x80000002)
    ReportFatalScriptErrorF(t, "無効なビットマップ [ %d ] が指定されました", S(bitmap));
  if (code == 0x80000003)
    ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] は適合しません", S(bitmap));
  return kHandlerNext;
}

// The four input flags, in the rows' order.
void SetInputFlags(MessageRequest* request, std::uint32_t no_wait, std::uint32_t wait_at_end,
                   std::uint32_t accept_skip, std::uint32_t accept_click) {
  request->no_wait = no_wait != 0;
  request->wait_at_end = wait_at_end != 0;
  request->accept_skip = accept_skip != 0;
  request->accept_click = accept_click != 0;
}

// Kind 0 with the row's values; the shadow is the message shadow unless no_shadow is set.
std::uint32_t RunLaidOutMessage(CThread& t, std::uint32_t window, const char* text,
                                std::uint32_t colour, std::uint32_t no_shadow,
                                const std::array<std::uint32_t, 4>& input_flags, std::uint32_t ruby,
                                std::uint32_t line_rules) {
  MessageRequest request;
  request.window = window;
  request.text = text;
  request.colour = colour;
  request.no_shadow = no_shadow != 0;
  request.show_ruby = ruby != 0;
  request.line_rules = line_rules != 0;
  // The array is read by position: no_wait, wait_at_end, accept_skip, accept_click. Callers must
  // fill it in this order, since the compiler cannot notice a swap.
  SetInputFlags(&request, input_flags[0], input_flags[1], input_flags[2], input_flags[3]);
  request.kind = kMessageLaidOut;
  return RunMessage(t, request);
}

// Passes 0 for no_shadow, so the message shadow applies. The last argument has no effect, but it
// must stay in the list so that it is popped with the others.
std::uint32_t DisplayMessageEx(CThread& t) {
  const auto [window, text, colour, no_wait, wait_at_end, accept_skip, accept_click, ruby,
              line_rules, ignored] =
      PopArguments<Handle, Text, Word, Word, Word, Word, Word, Word, Word, Word>(t);
  return RunLaidOutMessage(t, window, text, colour, 0,
                           {no_wait, wait_at_end, accept_skip, accept_click}, ruby, line_rules);
}

// Takes one argument more than DisplayMessageEx: no_shadow sits between colour and no_wait and
// moves all later arguments by one place.
std::uint32_t DisplayMessageExFlat(CThread& t) {
  const auto [window, text, colour, no_shadow, no_wait, wait_at_end, accept_skip, accept_click,
              ruby, line_rules, ignored] =
      PopArguments<Handle, Text, Word, Word, Word, Word, Word, Word, Word, Word, Word>(t);
  return RunLaidOutMessage(t, window, text, colour, no_shadow,
                           {no_wait, wait_at_end, accept_skip, accept_click}, ruby, line_rules);
}

// Fills its own request instead of using RunLaidOutMessage, because the ruby colour and the whole
// shadow style come from the script here rather than from the message settings.
std::uint32_t DisplayMessageStyled(CThread& t) {
  const auto [window, text, colour, ruby, ruby_colour, line_rules, mode, x, y, shadow_colour,
              density, no_wait, wait_at_end, accept_skip, accept_click] =
      PopArguments<Handle, Text, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word,
                   Word, Word>(t);
  MessageRequest request;
  request.window = window;
  request.text = text;
  request.colour = colour;
  request.ruby_colour = ruby_colour;
  request.show_ruby = ruby != 0;
  request.line_rules = line_rules != 0;
  request.shadow = messages::TextShadowStyle{mode, x, y, shadow_colour, density};
  SetInputFlags(&request, no_wait, wait_at_end, accept_skip, accept_click);
  request.kind = kMessageStyled;
  return RunMessage(t, request);
}

// The first column is the low byte of the instruction, so 0x90 stands for $9090. There is no entry
// for 0x93.
constexpr InstructionRow kRows[] = {
    {0x90, DisplayMessage, "DISPLAY_MESSAGE"},
    {0x91, SetInputMode, "SET_MESSAGE_INPUT_MODE"},
    {0x92, OneValueRow<messages::SetMessageNoRedraw>, "SET_MESSAGE_NO_REDRAW"},
    {0x94, OneValueRow<messages::SetMessageCharWait>, "SET_MESSAGE_CHAR_WAIT"},
    {0x95, StepsRow<messages::SetMessageScrollSpeed>, "SET_MESSAGE_SCROLL_SPEED"},
    {0x96, StepsRow<messages::SetMessageClearFade>, "SET_MESSAGE_CLEAR_FADE"},
    {0x97, TwoValueRow<messages::SetMessageAutoMode>, "SET_MESSAGE_AUTO_MODE"},
    {0x98, SetWaitMarkFrames, "SET_MESSAGE_WAIT_MARK_FRAMES"},
    {0x99, OneValueRow<messages::SetMessageWaitMarkInterval>, "SET_MESSAGE_WAIT_MARK_INTERVAL"},
    {0x9A, SetWaitMarkPos, "SET_MESSAGE_WAIT_MARK_POS"},
    {0x9B, TwoValueRow<messages::SetMessageMinimumTime>, "SET_MESSAGE_MINIMUM_TIME"},
    {0x9C, OneValueRow<messages::EnableMessageShadow>, "ENABLE_MESSAGE_SHADOW"},
    {0x9D, SetShadowOffset, "SET_MESSAGE_SHADOW_OFFSET"},
    {0x9E, SetImageChars, "SET_MESSAGE_IMAGE_CHARS"},
    {0x9F, OneValueRow<messages::SetMessageEndOnInput>, "SET_MESSAGE_END_ON_INPUT"},
};

// Low bytes under $91: 0x90 is $9190 and 0x92 is $9192.
constexpr InstructionRow kRows91[] = {
    {0x90, DisplayMessageEx, "DISPLAY_MESSAGE_EX"},
    {0x92, DisplayMessageExFlat, "DISPLAY_MESSAGE_EX_FLAT"},
};

// Low byte 0x90 occurs in all three tables, so each table must be registered under its own high
// byte.
constexpr InstructionRow kRows92[] = {
    {0x90, DisplayMessageStyled, "DISPLAY_MESSAGE_STYLED"},
};

}  // namespace

// The spans point at constant arrays with static storage, so they stay valid for the whole run and
// callers own nothing.
std::span<const InstructionRow> MessageInstructionRows() { return kRows; }
std::span<const InstructionRow> LaidOutMessageInstructionRows() { return kRows91; }
std::span<const InstructionRow> StyledMessageInstructionRows() { return kRows92; }

}  // namespace kve
