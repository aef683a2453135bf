// The descriptions of the group rows that the shell registers.
#include "shell/instructions/shell_instruction_descriptions.h"

namespace kve {
namespace {

// Each row holds the group, the number within it, a name, the operands, the results and a text.
// Operands stand in the order the script pushes them, so a handler pops them from the right: $8062
// lists "on, pkeys" and DisplayStyleKeys pops pkeys first. An empty string means no operands or no
// results. Rows run upwards by group and number, and no name occurs twice, which is why the second
// row answering 1 is ANSWER_ONE_2. The table only describes; handlers are registered elsewhere, so
// a change to a handler's operands has to be repeated here by hand.
constexpr InstructionDescription kDescriptions[] = {
    {0x80, 0x06, "FRAME_STATISTICS", "on", "",
     "frame-time statistics on or off (EnableFrameTimeStats)"},
    {0x80, 0x07, "FRAME_STATISTIC", "pout, kind", "",
     "one frame-time statistic into the u32 at pout (QueryFrameTimeStats)"},
    {0x80, 0x08, "POINTER_POSITION", "", "x, y",
     "pointer position in screen coordinates (GetPointerPosition)"},
    {0x80, 0x09, "LAST_PRESENT_TIME", "", "ms", "engine-clock time of the last frame presentation"},
    {0x80, 0x0A, "PROCESSOR_RECORD", "pout", "",
     "copy the 64-byte processor information record gathered at start-up"},
    {0x80, 0x0E, "MINIMISED_BY_SCRIPT", "", "f",
     "1 while the main window minimised by $8065 is still minimised, else 0"},
    {0x80, 0x0F, "WINDOW_ACTIVE", "", "f",
     "1 when the main window is the foreground window (IsMainWindowActive)"},
    {0x80, 0x10, "ENABLE_INPUT", "on", "",
     "input on or off (SetInputEnabled), then all virtual buttons are cleared "
     "(ClearVirtualButtons)"},
    {0x80, 0x11, "KEY_HELD", "vk", "f",
     "1 while the virtual key is held now (GetRawKeyState bit 15)"},
    {0x80, 0x12, "TOTAL_PRESSES", "plist", "n",
     "sum of the total press counts (GetButtonTotalPresses) of the keys in the list"},
    {0x80, 0x13, "INPUT_EVENT_COUNT", "", "n",
     "number of mouse-button, wheel and key messages received so far (GetInputEventCount)"},
    {0x80, 0x14, "ENABLE_SKIP", "on", "", "allow the skip input (SetSkipEnabled)"},
    {0x80, 0x15, "FORCE_SKIP", "on", "", "treat the skip input as held (SetSkipForced)"},
    {0x80, 0x16, "LATCH_SKIP", "", "",
     "skip keys count only after they have been released once (LatchSkipKeys)"},
    {0x80, 0x17, "SKIP_ACTIVE", "", "f", "skip input active (IsSkipActive)"},
    {0x80, 0x18, "ADD_TARGETS", "p", "",
     "register a whole-screen click target and a key-focus entry at the priority key of p "
     "(AddClickTarget, ...)"},
    {0x80, 0x19, "REMOVE_TARGETS", "p", "",
     "read the input once at the priority key of p, then remove its click target and key-focus "
     "entry"},
    {0x80, 0x1A, "INPUT_BITS", "p", "bits",
     "current input bits at the priority key of p (PollInput with the same key for keys and "
     "clicks)"},
    {0x80, 0x1B, "ASSIGN_KEYS", "action, plist", "",
     "assign the key list to an action (SetKeyAssignment)"},
    {0x80, 0x1C, "ACTION_PRESSES", "mask", "n",
     "press count of all keys of the actions in mask (CountActionPresses)"},
    {0x80, 0x1D, "BUTTON_PRESSES", "p, b", "n",
     "presses of virtual button b since its last read (ReadVirtualButton), counted only when the "
     "priority key of p ..."},
    {0x80, 0x1E, "RIGHT_AS_LEFT", "on", "r",
     "the right mouse button acts as the left one (SetRightButtonAsLeft)"},
    {0x80, 0x1F, "MOVE_POINTER", "x, y, easing, ms, rate, flag", "",
     "move the mouse pointer automatically to (x, y) over ms milliseconds (StartPointerMove)"},
    {0x80, 0x60, "CHANGE_SCREEN_MODE", "size, pixel, display", "",
     "change the screen mode (SetScreenMode): screen-size index 0 … 15, pixel mode 0 or 1, display "
     "0 window or 1 ..."},
    {0x80, 0x61, "SCREEN_MODE", "", "mode", "0 window, 1 full screen (GetScreenMode)"},
    {0x80, 0x62, "DISPLAY_STYLE_KEYS", "on, pkeys", "",
     "the keys (a 0-ended list) that switch between window and full screen "
     "(SetDisplayStyleChangeKeys)"},
    {0x80, 0x63, "FULL_SCREEN_SCALING", "keep", "",
     "full-screen scaling: keep ≠ 0 fits the picture keeping its aspect ratio (mode 0), keep = 0 "
     "stretches it (mode ...)"},
    {0x80, 0x64, "SHOW_WINDOW", "show", "",
     "show or hide the main window (ShowMainWindow), then clear all virtual buttons"},
    {0x80, 0x65, "MINIMISE_WINDOW", "", "",
     "minimise the main window, clear all virtual buttons and set the minimised-by-script flag "
     "read by $800E"},
    {0x80, 0x66, "WINDOW_TITLE", "ptext", "", "set the window title"},
    {0x80, 0x67, "CURSOR_SHAPE", "shape", "", "mouse-cursor shape 0 … 4"},
    {0x80, 0x68, "ALLOW_CLOSE", "on", "",
     "whether the user may close the main window (SetCloseEnabled)"},
    {0x80, 0x69, "REQUEST_CLOSE", "", "", "post a close request (WM_CLOSE) to the main window"},
    {0x80, 0x6C, "FILE_DROP", "on", "", "accept files dropped on the main window (EnableFileDrop)"},
    {0x80, 0x6D, "DROPPED_PATH", "pout", "f", "copy the path of the last dropped file to pout"},
    {0x80, 0x6E, "WAIT_FOR_SCAN_LINE", "on", "",
     "the vertical-sync option of the presentation, then the current screen mode is applied again"},
    {0x80, 0x6F, "ASPECT_DIFFERENT", "", "f",
     "1 when the aspect ratio of the display differs from that of the engine screen, each ratio "
     "taken as a whole ..."},
    {0x80, 0xE0, "RUN_AND_WAIT", "pfolder, pcmd, pmsg, hide", "f",
     "start an external program and wait for it (RunExternalProgram): no exit code wanted, folder "
     "pfolder (null: ...)"},
    {0x80, 0xE1, "RUN_AT_EXIT", "pfolder, pcmd, pmsg", "",
     "register a program to start when the engine has ended (copies of the three strings)"},
    {0x80, 0xE2, "RUN_UNINSTALLER", "pfolder, pcmd, pmsg", "f",
     "as $80E0 with the main window hidden while waiting, a plain message (OK only) when the start "
     "fails, and ..."},
    {0x80, 0xE3, "OPEN_WITH_DESKTOP", "ppath", "f", "open the path with the shell (OpenWithShell)"},
    {0x80, 0xE8, "GAME_ID", "pout", "", "copy the game's program identifier (GetGameId)"},
    {0x80, 0xEA, "UNINSTALLER_LOCK_NAME", "pname", "",
     "name of the uninstaller's mutex, built from the given game id (SetUninstallerMutexName)"},
    {0x80, 0xFC, "FILE_TYPE", "p0, p1, p2, p3, p4", "r",
     "register a file type with its icon and open command (RegisterFileType), five strings in "
     "stack order"},
    {0x80, 0xFD, "LAUNCHER_MODE", "", "f", "1 in launcher mode (IsLauncherMode)"},
    {0x80, 0xFE, "ANSWER_ONE", "", "1", "always 1"},
    {0x81, 0x01, "JAPANESE_UI", "", "f",
     "1 when the user's interface language is Japanese (IsJapaneseUi)"},
    {0x81, 0x07, "CLICK_POSITION", "pout, b", "r",
     "the pointer position at the last press of mouse button b, 0 … 4 (GetClickPosition)"},
    {0x81, 0x0A, "PROCESSOR_BRAND", "pout", "f", "the processor's brand string"},
    {0x81, 0x0B, "ADAPTER_DESCRIPTION", "ptext, pversion, pignored", "", "adapter description"},
    {0x81, 0x0C, "OS_VERSION", "pvals, ptext", "",
     "Windows version: major, minor, build and platform id as four u32 into pvals, the "
     "service-pack text into ptext ..."},
    {0x81, 0x0E, "DESKTOP_SIZE", "pout", "",
     "the desktop display size, read afresh (ReadDisplayMode, then GetDisplaySize usable)"},
    {0x81, 0x10, "BUTTON_USER_VALUE", "key, value", "old",
     "the user value of a virtual button (SetButtonUserValue)"},
    {0x81, 0x11, "KEYBOARD_STATE", "pout", "", "the 256-byte Windows keyboard state"},
    {0x81, 0x14, "READ_KEYS_WHILE_INACTIVE", "on", "",
     "keys are read while the window is inactive (SetReadKeysWhileInactive)"},
    {0x81, 0x16, "TOUCH_TRAIL", "capacity, interval", "f",
     "restart the touch-point trail with room for capacity points (at most 512) and the given "
     "interval"},
    {0x81, 0x17, "TOUCH_TRAIL_POINTS", "ppoints, pangles, start, count", "n",
     "copy up to count trail points from index start as (x, y) pairs, and for each the direction "
     "to the following ..."},
    {0x81, 0x18, "REGISTER_TOUCH", "on", "r",
     "register (on ≠ 0) or unregister the main window for touch messages"},
    {0x81, 0x19, "TOUCH_POINTS", "pout", "n",
     "the current touch points, 24 bytes each (16 bytes of point data and a double)"},
    {0x81, 0x1B, "CONTROLLER_KEY", "index, key", "f",
     "virtual key pressed by controller button index 0 … 31 or direction 32 … 35 "
     "(SetControllerKeyMap)"},
    {0x81, 0x1D, "READ_CONTROLLER", "pout, index", "f", "state of game controller index into pout"},
    {0x81, 0x1E, "SEND_CLICK", "b", "f",
     "send a click of mouse button b at the current pointer position to the main window as a down "
     "and an up message ..."},
    {0x81, 0x60, "SCREEN_SIZE_ENTRY", "index, w, h", "r",
     "screen size table entry (SetScreenSizeTableEntry)"},
    {0x81, 0x61, "SCALING_MODE", "", "mode", "full-screen scaling mode (GetFullScreenScaling)"},
    {0x81, 0x62, "BORDERLESS_FULL_SCREEN", "on", "r",
     "full screen as a window covering the monitor (SetBorderlessFullScreen)"},
    {0x81, 0x63, "SET_SCALING_MODE", "mode", "r",
     "full-screen scaling 0 … 2 (SetFullScreenScaling)"},
    {0x81, 0x64, "CLIENT_SIZE", "w, h", "",
     "window client size (0 = screen size) and apply (SetWindowClientSizeAndApply)"},
    {0x81, 0x65, "RECENTER_ON_RESIZE", "on", "",
     "re-centre the window on size changes (SetRecenterOnResize)"},
    {0x81, 0x66, "RESIZABLE_FRAME", "on", "", "resizable window frame (SetResizableWindowStyle)"},
    {0x81, 0x67, "GET_CLIENT_SIZE", "pout", "", "window-mode client size (GetWindowClientSize)"},
    {0x81, 0x68, "PAUSE_CLOCK_WHEN_INACTIVE", "on", "old",
     "pause the engine clock while the window is inactive (SetPauseClockWhenInactive)"},
    {0x81, 0x69, "PRINT_SCREEN_BLOCK", "on", "",
     "block the Print Screen keys (SetPrintScreenBlock)"},
    {0x81, 0x6C, "MAXIMUM_CLIENT_SIZE", "w, h", "f",
     "client size in window mode (SetWindowedClientSize)"},
    {0x81, 0x6D, "PIXEL_SHADER_VERSION", "", "v",
     "the pixel-shader version's low 16 bits (GetPixelShaderVersion)"},
    {0x81, 0x6E, "ANSWER_ONE_2", "", "1", "always 1"},
    {0x81, 0x6F, "FILTER_MODE", "mode", "r", "frame filter 0 … 4 (SetFilterMode)"},
    {0x81, 0xE0, "RUN_WITH_CHOICES", "pexit, pfolder, pcmd, pdir, show, pmsg, hide", "f",
     "start an external program and wait for it (RunExternalProgram) with all choices given: the "
     "exit code to pexit ..."},
    {0xE0, 0x40, "INPUT_FOCUS_LIST", "", "", "input focus list"},
    {0xE0, 0x80, "PROGRAM_LIST", "", "", "program list"},
};

}  // namespace

// The span takes its length from the array type, so a new row is counted without any other change.
// It refers to the table and copies nothing; the table is a constant with static storage, so the
// span stays valid for the whole run and can be asked for at any time, even before main starts.
std::span<const InstructionDescription> ShellInstructionDescriptions() { return kDescriptions; }

}  // namespace kve
