// The engine's dialogs put in their places at start-up: every dialog window centred by the main
// window's rule, the main window repainted while a modal dialog is open, the file and folder
// pickers of the file services, the list dialog and the clipboard of the core instructions.
#pragma once

namespace kve {

void InstallEngineDialogs();

}  // namespace kve
