// The command-line archive tool: packs the files of a folder into a game archive, and lists or
// extracts an archive's entries as the engine reads them (names in lower case, as the engine
// keys them).
//
//   arc pack [--format packfile|arc20|dorapggefa10] FOLDER ARCHIVE   (arc20 when not given)
//   arc list ARCHIVE
//   arc extract ARCHIVE FOLDER
//   arc --help
//
// Paths are Linux paths. Packing takes the files directly in the folder, in name order, says
// which subfolders it skipped and refuses names that fold to one; extracting checks every entry
// against the file first and reads each at its own record.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kve::tools {

// Runs one command (args without the program name); returns the exit code: 0 done, 1 failed,
// 2 bad usage.
int RunArchiveTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kve::tools
