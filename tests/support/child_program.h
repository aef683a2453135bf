// Runs another program to its end, for tests and benchmarks of our command-line programs.
#pragma once

#include <string>
#include <vector>

namespace kve::testing {

// Starts the program file arguments[0] (no search of the path) with the arguments, standard
// input from /dev/null and standard output into output_file (/dev/null when empty), in this
// process's environment with the overrides ("NAME=value") in place of the same names. Waits for
// it and returns its exit code; -1 when it did not start or did not end normally.
int RunChildProgram(std::vector<std::string> arguments, const std::string& output_file = "",
                    const std::vector<std::string>& environment_overrides = {});

}  // namespace kve::testing
