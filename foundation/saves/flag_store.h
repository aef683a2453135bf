// The engine's flag store: the one DCFlag that holds the named flag arrays of the scripts and that
// the system save file keeps across runs. It is made at start-up and freed at shutdown; main
// thread only.
#pragma once

#include "foundation/saves/dc_flag.h"

namespace kve {

// An empty store; a store that exists already is kept.
void CreateFlagStore();
void FreeFlagStore();
// Null before CreateFlagStore and after FreeFlagStore.
DCFlag* GetFlagStore();

}  // namespace kve
