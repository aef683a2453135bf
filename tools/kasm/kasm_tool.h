// The `kasm` command: assembles a game program from its source text, shows a program as source
// text, and prints the instruction reference. Exit codes: 0 done, 1 a bad source or program (or a
// file that cannot be read or written), 2 a bad command line.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kve::tools {

int RunKasmTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kve::tools
