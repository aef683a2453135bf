// $B010-$B01F: script-made child windows with their own pictures, into which scripts draw
// bitmaps and text, and their scroll-bar parameters.
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/shell/shell_row_support.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "shell/windows/child_windows.h"

namespace kve {
namespace {

// Rows that turn script arguments into calls on a child window and turn the answer into a fatal
// message or a result on the thread's stack. Creating a window pushes the handle that the other
// rows take back as an argument. Answers come in two forms: simple operations give 0 for failure,
// mostly checked by RequireDone, while the others give a code that a switch maps to the message
// for the argument at fault. Fatal script reports do not return, so those cases have no break, and
// results are pushed only after the failures are ruled out. This text is shared by drawing and
// copying a bitmap.
constexpr char kModeMismatch[] =
    "画面モードとビットマップ [ %d ] のピクセルモードには互換性がありません";
// Shared by setting and getting a parameter. The number is printed as eight hexadecimal digits, so
// 16 appears as $00000010.
constexpr char kBadParamNumber[] = "無効なパラメータ番号 [ $%08X ] が指定されました";

// Common end of both creating rows: makes the window, reports a refused size or too many windows,
// and leaves the new handle on the stack for the script.
std::uint32_t Create(CThread& t, const char* title, std::int32_t x, std::int32_t y,
                     std::int32_t width, std::int32_t height, std::uint32_t flags) {
  std::uint32_t handle = 0;
  switch (CreateChildWindow(&handle, title, x, y, width, height, flags)) {
    case 0x80000001:
      ReportFatalScriptErrorF(t, "無効なウィンドウサイズ [ %d , %d ] が指定されました", width,
                              height);
    case 0x80000002:
      ReportFatalScriptError("これ以上、チャイルドウィンドウを生成することはできません", t);
    default:
      break;
  }
  t.Push(handle);
  return kHandlerNext;
}

std::uint32_t CreateChildWindowRow(CThread& t) {
  const auto [title, x, y, width, height] = PopArguments<Text, Int, Int, Int, Int>(t);
  // The plain form is the extended one with no flags set.
  return Create(t, title, x, y, width, height, 0);
}

std::uint32_t CreateChildWindowExRow(CThread& t) {
  const auto [title, x, y, width, height, flags] = PopArguments<Text, Int, Int, Int, Int, Word>(t);
  return Create(t, title, x, y, width, height, flags);
}

std::uint32_t DeleteChildWindowRow(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  // Tests the answer itself instead of using RequireDone because deletion has its own message for
  // a bad handle.
  if (DeleteChildWindow(handle) == 0)
    ReportFatalScriptError("無効なチャイルドチャイルドウィンドウハンドルが指定されました", t);
  return kHandlerNext;
}

// The operations that answer 1 done, 0 for a handle that names no window.
void RequireDone(std::uint32_t done, CThread& t) {
  if (done == 0) ReportChildWindowHandle(t);
}

std::uint32_t ShowChildWindowRow(CThread& t) {
  const auto [handle, show] = PopArguments<Handle, Word>(t);
  RequireDone(ShowChildWindow(handle, show), t);
  return kHandlerNext;
}

std::uint32_t SetChildWindowTitleRow(CThread& t) {
  const auto [handle, title] = PopArguments<Handle, Text>(t);
  RequireDone(SetChildWindowTitle(handle, title), t);
  return kHandlerNext;
}

std::uint32_t MoveChildWindowRow(CThread& t) {
  const auto [handle, x, y] = PopArguments<Handle, Int, Int>(t);
  RequireDone(MoveChildWindow(handle, x, y), t);
  return kHandlerNext;
}

std::uint32_t GetChildWindowPosRow(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  // Filled by the call below; the pushes come after RequireDone, so a handle that names no window
  // does not hand the script these zeros as a position.
  std::int32_t point[2] = {0, 0};
  RequireDone(GetChildWindowPos(handle, point), t);
  // The x value goes on first and y last, so y is on top of the stack and is the first one popped.
  // A window at 30, 40 leaves 40 on top.
  t.Push(static_cast<std::uint32_t>(point[0]));
  t.Push(static_cast<std::uint32_t>(point[1]));
  return kHandlerNext;
}

std::uint32_t ClearChildWindowRow(CThread& t) {
  const auto [handle, colour] = PopArguments<Handle, Word>(t);
  RequireDone(ClearChildWindow(handle, colour), t);
  return kHandlerNext;
}

std::uint32_t DrawBitmapToChildWindowRow(CThread& t) {
  const auto [handle, x, y, bitmap, mode, level] =
      PopArguments<Handle, Int, Int, Bitmap, Word, Word>(t);
  // These checks look only at the arguments and run before the window is touched, so a bad bitmap
  // number, mode or level is reported ahead of a bad handle.
  CheckBitmapNumber(bitmap, t);
  CheckEffectMode(mode, t);
  CheckEffectLevel(level, t);
  // The number is popped unsigned; the draw call and the %d messages take it signed, so it is
  // converted once, after its check.
  const auto number = static_cast<std::int32_t>(bitmap);
  // A bitmap that does not exist, a pixel mode that does not match the screen, a position outside
  // the client area and a bad handle each get their own message; any other code lets the script go
  // on.
  switch (DrawBitmapToChildWindow(handle, x, y, number, mode, level)) {
    case 0x80000003:
      ReportFatalScriptErrorF(t, display_messages::kBitmapMissing, number);
    case 0x80000004:
      ReportFatalScriptErrorF(t, kModeMismatch, number);
    case 0x80000007:
      ReportFatalScriptErrorF(
          t, "指定された出力座標 [ %d , %d ] ではチャイルドウィンドウのクライアント外になります", x,
          y);
    case kChildWindowBadHandle:
      ReportChildWindowHandle(t);
    default:
      return kHandlerNext;
  }
}

std::uint32_t DrawChildWindowTextRow(CThread& t) {
  const auto [handle, x, y, text, font, size, width, bold, proportional, colour] =
      PopArguments<Handle, Int, Int, Text, Word, Int, Int, Word, Word, Word>(t);
  // The font number is checked before the draw call, which can still refuse it with 0x8000000B;
  // both the check and that case are needed to cover the refusals.
  CheckFontNumber(font, t);
  ChildWindowTextStyle style;
  style.colour = colour;
  style.width_rate = width;
  style.bold = bold;
  // The style takes a true or false value here, so any nonzero word turns proportional text on,
  // while bold is passed on as the script gave it.
  style.proportional = proportional != 0;
  std::int32_t extent = 0;
  // Size, width and font refusals name the value at fault. Other codes leave the switch and go on
  // to push the extent.
  switch (DrawChildWindowText(handle, x, y, text, static_cast<std::int32_t>(font), size, style,
                              &extent)) {
    case 0x80000009:
      ReportFatalScriptErrorF(t, display_messages::kFontSize, size);
    case 0x8000000A:
      ReportFatalScriptErrorF(t, display_messages::kFontWidth, width);
    case 0x8000000B:
      ReportFatalScriptErrorF(t, display_messages::kFontNumber, static_cast<std::int32_t>(font));
    case kChildWindowBadHandle:
      ReportChildWindowHandle(t);
    default:
      break;
  }
  // The script gets one result, the extent reported by the draw call; it stays 0 if the call does
  // not set it.
  t.Push(static_cast<std::uint32_t>(extent));
  return kHandlerNext;
}

std::uint32_t CopyBitmapToChildWindowRow(CThread& t) {
  const auto [handle, x, y, bitmap, source_x, source_y, width, height] =
      PopArguments<Handle, Int, Int, Bitmap, Int, Int, Int, Int>(t);
  CheckBitmapNumber(bitmap, t);
  const auto number = static_cast<std::int32_t>(bitmap);
  // Unlike drawing, copying takes a source position and a size and no effect mode or level. It
  // therefore has two more refusals: 0x80000008 for the size and 0x8000000E for a source position
  // outside the bitmap, told apart from 0x80000007 for the destination.
  switch (CopyBitmapToChildWindow(handle, x, y, number, source_x, source_y, width, height)) {
    case 0x80000003:
      ReportFatalScriptErrorF(t, display_messages::kBitmapMissing, number);
    case 0x80000004:
      ReportFatalScriptErrorF(t, kModeMismatch, number);
    case 0x80000007:
      ReportFatalScriptErrorF(
          t, "指定されたコピー先座標 [ %d , %d ] はチャイルドウィンドウのクライアント外になります",
          x, y);
    case 0x80000008:
      ReportFatalScriptErrorF(t, "指定されたコピー幅 [ %d , %d ] は無効な値です", width, height);
    case 0x8000000E:
      ReportFatalScriptErrorF(
          t, "指定されたコピー元座標 [ %d , %d ] はコピー元ビットマップの外になります", source_x,
          source_y);
    case kChildWindowBadHandle:
      ReportChildWindowHandle(t);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetChildWindowCopyTextRow(CThread& t) {
  const auto [handle, text] = PopArguments<Handle, Text>(t);
  // Only a bad handle stops the script; any other answer is dropped and nothing is pushed.
  if (SetChildWindowCopyText(handle, text) == kChildWindowBadHandle) ReportChildWindowHandle(t);
  return kHandlerNext;
}

std::uint32_t SetChildWindowParamRow(CThread& t) {
  const auto [handle, number, value] = PopArguments<Handle, Word, Word>(t);
  const ResultCode code = SetChildWindowParam(handle, number, value);
  // A bad number, value or handle is reported here. Whatever code is left goes to the script as
  // the result, so it can be something other than kResultOk.
  switch (code) {
    case 0x8000000C:
      ReportFatalScriptErrorF(t, kBadParamNumber, number);
    case 0x8000000D:
      ReportFatalScriptErrorF(t, "無効なパラメータの値 [ %d ] が指定されました",
                              static_cast<std::int32_t>(value));
    case kChildWindowBadHandle:
      ReportChildWindowHandle(t);
    default:
      break;
  }
  t.Push(code);
  return kHandlerNext;
}

std::uint32_t GetChildWindowParamRow(CThread& t) {
  // The first argument is the four-byte record in script memory that receives the value; the stack
  // carries only the result code.
  const auto [out, handle, number] = PopArguments<Record<4>, Handle, Word>(t);
  std::uint32_t value = 0;
  const ResultCode code = GetChildWindowParam(handle, &value, number);
  switch (code) {
    case 0x8000000C:
      ReportFatalScriptErrorF(t, kBadParamNumber, number);
    case kChildWindowBadHandle:
      ReportChildWindowHandle(t);
    default:
      break;
  }
  // The record is written only on success. With any other code the script's memory keeps its old
  // contents, so the script has to look at the pushed code before using the value.
  if (code == kResultOk) WriteWord(out, 0, value);
  t.Push(code);
  return kHandlerNext;
}

// The codes are the low byte within group $B0, so 0x1F is $B01F. They are not contiguous: 0x13 and
// 0x1D have no row in this table, so a code cannot be used as an index into it.
constexpr InstructionRow kRows[] = {
    {0x10, CreateChildWindowRow, "CREATE_CHILD_WINDOW"},
    {0x11, DeleteChildWindowRow, "DELETE_CHILD_WINDOW"},
    {0x12, CreateChildWindowExRow, "CREATE_CHILD_WINDOW_EX"},
    {0x14, ShowChildWindowRow, "SHOW_CHILD_WINDOW"},
    {0x15, SetChildWindowTitleRow, "SET_CHILD_WINDOW_TITLE"},
    {0x16, MoveChildWindowRow, "MOVE_CHILD_WINDOW"},
    {0x17, GetChildWindowPosRow, "GET_CHILD_WINDOW_POS"},
    {0x18, ClearChildWindowRow, "CLEAR_CHILD_WINDOW"},
    {0x19, DrawBitmapToChildWindowRow, "DRAW_BITMAP_TO_CHILD_WINDOW"},
    {0x1A, DrawChildWindowTextRow, "DRAW_CHILD_WINDOW_TEXT"},
    {0x1B, CopyBitmapToChildWindowRow, "COPY_BITMAP_TO_CHILD_WINDOW"},
    {0x1C, SetChildWindowCopyTextRow, "SET_CHILD_WINDOW_COPY_TEXT"},
    {0x1E, SetChildWindowParamRow, "SET_CHILD_WINDOW_PARAM"},
    {0x1F, GetChildWindowParamRow, "GET_CHILD_WINDOW_PARAM"},
};

}  // namespace

// Hands out a view of the static table, not a copy, so the rows stay valid for as long as the
// program runs.
std::span<const InstructionRow> ChildWindowInstructionRows() { return kRows; }

}  // namespace kve
