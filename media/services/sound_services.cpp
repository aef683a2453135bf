/*
 * Stands between callers and the sound manager, keeping the volumes and effect headers that the
 * manager's calls do not give back. Volume setters store first and touch the manager only while
 * not muted, so MuteAll and UnmuteAll can switch the levels without losing a value. Effect sounds
 * go through RegisterEffectSound, whose header copy later lets GetEffectLengthMs work out a
 * length. Music goes through SearchMusic, which is given one callback for folders and one for
 * archives and goes on to the next place while the answer is kSoundFileMissing. The lock is taken
 * around the single opens, not around the whole search.
 */
#include "media/services/sound_services.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "foundation/archives/archive_chain.h"
#include "foundation/files/compose_utf8_path.h"
#include "foundation/files/data_files.h"
#include "foundation/files/drive_services.h"
#include "foundation/files/engine_folders.h"
#include "foundation/text/text_conversion.h"
#include "interpreter/services/script_locks.h"
#include "media/manager/sound_manager.h"
#include "media/wavelib/src/kx_header.h"

namespace kve {
namespace {

using EffectHeader = std::array<std::uint8_t, wavelib::kKxHeaderSize>;

// The header field that holds the play-time factor (16.16) in the effect header table.
constexpr std::size_t kFactorOffset = 60;
constexpr double kUnitFactor = 65536.0;
constexpr std::uint32_t kCentrePan = 64;
// Also the highest volume that the group volume setters accept.
constexpr std::uint32_t kFullVolume = 128;

// The volumes hold what was asked for, not what the manager currently plays at: while muted is 1
// the two differ.
struct SoundServiceState {
  std::array<std::uint32_t, kMusicChannelCount> music_volumes;
  std::array<std::uint32_t, kEffectSoundCount> effect_volumes;
  std::uint32_t muted = 0;
  std::array<EffectHeader, kEffectSoundCount> effect_headers{};

