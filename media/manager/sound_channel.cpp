/*
 * Turns a sound channel's levels into what its speaker takes: four levels become one attenuation,
 * a fade moves its current level between two ticks, and a pan around 64 becomes a signed one. The
 * functions keep no state of their own, so after advancing a fade the caller must combine the
 * levels again.
 */
#include "media/manager/sound_channel.h"

#include <algorithm>

namespace kve {
namespace {

constexpr double kLevelsPerAttenuation = 2.66666666;
constexpr double kSilentAttenuation = 48.0;
constexpr std::int32_t kAttenuationSilent = 128;

}  // namespace

std::int32_t SoundCombineVolume(std::uint32_t group, std::uint32_t channel, std::uint32_t fade,
                                std::uint32_t in_out) {
  const std::uint32_t levels[] = {group, channel, fade, in_out};
  std::int64_t sum = 0;
  for (std::uint32_t level : levels) {
    if ((128.0 - level) / kLevelsPerAttenuation >= kSilentAttenuation) return kAttenuationSilent;
    sum += level;
  }
  // Levels 128, 128, 64 and 128 sum to 448, and 64 / 2.66666666 is just over 24, so truncation
  // gives 24.
  return static_cast<std::int32_t>(static_cast<double>(512 - sum) / kLevelsPerAttenuation);
}

void StartSoundFade(SoundFade& fade, std::uint32_t target, std::uint32_t ms, std::uint32_t now) {
  fade.start_tick = now;
  fade.end_tick = now + ms;
  fade.from_level = fade.current_level;
  fade.to_level = target;
  fade.active = 1;
}

void AdvanceSoundFade(SoundFade& fade, std::uint32_t now) {
  // Unsigned subtraction stays right when the tick counter wraps; a span of 0 or less goes
  // straight to the target.
  const auto span = static_cast<std::int32_t>(fade.end_tick - fade.start_tick);
  if (span > 0) {
    const double f = static_cast<double>(now - fade.start_tick) / span;
    if (f < 1.0) {
      const double from = fade.from_level;
      fade.current_level =
          static_cast<std::uint32_t>((static_cast<double>(fade.to_level) - from) * f + from);
      return;
    }
  }
  fade.active = 0;
  fade.current_level = fade.to_level;
}

std::int32_t SoundSpeakerPan(std::int64_t pan) {
  const double q = static_cast<double>(pan - 64) * 0.015625 * 128.0;
  const double limit = wavelib::kSpeakerPanLimit;
  return static_cast<std::int32_t>(std::clamp(q, -limit, limit));
}

}  // namespace kve
