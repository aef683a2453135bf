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

}  // namespace kve
