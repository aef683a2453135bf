// Where the picture code joins the rest of the engine: the decoder that the file services call
// for every loaded compressed picture (on any thread), and the hex dump into bitmaps of the
// core instructions. The program's composition root installs both once, before other threads
// run; so does every tool that loads pictures through the file services.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kve {

void InstallPictureHooks();

// A "CompressedBG___" file as a plain raw picture; nothing when it cannot be decoded (version 2
// has no reader in the engine yet).
std::optional<std::vector<std::uint8_t>> DecodePictureFile(std::span<const std::uint8_t> file);

}  // namespace kve
