// $B000-$B006: drawing straight onto the main window, moving and centring it, the software
// cursor and the cursor's automatic hiding.
#include "graphics/bitmap_read_scope.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "shell/cursor_control.h"
#include "shell/display_device.h"
#include "shell/frame_presentation.h"
#include "shell/pointer_input.h"
#include "shell/window_geometry.h"

namespace kve {
namespace {

// The one draw result that ends the script; any other value lets the row finish normally.
constexpr std::uint32_t kDrawBitmapMissing = 2;

std::uint32_t DrawBitmapToMainWindow(CThread& t) {
  const auto [x, y, bitmap] = PopArguments<Int, Int, Bitmap>(t);
  // The number is checked before the read scope opens and before anything is drawn.
  CheckBitmapNumber(bitmap, t);
  // A movie's bitmap stays on one frame until it is on the window.
  const BitmapReadScope reading;
  // The scope object above lives to the end of the function, so the draw and the test of its
  // result both run inside it.
  if (DrawBitmapToWindow(x, y, static_cast<std::int32_t>(bitmap)) == kDrawBitmapMissing)
    ReportFatalScriptErrorF(t, display_messages::kBitmapMissing, static_cast<std::int32_t>(bitmap));
  return kHandlerNext;
}

std::uint32_t CenterMainWindowRow(CThread& t) {
  // Centring takes place in screen mode 0 alone. In any other mode the window is left where it is
  // and the script gets 0 instead of 1.
  if (GetScreenMode() != 0) {
    t.Push(0);
    return kHandlerNext;
  }
  CenterMainWindow();
  t.Push(1);
  return kHandlerNext;
}

std::uint32_t MoveMainWindowRow(CThread& t) {
  const auto [x, y] = PopArguments<Int, Int>(t);
  // The answer of MoveMainWindow is pushed as it is; the screen mode is not tested here, unlike in
  // the centring row.
  t.Push(MoveMainWindow(x, y));
  return kHandlerNext;
}

std::uint32_t SetSoftwareCursorRow(CThread& t) {
  const auto [object, x, y] = PopArguments<Handle, Int, Int>(t);
  // -1 means the handle was refused as a sprite, and the script ends with the invalid-sprite
  // message. Other results are dropped and nothing is pushed.
  if (SetSoftwareCursor(object, x, y) == -1)
    ReportFatalScriptError(display_messages::kSpriteHandle, t);
  return kHandlerNext;
}

std::uint32_t SetCursorAutoHideRow(CThread& t) {
  const auto [ms] = PopArguments<Word>(t);
  SetCursorAutoHide(ms);
  return kHandlerNext;
}

std::uint32_t IsCursorVisibleRow(CThread& t) {
  t.Push(IsCursorVisible());
  return kHandlerNext;
}

// 0x01 has no row in this table, though it lies within the range $B000-$B006.
constexpr InstructionRow kRows[] = {
    {0x00, DrawBitmapToMainWindow, "DRAW_BITMAP_TO_MAIN_WINDOW"},
    {0x02, CenterMainWindowRow, "CENTER_MAIN_WINDOW"},
    {0x03, MoveMainWindowRow, "MOVE_MAIN_WINDOW"},
    {0x04, SetSoftwareCursorRow, "SET_SOFTWARE_CURSOR"},
    {0x05, SetCursorAutoHideRow, "SET_CURSOR_AUTO_HIDE"},
    {0x06, IsCursorVisibleRow, "IS_CURSOR_VISIBLE"},
};

}  // namespace

std::span<const InstructionRow> MainWindowInstructionRows() { return kRows; }

}  // namespace kve
