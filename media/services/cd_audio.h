// CD audio. Linux offers no counterpart of the audio-CD device the engine's games knew, so the
// device never opens: every call answers as the engine does for a closed device.
#pragma once

#include <cstdint>

namespace kve {

// 1 when the device is open (never here), else 0.
std::uint32_t CdAudioOpen();
std::uint32_t CdAudioIsReady();
// Plays the track (to the next one), again each time it ends when looping: 1 when it started.
std::uint32_t CdAudioPlayTrack(std::uint32_t track, std::uint32_t loop_flag);
// Plays the last track again; the window procedure calls it when a looping track ended.
void CdAudioReplay();
std::uint32_t CdAudioStop();
std::uint32_t CdAudioClose();
// The device's mode (0 not ready ... 6 recording, -1 other) into *mode: 1 when it was read.
std::uint32_t CdAudioGetMode(std::int32_t* mode);

}  // namespace kve
