// The main window and the screen as scripts change them ($8060-$8069, $806C-$806F): the screen
// mode, the display-style keys, full-screen scaling, showing, hiding and minimising the window,
// its title, the cursor shape, closing, dropped files, the vertical-sync option and the display's
// aspect ratio; and the screen-size table, full-screen forms, the window's size and frame, the
// clock while inactive, the Print Screen keys (which Linux does not let a program block: the
// setting is accepted and changes nothing) and the frame filter ($8160-$8169, $816C-$816F).
#include <cstring>
#include <string>
#include <vector>

#include "foundation/engine/engine_clock.h"
#include "foundation/text/text_conversion.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/window/window.h"
#include "shell/cursor_shapes.h"
#include "shell/display_device.h"
#include "shell/frame_presentation.h"
#include "shell/instructions/shell_instructions.h"
#include "shell/main_window.h"
#include "shell/screen_size_table.h"
#include "shell/shell_services.h"
#include "shell/startup_state.h"
#include "shell/virtual_buttons.h"
#include "shell/window_geometry.h"

namespace kve {
namespace {

// Valid pixel modes are 0 and 1. The operand is unsigned, so a negative number from a script
// arrives as a huge value and fails the same single comparison.
constexpr std::uint32_t kPixelModeCount = 2;
// Counted without the 0 that ends the list; with it the list is 16 entries long.
constexpr std::size_t kMaxDisplayStyleKeys = 15;

// Operands come off the stack in the reverse of the order the script pushed them: the description
// row reads "size, pixel, display", so the display choice is popped first. The same holds for the
// other handlers with several operands.
std::uint32_t ChangeScreenMode(CThread& t) {
  const std::uint32_t full = t.Pop();
  const std::uint32_t pixel_mode = t.Pop();
  const std::uint32_t size = t.Pop();
  if (pixel_mode >= kPixelModeCount) {
    ReportFatalScriptErrorF(t, "無効なピクセルモードが設定されました");
  }
  if (size >= kScreenSizeTableSize)
    ReportFatalScriptErrorF(t, "無効なスクリーンサイズが設定されました");
  // Any non-zero display operand is folded to 1, because GetScreenMode is compared with 0 and
  // pushed to scripts as a mode number. No position is passed here, unlike in WaitForScanLine,
  // which keeps the window where it stands.
  SetScreenMode(size, pixel_mode, full != 0 ? 1 : 0, nullptr, 0);
  // Zero for both sides makes SetWindowedClientSize put in the screen's own width and height, so
  // its aspect-ratio test passes. It follows the mode change so that the limit is worked out from
  // the screen as it is afterwards.
  SetWindowedClientSize(0, 0);
  return kHandlerNext;
}

std::uint32_t ScreenMode(CThread& t) {
  t.Push(GetScreenMode());
  return kHandlerNext;
}

std::uint32_t DisplayStyleKeys(CThread& t) {
  const std::uint32_t pkeys = t.Pop();
  const std::uint32_t on = t.Pop();
  // The limit is one more than the allowed count. A list of 16 keys therefore comes back with 16
  // entries and is reported, where a limit of 15 would cut it without a word.
  const std::vector<std::uint32_t> keys = ReadZeroEndedWords(t, pkeys, kMaxDisplayStyleKeys + 1);
  if (keys.size() > kMaxDisplayStyleKeys) {
    ReportFatalScriptErrorF(
        t, "ディスプレイスタイルチェンジの対象として指定されたキーの配列が長過ぎます");
  }
  std::vector<std::uint8_t> codes;
  for (std::uint32_t key : keys) {
    // The check sees the full 32-bit value and has to come before the cast, which keeps only the
    // low byte: 0x10D would otherwise turn into 0x0D.
    CheckVirtualKey(key);
    codes.push_back(static_cast<std::uint8_t>(key));
  }
  // The setter gets a bare pointer with no length, so the 0 marks the end. It also gives an empty
  // list one valid byte to point at.
  codes.push_back(0);
  SetDisplayStyleChangeKeys(on, codes.data());
  return kHandlerNext;
}

// Keeping the aspect ratio is scaling mode 0, stretching mode 1.
std::uint32_t FullScreenScaling(CThread& t) {
  SetFullScreenScaling(t.Pop() != 0 ? 0 : 1);
  return kHandlerNext;
}

std::uint32_t ShowWindow(CThread& t) {
  ShowMainWindow(t.Pop() != 0);
  // A button held at this moment could otherwise stay pressed, because its release may go to
  // another window once this one is hidden.
  ClearVirtualButtons();
  return kHandlerNext;
}

std::uint32_t MinimiseWindow(CThread&) {
  platform::MinimiseTopWindow(GetMainWindow());
  ClearVirtualButtons();
  // This is the flag that $800E reads. OnActivate clears it only when the window becomes active
  // and is no longer minimised, so the loss of focus that comes with minimising leaves it set.
  SetMinimisedByScript(1);
  return kHandlerNext;
}

// The title is kept only when the window took it.
std::uint32_t WindowTitle(CThread& t) {
  std::string title = PopString(t);
  // One byte of the buffer is kept for the terminating 0.
  if (title.size() >= kTitleBufferSize) title.resize(kTitleBufferSize - 1);
  // The window is given UTF-8, or the script's own bytes when the conversion yields nothing. What
  // is stored afterwards is the unconverted title.
  const std::string shown = ConvertToCodePage(title.c_str(), kEncodingUtf8).value_or(title);
  if (platform::SetTopWindowTitle(GetMainWindow(), shown)) SetWindowTitle(title);
  return kHandlerNext;
}

std::uint32_t CursorShape(CThread& t) {
  const std::uint32_t shape = t.Pop();
  if (!SetCursorShape(shape)) {
    // The cast matches the %d in the text: a script that pushed -1 sees -1 and not 4294967295.
    ReportFatalScriptErrorF(t, "指定されたマウスカーソル形状番号 [ %d ] は無効です",
                            static_cast<std::int32_t>(shape));
  }
  return kHandlerNext;
}

// The value is stored as given and tested for non-zero when a close message arrives. While it is
// 0, closing the window posts a close event to the script and leaves the window open.
std::uint32_t AllowClose(CThread& t) {
  SetCloseEnabled(t.Pop());
  return kHandlerNext;
}

// The message is only queued here and takes effect when PumpMessages reaches it. It runs through
// the same case as a close by the user, so with closing switched off by $8068 the script gets the
// close event instead.
std::uint32_t RequestClose(CThread&) {
  platform::PostWindowMessage(GetMainWindow(), platform::kMsgClose, 0, 0);
  return kHandlerNext;
}

std::uint32_t FileDrop(CThread& t) {
  Services().EnableFileDrop(t.Pop() != 0);
  return kHandlerNext;
}

std::uint32_t DroppedPath(CThread& t) {
  const std::uint32_t pout = t.Pop();
  std::string path;
  // With no path, or an empty one, nothing is written and the memory at pout keeps its old
  // content; the script has to look at the pushed 0 or 1 first.
  const bool stored = Services().GetDroppedPath(path) && !path.empty();
  // The length includes the terminating 0: a path of 10 bytes is written as 11.
  if (stored) WriteTextToScript(t, pout, path, static_cast<std::uint32_t>(path.size() + 1));
  t.Push(stored ? 1 : 0);
  return kHandlerNext;
}

// The option takes effect when the screen mode is applied again, in place.
std::uint32_t WaitForScanLine(CThread& t) {
  SetWaitForScanLine(t.Pop());
  int position[2] = {0, 0};
  platform::GetTopWindowPosition(GetMainWindow(), position[0], position[1]);
  const bool window = GetScreenMode() == 0;
  // Size, pixel mode and display are read back and passed in unchanged. In window mode the current
  // position goes along so the window does not jump; in full screen there is none to keep.
  SetScreenMode(GetScreenSizeIndexSetting(), GetPixelModeSetting(), GetScreenMode(),
                window ? position : nullptr, 0);
  return kHandlerNext;
}

std::uint32_t AspectDifferent(CThread& t) {
  t.Push(IsDisplayAspectDifferent());
  return kHandlerNext;
}

std::uint32_t ScreenSizeEntry(CThread& t) {
  const std::uint32_t height = t.Pop();
  const std::uint32_t width = t.Pop();
  // Only one Pop may stand inside the call. C++ leaves the order in which arguments are evaluated
  // open, so height and width are popped in statements of their own and the index, pushed first,
  // comes last.
  t.Push(SetScreenSizeTableEntry(t.Pop(), width, height));
  return kHandlerNext;
}

std::uint32_t ScalingMode(CThread& t) {
  t.Push(GetFullScreenScaling());
  return kHandlerNext;
}

std::uint32_t BorderlessFullScreen(CThread& t) {
  t.Push(SetBorderlessFullScreen(t.Pop()));
  return kHandlerNext;
}

// Takes the mode number as it is and tells the script the result, while $8063 turns a keep flag
// round into mode 0 or 1 and drops the result.
std::uint32_t SetScalingMode(CThread& t) {
  t.Push(SetFullScreenScaling(t.Pop()));
  return kHandlerNext;
}

std::uint32_t ClientSize(CThread& t) {
  const auto height = static_cast<std::int32_t>(t.Pop());
  const auto width = static_cast<std::int32_t>(t.Pop());
  SetWindowClientSizeAndApply(width, height, nullptr);
  return kHandlerNext;
}

std::uint32_t RecenterOnResize(CThread& t) {
  SetRecenterOnResize(t.Pop());
  return kHandlerNext;
}

std::uint32_t ResizableFrame(CThread& t) {
  SetResizableWindowStyle(t.Pop());
  return kHandlerNext;
}

std::uint32_t GetClientSize(CThread& t) {
  // The 8 bytes are two 32-bit numbers, width at offset 0 and height at offset 4. They are copied
  // with memcpy because a script address need not be aligned for an int.
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 8, t);
  int size[2] = {0, 0};
  GetWindowClientSize(size[0], size[1]);
  std::memcpy(out, size, sizeof size);
  return kHandlerNext;
}

std::uint32_t PauseClockWhenInactive(CThread& t) {
  t.Push(SetPauseClockWhenInactive(t.Pop()));
  return kHandlerNext;
}

std::uint32_t PrintScreenBlock(CThread& t) {
  // The operand must still be taken off, or every later instruction of the script would find its
  // own operands one place too deep.
  t.Pop();
  return kHandlerNext;
}

// The operands are read as signed, so 0 or a negative number stands for the screen's own side. On
// a 1920x1080 screen 1280x720 is accepted and answers 1, while 1024x768 has another aspect ratio
// and answers 0.
std::uint32_t MaximumClientSize(CThread& t) {
  const auto height = static_cast<std::int32_t>(t.Pop());
  const auto width = static_cast<std::int32_t>(t.Pop());
  t.Push(SetWindowedClientSize(width, height) == kResultOk ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t PixelShaderVersion(CThread& t) {
  // The upper half is masked off: 0xFFFF0300 would be pushed as 0x0300.
  t.Push(GetPixelShaderVersion() & 0xFFFF);
  return kHandlerNext;
}

std::uint32_t FilterMode(CThread& t) {
  t.Push(SetFilterMode(t.Pop()));
  return kHandlerNext;
}

}  // namespace

// The window and the screen belong to the main thread.
void RegisterScreenInstructions(InstructionTable& group, InstructionTable& system81) {
  // The index is the low byte of the instruction number, so this row is $8160 and group[0x60]
  // further down is $8060. MainThreadRow asks for the main thread before the handler pops
  // anything. Entries 0x6A and 0x6B are not touched here in either table.
  system81[0x60] = MainThreadRow<ScreenSizeEntry>;
  system81[0x61] = MainThreadRow<ScalingMode>;
  system81[0x62] = MainThreadRow<BorderlessFullScreen>;
  system81[0x63] = MainThreadRow<SetScalingMode>;
  system81[0x64] = MainThreadRow<ClientSize>;
  system81[0x65] = MainThreadRow<RecenterOnResize>;
  system81[0x66] = MainThreadRow<ResizableFrame>;
  system81[0x67] = MainThreadRow<GetClientSize>;
  system81[0x68] = MainThreadRow<PauseClockWhenInactive>;
  system81[0x69] = MainThreadRow<PrintScreenBlock>;
  system81[0x6C] = MainThreadRow<MaximumClientSize>;
  system81[0x6D] = MainThreadRow<PixelShaderVersion>;
  // Needs no MainThreadRow: it only pushes onto the calling thread's own stack and uses neither
  // window nor screen.
  system81[0x6E] = AnswerOne;
  system81[0x6F] = MainThreadRow<FilterMode>;
  group[0x60] = MainThreadRow<ChangeScreenMode>;
  group[0x61] = MainThreadRow<ScreenMode>;
  group[0x62] = MainThreadRow<DisplayStyleKeys>;
  group[0x63] = MainThreadRow<FullScreenScaling>;
  group[0x64] = MainThreadRow<ShowWindow>;
  group[0x65] = MainThreadRow<MinimiseWindow>;
  group[0x66] = MainThreadRow<WindowTitle>;
  group[0x67] = MainThreadRow<CursorShape>;
  group[0x68] = MainThreadRow<AllowClose>;
  group[0x69] = MainThreadRow<RequestClose>;
  group[0x6C] = MainThreadRow<FileDrop>;
  group[0x6D] = MainThreadRow<DroppedPath>;
  group[0x6E] = MainThreadRow<WaitForScanLine>;
  group[0x6F] = MainThreadRow<AspectDifferent>;
}

}  // namespace kve
