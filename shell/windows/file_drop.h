// Files dropped on the main window, and paths that a second engine hands over: the last one is
// kept for the script, in the engine's form of the path (platform/files/path.h), as the file
// services take it. Drops count only while the script has them switched on; switching empties the
// store. A path of kDroppedPathSize bytes or more is refused, not cut (a cut path names another
// file), and empties the store, so that the script never reads the path of an earlier drop for a
// new one. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kve {

void EnableFileDrop(bool on);
bool IsFileDropEnabled();
// 1 when stored, else 0 (the store is then empty). Stores whether drops are on or not.
std::uint32_t StoreDroppedPath(std::string_view path);
// 1 with the path when drops are on and one is stored, else 0. Reading keeps it.
std::uint32_t GetDroppedPath(std::string& out);
// Back to the state at process start (tests).
void ResetFileDrop();

}  // namespace kve
