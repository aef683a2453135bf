// What the system save file keeps of the state that lives above the foundation: the system string
// list of the string-table registry, the engine's flag store, and the error box it reports a
// failed encoding in. The shell adds the main window's place and installs the whole at start-up.
#pragma once

#include "foundation/saves/save_file_hooks.h"

namespace kve {

// Save-file hooks with the system string list, the flag store and the error box filled in.
SaveFileHooks MakeScriptSaveFileHooks();

}  // namespace kve
