// The demo's two programs: the start program "launcher._vk" (pictures, music, the title screen)
// and "scene._vk", which it calls as a user-defined instruction (the room, the character, the
// messages, a save and a load that brings the scene back). Both come from the game's archive.
#pragma once

#include <cstdint>
#include <vector>

namespace kve::demo {

inline constexpr const char* kArchiveName = "installer.arc";

std::vector<std::uint8_t> LauncherProgram();
std::vector<std::uint8_t> SceneProgram();

}  // namespace kve::demo
