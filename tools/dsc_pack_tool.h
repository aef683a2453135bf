// The command-line container tool: packs a file into a "DSC FORMAT 1.00" container, which the
// engine reads as a compressed data file.
//
//   dsc_pack INPUT OUTPUT [SEED]   (SEED: a number from 0 to 4294967295, decimal or 0x hex)
//   dsc_pack --help
//
// Paths are Linux paths.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kve::tools {

// Runs the tool (args without the program name); returns the exit code: 0 done, 1 failed, 2 bad
// usage.
int RunDscPackTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kve::tools
