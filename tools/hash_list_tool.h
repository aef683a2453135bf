// The command-line hash list tool: writes the hash list ("KVE.hvl") of named files of a game
// folder, which the installer and the hash checker verify installed files against.
//
//   make_hash_list [--v1] OUTPUT FOLDER NAME...
//   make_hash_list --help
//
// Each NAME is a file below FOLDER and is listed as given. The list uses the 256-byte layout, or
// the 64-byte one with --v1. Paths are Linux paths.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kve::tools {

// Runs the tool (args without the program name); returns the exit code: 0 done, 1 failed, 2 bad
// usage.
int RunHashListTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kve::tools
