// The main loop: resets the engine's script-visible state, loads the start program into the first
// VM thread and runs frames (the scheduling pass, then the numbered frame steps) until no thread
// is left, starting again from the start program when a script asked for a restart. The start
// program is [installer archive : launcher program] of the file services, which the command line
// and scripts set.
#pragma once

#include <cstdint>

namespace kve {

// Called once by the entry function after start-up; returns 0 when the engine should shut down.
std::uint32_t MainLoop();

}  // namespace kve
