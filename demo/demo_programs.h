// The demo's two programs: the start program "launcher._vk" (pictures, music, the title screen)
// and "scene._vk", which it calls as a user-defined instruction (the opening movie, the room, the
// character, the messages, a save and a load that brings the scene back). Both come from the
// game's archive.
#pragma once

#include <cstdint>
#include <vector>

namespace kve::demo {

inline constexpr const char* kArchiveName = "installer.arc";

// The programs set their backgrounds stretched to the screen from here on (the benchmark's
// variant of the demo, which plays on screens larger than its pictures).
void StretchBackgrounds(bool on);

std::vector<std::uint8_t> LauncherProgram();
std::vector<std::uint8_t> SceneProgram();

}  // namespace kve::demo