  SoundServiceState() {
    music_volumes.fill(kFullVolume);
    effect_volumes.fill(kFullVolume);
  }
};

// Built on the first call, so the volumes start at 128 and the headers at zero whoever asks first.
SoundServiceState& State() {
  static SoundServiceState state;
  return state;
}

std::uint32_t HeaderWord(const EffectHeader& header, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, header.data() + offset, 4);
  return value;
}

// With stored false the levels become 0 and the stored volumes stay untouched. One lock spans both
// loops, so no other holder of it sees half of the groups changed.
void SetGroupLevels(bool stored) {
  SoundServiceState& s = State();
  EngineLockGuard guard(EngineLock::kSoundServices);
  for (std::uint32_t i = 0; i < kMusicChannelCount; ++i) {
    SoundSetStreamGroupVolume(i, stored ? s.music_volumes[i] : 0);
  }
  for (std::uint32_t i = 0; i < kEffectSoundCount; ++i) {
    SoundSetWholeGroupVolume(i, stored ? s.effect_volumes[i] : 0);
  }
}

std::uint32_t PlayTimeFactor(double speed) {
  // Rejects NaN, infinities, zero and negative speeds before the division.
  if (!std::isfinite(speed) || speed <= 0.0) return 0;
  // Speed 2 gives 32768, and speed 1.5 gives 43690 from 43690.67.
  const double factor = std::trunc(kUnitFactor / speed);
  // Very small speeds exceed 32 bits (0.00001 gives about 6.5 billion), and converting such a
  // double would be undefined, so the factor stops at the maximum.
  if (factor >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(factor);
}

// The UTF-16 form of folder + (separator) + name; empty when it does not convert.
std::u16string WidePath(const std::string& folder, bool separator, const std::string& name) {
  std::optional<std::string> path = ComposeUtf8Path(folder.c_str(), separator, name.c_str());
  if (!path) return {};
  return ToWideString(path->c_str()).value_or(std::u16string());
}

// Runs the open on each place of the folder in turn (the folder itself, then each search
// folder when they are on) while it answers 12.
std::uint32_t OpenInFolder(const std::string& folder,
                           const std::function<std::uint32_t(const std::string& place)>& open) {
  // A drive that is not ready counts as a missing file, so the callers' search simply moves on.
  if (IsDriveReady(folder.c_str()) == 0) return kSoundFileMissing;
  std::uint32_t code = open(folder);
  const EngineFolders folders = GetEngineFolders();
  if (!folders.search_enabled) return code;
  for (const std::string& sub : folders.search_folders) {
    // Any other code ends the search, a failure included: a file that is found but cannot be
    // opened is not replaced by one from a later folder.
    if (code != kSoundFileMissing) break;
    // The folder is joined without a separator and so must already end with one, while the search
    // folder gets its own here.
    code = open(folder + sub + "\\");
  }
  return code;
}

std::string DataFolder() {
  std::string folder;
  GetDataFolder(&folder, 0);
  return folder;
}

std::string MediaFolder() {
  std::string folder;
  GetDataFolder(&folder, 1);
  return folder;
}

// The archive in the folder that holds the entry, found through the archive chain: the archive
// file's path, or nullopt.
std::optional<std::string> LocateArchive(const std::string& folder, const std::string& archive,
                                         const std::string& entry) {
  CArchive* chain = GetGlobalArchiveChain();
  std::optional<std::string> archive_path = ComposeUtf8Path(folder.c_str(), false, archive.c_str());
  // Without a chain or a convertible path the archive counts as not found, which SearchMusic
  // treats like a missing file.
  if (chain == nullptr || !archive_path) return std::nullopt;
  std::string found;
  if (chain->LocateEntryInChain(&found, archive_path->c_str(), entry.c_str()) == 0) {
    return std::nullopt;
  }
  return found;
}

// The search of PlayMusic and PlayMusicPair: plain files under the data folder, the archive that
// the chain finds there, then the media folder, prompting for the media after each miss.
std::uint32_t SearchMusic(const std::optional<std::string>& archive, const std::string& entry,
                          const std::string& prompt,
                          const std::function<std::uint32_t(const std::string&)>& from_folder,
                          const std::function<std::uint32_t(const std::string&)>& from_archive) {
  // Plain files come before the archive, so a loose file in the data folder or its search folders
  // replaces the archived one.
  std::uint32_t code = from_folder(DataFolder());
  if (code != kSoundFileMissing) return code;
  if (archive) {
    const auto in_archive = [&](const std::string& folder) -> std::uint32_t {
      const std::optional<std::string> path = LocateArchive(folder, *archive, entry);
      // Having no archive with the entry is turned into the missing code, so that the loops below
      // test one value for both kinds of miss.
      return path ? from_archive(*path) : kSoundFileMissing;
    };
    code = in_archive(DataFolder());
    if (code != kSoundFileMissing) return code;
    // With an archive the search ends inside this loop: on the media folder the entry is looked
    // for in archives, not as a plain file.
    while (true) {
      // Asked for again on each round, so the folder in force after the prompt is the one
      // searched.
      const std::string media = MediaFolder();
      if (!media.empty() && IsDriveReady(media.c_str()) != 0) {
        code = in_archive(media);
        if (code != kSoundFileMissing) return code;
      }
      // A declined prompt is the way out when the music cannot be found; otherwise the loop tries
      // the media again.
      if (!PromptForMedia(prompt)) return kSoundFileMissing;
    }
  }
  while (true) {
    // Reached without an archive.
    code = from_folder(MediaFolder());
    if (code != kSoundFileMissing) return code;
    if (!PromptForMedia(prompt)) return kSoundFileMissing;
  }
}

std::u16string Wide(const std::string& text) {
  return ToWideString(text.c_str()).value_or(std::u16string());
}

}  // namespace

void MuteAll() {
  SoundServiceState& s = State();
  // A second call returns here, so the levels are not set again.
  if (s.muted != 0) return;
  s.muted = 1;
  SetGroupLevels(false);
}

void UnmuteAll() {
  SoundServiceState& s = State();
  if (s.muted == 0) return;
  // Volumes stored while muted take effect here: a channel set to 40 during the mute comes back at
  // 40, not at its earlier level.
  ApplyGroupVolumes();
  s.muted = 0;
}

void ApplyGroupVolumes() { SetGroupLevels(true); }

void ResetGroupVolumes() {
  SoundServiceState& s = State();
  s.music_volumes.fill(kFullVolume);
  s.effect_volumes.fill(kFullVolume);
  ApplyGroupVolumes();
}

// Clears the copies and leaves the loaded sounds alone. GetEffectLengthMs then answers 0, because
// the factor in a zeroed header is 0.
void ClearEffectHeaders() {
  EngineLockGuard guard(EngineLock::kSoundServices);
  for (EffectHeader& header : State().effect_headers) header.fill(0);
}

std::uint32_t SetMusicGroupVolume(std::uint32_t channel, std::uint32_t volume) {
  SoundServiceState& s = State();
  if (channel >= kMusicChannelCount || volume > kFullVolume) return 0;
  // Stored even while muted, so that UnmuteAll finds the latest value.
  s.music_volumes[channel] = volume;
  if (s.muted == 0) {
    EngineLockGuard guard(EngineLock::kSoundServices);
    SoundSetStreamGroupVolume(channel, volume);
  }
  return 1;
}

std::uint32_t SetEffectGroupVolume(std::uint32_t effect, std::uint32_t volume) {
  SoundServiceState& s = State();
  if (effect >= kEffectSoundCount || volume > kFullVolume) return 0;
  s.effect_volumes[effect] = volume;
  if (s.muted == 0) {
    EngineLockGuard guard(EngineLock::kSoundServices);
    SoundSetWholeGroupVolume(effect, volume);
  }
  return 1;
}

std::uint32_t RegisterEffectSound(std::uint32_t effect, std::span<const std::uint8_t> image,
                                  std::uint32_t fade_in_ms, double gain, double speed) {
  // Held over both the header and the load, so GetEffectLengthMs cannot read a header that is half
  // written or belongs to a load that then fails.
  EngineLockGuard guard(EngineLock::kSoundServices);
  // The manager's own status answers for a number outside the table; no header is touched.
  if (effect >= kEffectSoundCount) return SoundLoadWhole(effect, image, fade_in_ms, gain, speed);
  EffectHeader& header = State().effect_headers[effect];
  // Cleared first, so an image too short for a header leaves zeros instead of the previous sound's
  // header.
  header.fill(0);
  if (image.size() >= header.size()) {
    std::memcpy(header.data(), image.data(), header.size());
    const std::uint32_t factor = PlayTimeFactor(speed);
    // Replaces the field in the copy; the load below still receives the image as it came.
    std::memcpy(header.data() + kFactorOffset, &factor, 4);
  }
  const std::uint32_t status = SoundLoadWhole(effect, image, fade_in_ms, gain, speed);
  // kSoundNotReady keeps the header, so the effect's length can still be asked for when the
  // library is not ready to play it.
  if (status != kSoundOk && status != kSoundNotReady) header.fill(0);
  return status;
}

std::uint32_t GetEffectLengthMs(std::uint32_t effect) {
  if (effect >= kEffectSoundCount) return 0;
  EngineLockGuard guard(EngineLock::kSoundServices);
  const wavelib::KxHeader header = wavelib::ParseKxHeader(State().effect_headers[effect]);
  // Must come before the division by the rate.
  if (header.sample_rate == 0) return 0;
  const double factor = HeaderWord(State().effect_headers[effect], kFactorOffset);
  // The double keeps frames times 1000 from overflowing 32 bits. For 44100 frames at 44100 Hz and
  // speed 2, 1000 ms times 32768 is 32768000, and the shift by 16 below leaves 500 ms.
  const double scaled = std::trunc(header.frame_count * 1000.0 / header.sample_rate * factor);
  // A value from 2^64 up cannot be converted to the integer below, so it is answered with the
  // maximum.
  if (scaled >= 18446744073709551615.0) return std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t ms = static_cast<std::uint64_t>(scaled) >> 16;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, 0xFFFFFFFF));
}

