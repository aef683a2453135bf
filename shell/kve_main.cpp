// The engine program's entry point.
#include <cstdio>

int main(int argc, char** argv) {
  std::fprintf(stderr,
               "kve: everything is built, but the engine cannot run a game yet: its start-up "
               "sequence is not in place.\n");
  (void)argc;
  (void)argv;
  return 1;
}
