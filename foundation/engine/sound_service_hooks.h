// The sound services that the background loader runs on its thread for the load procedures:
// opening a music channel and registering an effect sound from a "kx  " image in memory. They
// belong to the sound subsystem, which registers them at start-up; an empty hook answers a
// failure status.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace kve {

struct SoundServiceHooks {
  // Plays music on a channel from a file (the archive may be empty): 0, 12 file missing,
  // 14 not a sound container, others failure.
  std::function<std::uint32_t(std::uint32_t channel, const std::string& archive,
                              const std::string& file, std::uint32_t volume, std::uint32_t pan)>
      play_music;
  // Registers an effect sound from its whole image: 0 or 20 registered, 14 not a sound
  // container, 18 not mono, others failure.
  std::function<std::uint32_t(std::uint32_t effect, std::span<const std::uint8_t> image,
                              std::uint32_t fade_in_ms, double gain, double speed)>
      register_effect_sound;
};

// Replaces the registered hooks (at start-up, while the loader thread is stopped).
void SetSoundServiceHooks(SoundServiceHooks hooks);
const SoundServiceHooks& GetSoundServiceHooks();

}  // namespace kve