std::uint32_t PlayEffect(std::uint32_t effect, std::uint32_t volume, std::uint32_t pan) {
  EngineLockGuard guard(EngineLock::kSoundServices);
  return SoundPlayWhole(effect, volume, pan);
}

std::uint32_t FreeEffect(std::uint32_t effect) {
  EngineLockGuard guard(EngineLock::kSoundServices);
  // Just the header access needs the range check; the manager gets any number and gives its own
  // status.
  if (effect < kEffectSoundCount) State().effect_headers[effect].fill(0);
  return SoundFreeWhole(effect);
}

std::uint32_t StopMusic(std::uint32_t channel) {
  EngineLockGuard guard(EngineLock::kSoundServices);
  return SoundStopStream(channel);
}

std::uint32_t QueryMusic(std::uint32_t channel, std::uint32_t* loop_count) {
  if (channel >= kMusicChannelCount) return 0;
  EngineLockGuard guard(EngineLock::kSoundServices);
  std::uint32_t playing = 0;
  // A failed query reads as not playing.
  if (SoundIsStreamPlaying(channel, &playing) != kSoundOk) playing = 0;
  if (loop_count != nullptr) {
    std::uint32_t count = 0;
    if (SoundGetStreamLoopCount(channel, &count) == kSoundOk) *loop_count = count;
  }
  return playing;
}

