// The sound services between the sound instructions and the sound manager: the engine's group
// volumes (16 music, 128 effect) and the muted state of a minimised window, a copy of each
// effect sound's header with its play-time factor, and the music search through the data folder,
// its search folders, the archive chain and the media folder. Every call into the manager runs
// under engine lock 2 (the manager's own lock is taken inside it). The group volumes and the
// muted state belong to the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kve {

inline constexpr std::uint32_t kMusicChannelCount = 16;
inline constexpr std::uint32_t kEffectSoundCount = 128;

// Every group level 0 while the stored volumes stay; UnmuteAll applies them again.
void MuteAll();
void UnmuteAll();
void ApplyGroupVolumes();
// All stored group volumes 128, then applied.
void ResetGroupVolumes();
// Zeroes every effect header.
void ClearEffectHeaders();
// 0 and nothing changed for a channel or effect outside its range or a volume above 128; else
// the volume is stored and, unless muted, set as the group level: 1.
std::uint32_t SetMusicGroupVolume(std::uint32_t channel, std::uint32_t volume);
std::uint32_t SetEffectGroupVolume(std::uint32_t effect, std::uint32_t volume);

// Keeps the image's header with trunc(65536 / speed) as its last field (0 for a speed that is not
// finite and above 0) and loads the sound into the effect's channel: the load's status. A status
// other than 0 and 20 leaves the header zeroed.
std::uint32_t RegisterEffectSound(std::uint32_t effect, std::span<const std::uint8_t> image,
                                  std::uint32_t fade_in_ms, double gain, double speed);
// The effect's play time in ms at its registered speed; 0 without a registered sound.
std::uint32_t GetEffectLengthMs(std::uint32_t effect);
std::uint32_t PlayEffect(std::uint32_t effect, std::uint32_t volume, std::uint32_t pan);
std::uint32_t FreeEffect(std::uint32_t effect);

std::uint32_t StopMusic(std::uint32_t channel);
// 1 while the channel plays, else 0; the loop count goes to *loop_count when it is given and can
// be read (else it stays as it was).
std::uint32_t QueryMusic(std::uint32_t channel, std::uint32_t* loop_count);

// The music opens: the manager's status (12 when the file is nowhere to be found).
std::uint32_t PlayMusicFile(std::uint32_t channel, const std::string& file, std::uint32_t volume);
// The data folder and its search folders, then (with an archive) the archive chain, then the
// media folder, asking for the media until the music is found or the prompt gives up.
std::uint32_t PlayMusic(std::uint32_t channel, const std::optional<std::string>& archive,
                        const std::string& file, std::uint32_t volume, std::uint32_t pan);
std::uint32_t PlayMusicPair(std::uint32_t channel, const std::optional<std::string>& archive,
                            const std::string& first, const std::string& loop,
                            std::uint32_t loop_flag, std::uint32_t volume, std::uint32_t pan);
// folder + file, then folder + search folder + "\" + file; 12 when the folder's drive is not
// ready.
std::uint32_t OpenMusicFromFolder(std::uint32_t channel, const std::string& folder,
                                  const std::string& file, std::uint32_t volume, std::uint32_t pan);
std::uint32_t OpenMusicPairFromFolder(std::uint32_t channel, const std::string& folder,
                                      const std::string& first, const std::string& loop,
                                      std::uint32_t loop_flag, std::uint32_t volume,
                                      std::uint32_t pan);

// Plays the data folder's file once as a WAVE sound, replacing the system sound still playing:
// 1 when it started, 0 when the file is missing, unreadable or there is no sound device.
std::uint32_t PlaySystemSound(const std::string& file);

}  // namespace kve
