// A folder of the user's own for programs that must run from outside their installation (a
// program that removes its own folder runs from a copy). Each folder is new, made with a random
// name and entry for the owner alone, so nobody else can plant or swap a file in it.
#pragma once

#include <optional>
#include <string>

namespace kve::platform {

// Makes a new folder (mode 0700) in the first of the runtime folder, the temporary folder and
// $XDG_CACHE_HOME (default ~/.cache) whose file system lets programs run, and returns its
// absolute Linux path without a closing "/". nullopt when none of them can have one.
std::optional<std::string> MakePrivateProgramFolder();

// Copies the program file at the Linux path source into the folder under name (mode 0755). The
// copy is written under a passing name, flushed to the disk and then renamed, so a file under
// the final name is always complete. False, with nothing left behind, when that fails.
bool CopyProgramInto(const std::string& source, const std::string& folder, const std::string& name);

}  // namespace kve::platform
