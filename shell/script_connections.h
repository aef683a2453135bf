// The connections between the shell and the script side that the engine makes at start-up: the
// shell's rows of the system-control and debug groups, the window messages that waiting threads
// watch, the main window's handle for plug-in libraries, the file services' host (the media
// prompts, the quit question and dialogs), the save-file hooks (the system string list, the flag
// store, the main window's place and the error box), and the main loop's resets of the script data
// stores, the string tables and keyed lists and the file drop, and its start program names.
#pragma once

namespace kve {

void ConnectScriptServices();

}  // namespace kve
