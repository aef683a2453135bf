// The sound manager: the flat entry points of the engine's audio library. It owns 16 stream
// channels (music, decoded while it plays from a file or an archive entry, optionally as an
// introduction and a loop part) and 128 whole-sound channels (effect sounds, decoded completely
// when loaded). Every entry point holds the library lock (the engine object kAudioLock) for its
// whole run and answers a status code. Guards come first, in this order: the library is ready
// (started and its fade timer running, else 20), the channel lies inside its table (else 21),
// the channel holds a sound (else 19, only where noted).
//
// The fade timer is a thread of the library that runs SoundFadeUpdate every 20 ms under the
// library lock, reading the platform's tick; fades go on while a modal dialog is open.
//
// Paths are UTF-16 engine paths used as given; archive entries are named in UTF-16 too.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kve {

class EngineObjects;

inline constexpr std::uint32_t kSoundStreamChannels = 16;
inline constexpr std::uint32_t kSoundWholeChannels = 128;

// Status codes.
inline constexpr std::uint32_t kSoundOk = 0;
inline constexpr std::uint32_t kSoundAlreadyStarted = 1;
inline constexpr std::uint32_t kSoundNoDevice = 5;
inline constexpr std::uint32_t kSoundFileMissing = 12;
inline constexpr std::uint32_t kSoundNotPlayable = 14;
inline constexpr std::uint32_t kSoundChannelEmpty = 19;
inline constexpr std::uint32_t kSoundNotReady = 20;
inline constexpr std::uint32_t kSoundBadChannel = 21;
inline constexpr std::uint32_t kSoundPrepareFailed = 22;
inline constexpr std::uint32_t kSoundPlayRefused = 23;

// The fade timer's period.
inline constexpr std::uint32_t kSoundFadePeriodMs = 20;

// Registers the two channel tables (kAudioChannelTable1: streams, kAudioChannelTable2: whole
// sounds). The lock is the foundation's.
void RegisterSoundEngineObjects(EngineObjects& objects);

// Creates the speakers (the first opens the audio device): 0; 1 when already started (nothing
// changes); 5 when the device could not be opened (the speakers stay until shutdown).
std::uint32_t SoundLibraryStartup();
// Needs a started library (else 20); starts the fade timer.
std::uint32_t SoundFadeTimerStart();
// Needs a ready library (else 20); stops the fade timer and waits for its thread.
std::uint32_t SoundFadeTimerStop();
// Stops the fade timer and frees every speaker and source that exists, also after a failed
// start-up.
void SoundLibraryShutdown();
// Advances every active fade of the channels in use and applies their volumes.
void SoundFadeUpdate();

// Whole sounds. The image is a complete "kx  " file; an image under 64 bytes, a header size under
// 64 or header size + data size beyond the image gives 22. Loading leaves the group and channel
// levels as they are.
std::uint32_t SoundLoadWhole(std::uint32_t channel, std::span<const std::uint8_t> image,
                             std::uint32_t fade_in_ms, double gain, double speed);
std::uint32_t SoundPlayWhole(std::uint32_t channel, std::uint32_t start_level, std::uint32_t pan);
std::uint32_t SoundStopWhole(std::uint32_t channel);
std::uint32_t SoundFadeOutWhole(std::uint32_t channel, std::uint32_t ms);
std::uint32_t SoundSetWholeVolume(std::uint32_t channel, std::uint32_t level);
std::uint32_t SoundSetWholeGroupVolume(std::uint32_t channel, std::uint32_t level);
std::uint32_t SoundFreeWhole(std::uint32_t channel);

// Streams. An opened stream is silent until SoundPauseStream with a 0 flag starts it. A failed
// open leaves the channel empty (the old sound may already be gone).
std::uint32_t SoundOpenStreamFile(std::uint32_t channel, const std::u16string& path,
                                  std::uint32_t start_level, std::uint32_t pan, double gain);
std::uint32_t SoundOpenStreamArchive(std::uint32_t channel, const std::u16string& archive,
                                     const std::u16string& entry, std::uint32_t start_level,
                                     std::uint32_t pan, double gain);
// Equal names open one stream that loops when the flag is nonzero; otherwise both parts must be
// Ogg Vorbis.
std::uint32_t SoundOpenStreamPairFile(std::uint32_t channel, const std::u16string& first,
                                      const std::u16string& loop, std::uint32_t loop_flag,
                                      std::uint32_t start_level, std::uint32_t pan, double gain);
std::uint32_t SoundOpenStreamPairArchive(std::uint32_t channel, const std::u16string& archive,
                                         const std::u16string& first, const std::u16string& loop,
                                         std::uint32_t loop_flag, std::uint32_t start_level,
                                         std::uint32_t pan, double gain);
std::uint32_t SoundStopStream(std::uint32_t channel);
// A nonzero flag pauses; 0 starts or resumes.
std::uint32_t SoundPauseStream(std::uint32_t channel, std::uint32_t pause);
std::uint32_t SoundIsStreamPlaying(std::uint32_t channel, std::uint32_t* playing);
std::uint32_t SoundGetStreamLoopCount(std::uint32_t channel, std::uint32_t* count);
std::uint32_t SoundSetStreamVolume(std::uint32_t channel, std::uint32_t level);
std::uint32_t SoundSetStreamGroupVolume(std::uint32_t channel, std::uint32_t level);
std::uint32_t SoundSetStreamPan(std::uint32_t channel, std::uint32_t pan);
std::uint32_t SoundFadeStream(std::uint32_t channel, std::uint32_t level, std::uint32_t ms);
std::uint32_t SoundFadeInStream(std::uint32_t channel, std::uint32_t ms);
std::uint32_t SoundFadeOutStream(std::uint32_t channel, std::uint32_t ms);

// Plays a WAVE file image once on a buffer of the library's device, replacing the one still
// playing: 1 when it started; 0 without a device or for bytes that are not a playable WAVE file.
std::uint32_t SoundPlayWaveOnce(std::span<const std::uint8_t> wave);

}  // namespace kve
