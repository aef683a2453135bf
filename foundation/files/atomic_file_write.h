// Replacing a file's whole contents so that a crash or a power cut at any moment leaves either
// the old file or the new one on the disk, never a torn mixture: the new contents go to a
// temporary file in the same folder, are flushed to the disk and then renamed over the old name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kve {

// True when the file now holds exactly data. On failure the old file (if any) is unchanged and
// the temporary file is removed.
bool ReplaceFileContents(std::string_view engine_path, std::span<const std::uint8_t> data);

// Removes the temporary files that a replacement cut short by a killed process left in the
// folder (given with its closing separator). Only for a folder that no other process writes.
void RemoveLeftTemporaryFiles(std::string_view engine_folder);

}  // namespace kve
