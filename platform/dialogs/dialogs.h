// Dialog windows: a title, a client area laid out in pixels and controls from a small set of
// widgets, drawn with Dear ImGui in an SDL window of their own (one ImGui context and renderer
// each) with a font that holds Japanese. A dialog talks to the engine the way a window does:
// what the user does arrives as window messages for the dialog (kMsgCommand naming the control
// and what happened, kMsgClose for the close box), and the engine changes the controls through
// the functions below. A modal dialog runs its own loop (events, one frame, present) and hands
// its messages to the procedure it was given; a modeless one posts them to the message queue,
// where the engine's pump hands them to the procedure the engine keeps for that window.
//
// Keyboard: Tab and Shift+Tab move the focus through the controls, arrows move within lists and
// between controls, Space presses the focused button, Enter presses the focused or else the
// default button (on a table it opens the selected row), Escape presses the cancel button (or,
// without one, closes the dialog). While an edit has the focus, text input and the input method
// are on, placed at its caret.
//
// Headless, or while dialogs are scripted, no window is made: the responder plays the user on
// the dialog's controls, by default pressing the default button on the state the procedure set
// up (OK with the first list item, or with the initial texts); the title, the dialog's labels
// and the button pressed are written to standard error like a message box. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/window/window.h"

namespace kve::platform {

enum class ControlKind {
  kLabel,     // text, wrapped at the width
  kGroup,     // a frame with a caption around other controls
  kButton,    // pressed: kClicked
  kCheckBox,  // value 0 or 1, toggled by the user
  kRadio,     // value 1 when chosen; choosing one clears the others of its group
  kEdit,      // one line, or several
  kList,      // items, one selected (-1 none)
  kCombo,     // items, one selected
  kTabs,      // items are the tabs' names, value the current tab
  kTable,     // rows of cells under column headers, one row selected
  kSlider,    // value from the range, dragged or moved with the arrow keys
  kProgress,  // value from the range
};

struct DialogControl {
  int id = 0;
  ControlKind kind = ControlKind::kLabel;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::string text;             // caption, label or the edit's text (UTF-8)
  bool default_button = false;  // Enter presses it
  bool cancel_button = false;   // Escape and the close box press it
  bool multiline = false;       // edits
  int group = 0;                // radios of one group exclude each other
};

inline DialogControl MakeControl(int id, ControlKind kind, int x, int y, int width, int height,
                                 std::string text = {}) {
  DialogControl control;
  control.id = id;
  control.kind = kind;
  control.x = x;
  control.y = y;
  control.width = width;
  control.height = height;
  control.text = std::move(text);
  return control;
}
// A push button that Enter (default) or Escape (cancel) presses.
inline DialogControl MakeButton(int id, int x, int y, int width, int height, std::string text,
                                bool default_button, bool cancel_button) {
  DialogControl control =
      MakeControl(id, ControlKind::kButton, x, y, width, height, std::move(text));
  control.default_button = default_button;
  control.cancel_button = cancel_button;
  return control;
}

struct DialogSpec {
  std::string title;
  int width = 0;  // the client area
  int height = 0;
  std::vector<DialogControl> controls;  // also the order of Tab
  WindowId owner = 0;                   // stays below the dialog; 0 none
};

// What happened to a control (the high word of kMsgCommand's wParam); lParam carries the value.
enum DialogNotification : std::uint32_t {
  kClicked = 0,           // button, check box or radio; lParam its value afterwards
  kSelectionChanged = 1,  // list, combo or table; lParam the selection (-1 none)
  kActivated = 2,         // double click, or Enter on a table; lParam the item
  kTextChanged = 3,       // edit
  kSliderTracked = 4,     // slider moved while dragged; lParam the position
  kSliderReleased = 5,    // slider let go, or moved with a key; lParam the position
  kTabChanged = 6,        // lParam the new tab
};
inline int ControlOf(const WindowMessage& message) {
  return static_cast<int>(message.wparam & 0xFFFF);
}
inline std::uint32_t NotificationOf(const WindowMessage& message) {
  return static_cast<std::uint32_t>(message.wparam >> 16) & 0xFFFF;
}

using DialogProcedure = std::function<void(WindowId dialog, const WindowMessage& message)>;

// Result of a modal dialog that a quit (signal or message) ended.
inline constexpr int kDialogAborted = -1;

// Runs the dialog until its procedure calls EndDialog, and returns that result. The procedure
// hears kMsgInitDialog first, then the dialog's messages. A quit signal, or the quit message in
// the queue, ends it with kDialogAborted (the message stays queued). A dialog that cannot be
// made answers as scripted.
int RunModalDialog(const DialogSpec& spec, const DialogProcedure& procedure);
// The same, never scripted: nullopt when the dialog's window cannot be made (or this is not the
// thread of the windows).
std::optional<int> RunModalDialogWindow(const DialogSpec& spec, const DialogProcedure& procedure);
void EndDialog(WindowId dialog, int result);

// Hands a message to a modal dialog's procedure from any thread; the dialog's loop delivers it
// on its own thread, after the messages already waiting. Messages to a dialog that has gone,
// or goes before taking them, are dropped.
void PostDialogMessage(WindowId dialog, WindowMessage message);
// A scripted modal dialog whose procedure marks it busy stays open after the responder acted,
// taking posted messages, until its procedure ends it (or a quit, which ends it with
// kDialogAborted without pressing anything). A dialog shown on the screen takes them anyway.
void SetDialogBusy(WindowId dialog, bool busy);

// Makes a modeless dialog, hidden; 0 when it cannot be made. Its messages go to the queue.
WindowId CreateModelessDialog(const DialogSpec& spec);
void DestroyDialog(WindowId dialog);
bool IsDialog(WindowId dialog);
void ShowDialog(WindowId dialog, bool show);
bool IsDialogShown(WindowId dialog);
void SetDialogTitle(WindowId dialog, std::string_view title);
// The outer top-left corner on the screen.
void MoveDialog(WindowId dialog, int x, int y);
void GetDialogPosition(WindowId dialog, int& x, int& y);

// Controls. Unknown dialogs and controls are ignored (getters give "", 0 or -1).
void SetControlText(WindowId dialog, int control, std::string_view text);
std::string GetControlText(WindowId dialog, int control);
void SetControlValue(WindowId dialog, int control, int value);
int GetControlValue(WindowId dialog, int control);
void SetControlRange(WindowId dialog, int control, int minimum, int maximum);
void SetControlItems(WindowId dialog, int control, std::vector<std::string> items);
void SetControlSelection(WindowId dialog, int control, int index);
int GetControlSelection(WindowId dialog, int control);
void ShowControl(WindowId dialog, int control, bool show);
// A disabled control is drawn greyed and takes no input (Enter and Escape pass it by).
void EnableControl(WindowId dialog, int control, bool enabled);
void SetControlFocus(WindowId dialog, int control);
// Tables: the column headers with their widths, the rows, one cell.
void SetTableColumns(WindowId dialog, int control, std::vector<std::string> names,
                     std::vector<int> widths);
void SetTableRows(WindowId dialog, int control, std::vector<std::vector<std::string>> rows);
void SetTableCell(WindowId dialog, int control, int row, int column, std::string_view text);

// Edits. The state an edit filter sees: the text, the caret and the selection, in characters.
struct EditState {
  std::u32string text;
  std::size_t caret = 0;
  std::size_t selection_start = 0;
  std::size_t selection_end = 0;
};
// Backspace and Delete reach a filter as these characters.
inline constexpr char32_t kBackspaceKey = 0x08;
inline constexpr char32_t kDeleteKey = 0x7F;
// Gives the character to put in (the typed one, or another in its place), or 0 to refuse it.
// Typing, pasting and the responder's typing all pass through it, character by character.
using EditFilter = std::function<char32_t(const EditState& state, char32_t typed)>;
void SetEditFilter(WindowId dialog, int control, EditFilter filter);
// The most UTF-16 units the edit holds; 0 for no limit.
void SetEditLimit(WindowId dialog, int control, std::size_t units);
// Selects characters start..end (end -1: to the end; start = end puts the caret there).
void SelectEditText(WindowId dialog, int control, int start, int end);
// Types the text into the state as a user would: each character through the filter and the
// limit, replacing the selection.
void TypeIntoEdit(EditState& state, std::u32string_view text, const EditFilter& filter,
                  std::size_t limit_units);

// What plays the user of a scripted dialog.
class DialogUser {
 public:
  explicit DialogUser(WindowId dialog) : dialog_(dialog) {}
  WindowId dialog() const { return dialog_; }
  std::string Title() const;
  void Click(int control);
  // Replaces the edit's text as typing would (through its filter and limit).
  void Type(int control, std::string_view text);
  void Select(int control, int index);
  void Activate(int control, int index);
  void MoveSlider(int control, int position, bool release);
  void ChooseTab(int control, int index);
  void PressEnter();
  void PressEscape();
  void Close();

