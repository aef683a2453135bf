// The modal input dialogs that scripts open: a choice from a list, a one-line comment, and two
// strings of data. Each runs inside the modal bracket, centred, owned by the main window while it
// is shown; OK and Cancel read "OK" and "キャンセル" when the user interface is Japanese,
// "OK" and "Cancel" otherwise. Texts come in and go out in the engine's multibyte text. Each
// returns 1 for OK and 0 for Cancel (and for closing the dialog). Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/dialogs/dialogs.h"

namespace kve {

// The list's lines longer than this are cut at a character boundary; initial texts likewise.
inline constexpr std::size_t kListLineBytes = 779;
inline constexpr std::size_t kInitialTextBytes = 1023;
// What OK hands back of an edit, at most (a character boundary).
inline constexpr std::size_t kInputTextBytes = 255;

// Every non-empty line of items (separated by line feeds) is offered; the first is selected and
// the list has the focus. OK, or a double click, gives the selected item's text ("" when none is
// selected); selected_index (when given) receives its index among the offered lines, -1 for none.
std::uint32_t ShowListSelectionDialog(std::string* out, const char* title, const char* prompt,
                                      const char* items, int* selected_index = nullptr);
// A negative maximum limits the edit to its absolute value and to digits; 0 sets no limit.
std::uint32_t ShowCommentDialog(std::string* out, const char* title, const char* initial,
                                std::int32_t maximum);
// A nonzero variant is the wider dialog. The focus starts in the first edit when it has no
// initial text, else in the second when that has none.
std::uint32_t ShowDataInputDialog(std::uint32_t variant, std::string* out1, std::string* out2,
                                  const char* title, const char* label1, const char* initial1,
                                  std::int32_t maximum1, std::uint32_t digits_only1,
                                  const char* label2, const char* initial2, std::int32_t maximum2,
                                  std::uint32_t digits_only2);

// Runs a modal dialog with an OK and a Cancel button inside the modal bracket: init sets the
// controls up, accept reads them when OK is pressed. 1 for OK; 0 for Cancel and the close box.
int RunOkCancelDialog(const platform::DialogSpec& spec, int ok, int cancel,
                      const std::function<void(platform::WindowId)>& init,
                      const std::function<void(platform::WindowId)>& accept);

// The filter of digits-only edits: digits, Backspace and Delete, and a minus sign typed into an
// empty edit; nothing else.
char32_t FilterDigits(const platform::EditState& state, char32_t typed);

}  // namespace kve
