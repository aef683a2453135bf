// The engine's touch and game-controller modules behind the input devices the scripts reach.
#pragma once

namespace kve {

// Installs them (start-up); null-safe to call again.
void InstallEngineInputDevices();

}  // namespace kve
