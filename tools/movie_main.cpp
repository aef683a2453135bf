// The `movie` command: see tools/movie_tool.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/movie/movie_commands.h"

// Passes the arguments after the program name to RunMovieCommand and returns its exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kve::tools::RunMovieCommand(args, std::cout, std::cerr);
}
