// The instructions of group $90 that set what every item and icon choice shares: the highlight
// colours and blink interval of the selected item, the pointer move that follows a new selection
// and whether hover selects only while the main window is active.
#pragma once

#include "interpreter/vm/instruction_table.h"

namespace kve {

// $90A4 SET_SELECT_HIGHLIGHT_COLORS, $90A5 SET_SELECT_BLINK_INTERVAL, $90A6
// SET_SELECT_POINTER_MOVE, $90AF SET_REQUIRE_ACTIVE_WINDOW.
void RegisterSelectionSettingInstructions(InstructionTable& graphics90);

}  // namespace kve
