// The demo's sounds, synthesised here as 16-bit PCM at 44100 Hz, which the build packs with the
// kx tool: the music (stereo) has a short opening and then a part that loops from kMusicLoopStart;
// the click (mono) sounds when the player goes on.
#pragma once

#include <cstdint>
#include <vector>

namespace kve::demo {

inline constexpr std::uint32_t kSampleRate = 44100;
// The first frame of the looping part.
inline constexpr std::uint32_t kMusicLoopStart = kSampleRate / 2;

// Interleaved left and right samples.
std::vector<std::int16_t> MusicTone();
std::vector<std::int16_t> ClickTone();

}  // namespace kve::demo
