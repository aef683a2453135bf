/*
 * Puts engine text into script memory, shortened to fit and closed with a NUL, and ends the script
 * when the area has no room or a child window handle is refused.
 */
#include "instructions/display/shell/shell_row_support.h"

#include <cstring>
#include <string>

#include "instructions/display/display_messages.h"
#include "interpreter/vm/fatal_error.h"
#include "shell/dialogs/dialog_text.h"

namespace kve {

void TextOutArea::Write(std::string_view text, CThread& thread) const {
  if (memory_.empty()) ReportInvalidPointer(pointer_, thread);
  // The check above must come first: for an empty area size() - 1 would wrap to a huge limit. An
  // area of 8 bytes takes at most 7 bytes of text.
  const std::string cut = CutAtCharacter(text, memory_.size() - 1);
  std::memcpy(memory_.data(), cut.data(), cut.size());
  memory_[cut.size()] = 0;
}

void ReportChildWindowHandle(CThread& thread) {
  ReportFatalScriptError(display_messages::kChildWindowHandle, thread);
}

}  // namespace kve
