// The engine program's entry point.
#include <cstdio>

#include "foundation/engine_objects.h"
#include "interpreter/shared_memory_blocks.h"

int main(int argc, char** argv) {
  // The engine-wide objects exist before any engine code runs and outlive all of it.
  kve::EngineObjects& engine_objects = kve::EngineObjects::Instance();
  kve::RegisterFoundationEngineObjects(engine_objects);
  kve::RegisterSharedMemoryTables(engine_objects);
  engine_objects.Build();

  std::fprintf(stderr,
               "kve: everything is built, but the engine cannot run a game yet: its start-up "
               "sequence is not in place.\n");
  (void)argc;
  (void)argv;

  engine_objects.Destroy();
  return 1;
}