 private:
  WindowId dialog_;
};
using DialogResponder = std::function<void(DialogUser& user)>;
// An empty responder restores the default (Enter).
void SetDialogResponder(DialogResponder responder);
// Plays the user of a busy scripted dialog after each posted message it took (tests: Cancel at a
// chosen moment); empty by default, which leaves a busy dialog alone.
using BusyDialogResponder = std::function<void(DialogUser& user)>;
void SetBusyDialogResponder(BusyDialogResponder responder);
// Plays the user on a modeless dialog (tests; the dialog's messages go to the queue).
void ActOnDialog(WindowId dialog, const DialogResponder& actions);

enum class DialogDriving {
  kAutomatic,  // scripted headless, shown with a display
  kScripted,
  kShown,  // shown even under the offscreen driver (tests that read dialogs back)
};
void SetDialogDriving(DialogDriving driving);
bool AreDialogsScripted();

// Called for every dialog window after it is made and before it is first shown (placement).
void SetDialogPlacement(std::function<void(WindowId dialog)> place);
// Repaints the engine's own windows while a modal dialog is open and one of them asks for it.
void SetModalRepaint(std::function<void()> repaint);
// Called once per frame of a modal dialog's loop (tests drive dialogs from it).
void SetDialogFrameHook(std::function<void(WindowId dialog)> hook);

// Read-back (tests): the dialog's last drawn frame as BGRX rows of width * 4 bytes.
bool ReadDialogFrame(WindowId dialog, std::vector<std::uint8_t>& pixels, int& width, int& height);
// How each character of the text is drawn in the dialog's font: whether the font has its own
// glyph for it (not the fallback), and how many pixels of its cell have ink.
struct DialogGlyph {
  char32_t character = 0;
  bool present = false;
  int inked_pixels = 0;
};
std::vector<DialogGlyph> InspectDialogGlyphs(WindowId dialog, std::string_view text);
// The width and height in pixels of text in the dialogs' font (lines split at line feeds), where
// lines wider than wrap_width wrap onto further rows.
void MeasureDialogText(std::string_view text, int wrap_width, int& width, int& height);

}  // namespace kve::platform