// Looks directly in the data folder, then in the media folder, with no search folders, archives or
// prompt.
std::uint32_t PlayMusicFile(std::uint32_t channel, const std::string& file, std::uint32_t volume) {
  StopMusic(channel);
  const auto open = [&](const std::string& folder) {
    EngineLockGuard guard(EngineLock::kSoundServices);
    return SoundOpenStreamFile(channel, WidePath(folder, false, file), volume, kCentrePan, 1.0);
  };
  std::uint32_t code = open(DataFolder());
  const std::string media = MediaFolder();
  if (code == kSoundFileMissing && !media.empty() && IsDriveReady(media.c_str()) != 0) {
    code = open(media);
  }
  return code;
}

// The lock is taken anew for each place, so other threads can reach the manager between two tries.
std::uint32_t OpenMusicFromFolder(std::uint32_t channel, const std::string& folder,
                                  const std::string& file, std::uint32_t volume,
                                  std::uint32_t pan) {
  return OpenInFolder(folder, [&](const std::string& place) {
    EngineLockGuard guard(EngineLock::kSoundServices);
    return SoundOpenStreamFile(channel, WidePath(place, false, file), volume, pan, 1.0);
  });
}

std::uint32_t OpenMusicPairFromFolder(std::uint32_t channel, const std::string& folder,
                                      const std::string& first, const std::string& loop,
                                      std::uint32_t loop_flag, std::uint32_t volume,
                                      std::uint32_t pan) {
  return OpenInFolder(folder, [&](const std::string& place) {
    EngineLockGuard guard(EngineLock::kSoundServices);
    // Both parts are opened from the same place; a first part here and a loop part in another
    // folder do not make a pair.
    return SoundOpenStreamPairFile(channel, WidePath(place, false, first),
                                   WidePath(place, false, loop), loop_flag, volume, pan, 1.0);
  });
}

std::uint32_t PlayMusic(std::uint32_t channel, const std::optional<std::string>& archive,
                        const std::string& file, std::uint32_t volume, std::uint32_t pan) {
  // Stops the old music before the search, so the channel falls silent even when the new file is
  // not found.
  StopMusic(channel);
  // The prompt says that the specified file does not exist and names the archive, if given, and
  // the file.
  const std::string prompt =
      archive ? "指定されたファイル [ " + *archive + " : " + file + " ] は存在しません"
              : "指定されたファイル [ " + file + " ] は存在しません";
  return SearchMusic(
      archive, file, prompt,
      [&](const std::string& folder) {
        return OpenMusicFromFolder(channel, folder, file, volume, pan);
      },
      [&](const std::string& archive_path) {
        // Locked for the open alone: SearchMusic may wait in its prompt, and the lock must not be
        // held then.
        EngineLockGuard guard(EngineLock::kSoundServices);
        return SoundOpenStreamArchive(channel, Wide(archive_path), Wide(file), volume, pan, 1.0);
      });
}

std::uint32_t PlayMusicPair(std::uint32_t channel, const std::optional<std::string>& archive,
                            const std::string& first, const std::string& loop,
                            std::uint32_t loop_flag, std::uint32_t volume, std::uint32_t pan) {
  StopMusic(channel);
  const std::string prompt =
      archive
          ? "指定されたファイル [ " + *archive + " : " + first + " / " + loop + " ] は存在しません"
          : "指定されたファイル [ " + first + " / " + loop + " ] は存在しません";
  // The first part alone decides which archive is used; the loop part is then opened from that
  // same archive.
  return SearchMusic(
      archive, first, prompt,
      [&](const std::string& folder) {
        return OpenMusicPairFromFolder(channel, folder, first, loop, loop_flag, volume, pan);
      },
      [&](const std::string& archive_path) {
        EngineLockGuard guard(EngineLock::kSoundServices);
        return SoundOpenStreamPairArchive(channel, Wide(archive_path), Wide(first), Wide(loop),
                                          loop_flag, volume, pan, 1.0);
      });
}

std::uint32_t PlaySystemSound(const std::string& file) {
  const std::optional<std::string> path =
      ComposeUtf8Path(DataFolder().c_str(), false, file.c_str());
  if (!path) return 0;
  std::uint32_t size = 0;
  // A null buffer with length 0 asks for the size. Empty and oversized files are refused before
  // memory is set aside for them.
  if (ReadFileRange(nullptr, &size, path->c_str(), 0, 0) != kLoadOk || size == 0 ||
      size > kMaxDataFileSize) {
    return 0;
  }
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t count = 0;
  // A short read counts as a failure, so no partly filled buffer is played.
  if (ReadFileRange(bytes.data(), &count, path->c_str(), 0, size) != kLoadOk || count != size) {
    return 0;
  }
  return SoundPlayWaveOnce(bytes);
}

}  // namespace kve
