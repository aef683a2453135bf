// The sound manager's channels: each pairs one speaker with at most one source (a wave box) and
// keeps four levels from 0 to 128 that together give the speaker's attenuation: the group level
// (the engine's volume for a kind of sound), the channel level, and the current levels of two
// fades, one that glides to any level and one that fades in to 128 or out to 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/wavelib/src/ds_speaker_model.h"
#include "media/wavelib/src/talven_wave_box_model.h"

namespace kve {

inline constexpr std::uint32_t kSoundFullLevel = 128;

struct SoundFade {
  std::uint32_t active = 0;
  std::uint32_t start_tick = 0;
  std::uint32_t end_tick = 0;
  std::uint32_t from_level = 0;
  std::uint32_t to_level = 0;
  std::uint32_t current_level = kSoundFullLevel;
};

// The channel is the only owner of its source; the speaker reads it, so the speaker is closed
// before the source goes.
struct SoundChannel {
  std::uint32_t in_use = 0;
  std::unique_ptr<wavelib::CDSSpeakerModel> speaker;
  std::unique_ptr<wavelib::CTalvenWaveBoxModel> source;
  std::uint32_t group_level = kSoundFullLevel;
  std::uint32_t channel_level = kSoundFullLevel;
  SoundFade level_fade;
  SoundFade in_out_fade;
};

using SoundChannelTable = std::vector<SoundChannel>;

// The attenuation of the four levels: 128 when any of them is 0, else
// trunc((512 - sum) / 2.66666666), 0.375 dB per level unit below 128.
std::int32_t SoundCombineVolume(std::uint32_t group, std::uint32_t channel, std::uint32_t fade,
                                std::uint32_t in_out);

// Starts a fade from its current level to the target over ms milliseconds from now.
void StartSoundFade(SoundFade& fade, std::uint32_t target, std::uint32_t ms, std::uint32_t now);
// Moves an active fade to where it is at the tick; past its end (or over no time at all) it
// becomes inactive at its target.
void AdvanceSoundFade(SoundFade& fade, std::uint32_t now);

// The speaker pan of a pan 0..128 (64 the centre): 2 * (pan - 64), limited to the speaker's range.
std::int32_t SoundSpeakerPan(std::int64_t pan);

}  // namespace kve
