// Joysticks and game pads as the scripts see them. Each frame the main loop drains every
// controller's queued input: buttons, hats and sticks become script events, and a map turns
// buttons and directions into presses of virtual keys, so a game can be played with a pad without
// any script knowing about it. Scripts can also read a controller's whole state at once.
// Controllers are found at start-up and again by the device rescan; one that stops answering is
// dropped at the next poll and gets a new id when it is found again. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/engine/result_code.h"
#include "shell/input_devices.h"

namespace kve {

inline constexpr std::uint32_t kScriptEventControllerButton = 256;
inline constexpr std::uint32_t kScriptEventControllerStick = 257;
inline constexpr std::uint32_t kScriptEventControllerHat = 258;
// Entries of the key map: 0-31 the buttons, then the four directions.
inline constexpr std::uint32_t kControllerKeyMapSize = 36;
inline constexpr std::uint32_t kKeyMapUp = 32;
inline constexpr std::uint32_t kKeyMapDown = 33;
inline constexpr std::uint32_t kKeyMapLeft = 34;
inline constexpr std::uint32_t kKeyMapRight = 35;
inline constexpr ResultCode kKeyMapIndexInvalid = 0x80000002;

// 1 when the controller system started and the controllers were listed, else 0 (the engine runs
// on without controllers).
int InitDirectInput();
// Adds the attached controllers not yet known, each with the next id; 1, or 0 without the system.
int EnumerateControllers();
void PollGameControllers();
// The state of one controller, or of every controller added up when id is 0.
ResultCode GetControllerState(ControllerState& state, std::uint32_t id);
// The key (0: none) that button index 0-31 or direction 32-35 presses. The map is kept without
// controllers too. A key above 255 ends the script.
ResultCode SetControllerKeyMap(std::uint32_t index, std::uint32_t key);
void ReleaseDirectInput();
// The ids of the known controllers, newest first.
std::vector<std::uint32_t> GetControllerIds();

}  // namespace kve
