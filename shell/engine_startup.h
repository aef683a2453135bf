// The engine's life from the command line to the exit: the entry sequence (title, command line,
// single instance, processor check), the start-up chain, the main loop, shutdown in its fixed
// order and the program registered for the moment of exit.
#pragma once

#include <string_view>

namespace kve {

// Runs every step of the start-up chain, also after a failure; nonzero when the main window,
// the arrow cursor and the display device came up (the engine-running flag is then set).
int InitEngine();
void ShutdownEngine();

// The whole run. command_line is the text after the program's name; version goes into the
// title. Always returns 0, the process's exit code.
int EngineMain(std::string_view command_line, std::string_view version);

}  // namespace kve
