#include "media/movies/movie_window_services.h"

#include <string>

#include "foundation/archives/archive_format.h"
#include "foundation/files/data_files.h"
#include "foundation/files/engine_folders.h"
#include "media/movies/bitmap_movies.h"
#include "media/movies/yc_mf_player.h"
#include "platform/system/text.h"

namespace kve::movie_window {
namespace {

constexpr std::uint32_t kFailed = 0x80000001;
constexpr std::uint32_t kNoPlayer = 0x80000002;
constexpr std::uint32_t kNotFound = 0x80000003;
constexpr std::uint32_t kEntryNotOpened = 0x80000004;
// Found nowhere, as for a file that cannot be rendered.
constexpr std::uint32_t kBitmapFileMissing = 0x80000002;

std::uint32_t remembered_volume = 128;

std::u16string Wide(const std::string& text) {
  return platform::ToUtf16Lossy(platform::CodePage::kUtf8, text);
}

// The file in the data folder (or the media folder), else by the data folder's search folders.
bool FindMovieFile(std::string* path, const char* file) {
  if (ResolveDataFilePath(path, file) != 0) return true;
  std::string folder;
  if (GetDataFolder(&folder, 0) == 0) return false;
  return FindFileInFolder(path, Wide(folder).c_str(), file) != 0;
}

std::uint32_t OpenMovie(const char* archive, const char* file) {
  std::string path;
  const bool found = FindMovieFile(&path, file);
  if (found && !Failed(MoviePlayerOpenFile(Wide(path)))) return 0;
  if (archive == nullptr) return found ? kFailed : kNotFound;
  std::string archive_path;
  ArchiveEntryRecord record{};
  if (LocateArchiveEntry(&archive_path, &record, archive, file) == 0) return kNotFound;
  const std::u16string archive_file = Wide(archive_path);
  const HResult opened =
      MoviePlayerOpen(GetMoviePlayer(), &archive_file, Wide(file), record.offset, record.size);
  return Failed(opened) ? kEntryNotOpened : 0;
}

}  // namespace

std::uint32_t PlayMovieByMF(const char* archive, const char* file, std::uint32_t volume) {
  ReleaseMoviePlayer();
  if (Failed(MoviePlayerCreate())) return kFailed;
  remembered_volume = volume;
  MoviePlayerSetVolume(GetMoviePlayer(), static_cast<std::int32_t>(volume));
  const std::uint32_t result = file == nullptr ? kNotFound : OpenMovie(archive, file);
  if (result != 0) SetMoviePlayer(nullptr);
  return result;
}

std::uint32_t GetMoviePlayerOpenStatus() {
  YCMFPlayer* player = GetMoviePlayer();
  if (player == nullptr) return kNoPlayer;
  return player->IsOpening() ? 0 : 2;
}

std::uint32_t ReleaseMoviePlayer() {
  YCMFPlayer* player = GetMoviePlayer();
  if (player == nullptr) return kNoPlayer;
  const HResult closed = MoviePlayerCloseSession(player);
  SetMoviePlayer(nullptr);
  return Failed(closed) ? kFailed : 0;
}

std::uint32_t GetMoviePlayerStatus() { return MoviePlayerIsPlaying() ? 0 : 1; }

bool IsMoviePlayerPlaying() { return MoviePlayerIsPlaying(); }

std::uint32_t SetMoviePlayerVolume(std::uint32_t volume, bool remember) {
  YCMFPlayer* player = GetMoviePlayer();
  if (player == nullptr) return kNoPlayer;
  if (remember) remembered_volume = volume;
  return Failed(MoviePlayerSetVolume(player, static_cast<std::int32_t>(volume))) ? kFailed : 0;
}

std::uint32_t MuteMoviePlayer(bool mute) {
  return SetMoviePlayerVolume(mute ? 0 : remembered_volume, false);
}

std::uint32_t SetMoviePlayerVideoSize(int width, int height) {
  return Failed(MoviePlayerSetVideoSize(width, height)) ? kFailed : 0;
}

std::uint32_t RepaintMoviePlayer() { return Failed(MoviePlayerRepaint()) ? kFailed : 0; }

std::uint32_t PlayMovieFileIntoBitmap(std::uint32_t bitmap, const char* file, bool loop,
                                      std::uint32_t volume) {
  std::string path;
  for (std::uint32_t which : {0u, 1u}) {
    std::string folder;
    if (file != nullptr && GetDataFolder(&folder, which) != 0 &&
        FindFileInFolder(&path, Wide(folder).c_str(), file) != 0)
      return PlayMovieIntoBitmap(bitmap, path, 0, 0, loop, volume);
  }
  return kBitmapFileMissing;
}

}  // namespace kve::movie_window
