/*
 * Runs two separate players. The screen movie keeps its graph, the optional archive slice and its
 * flags in one static ScreenMovie: StartScreenMovie tears down the earlier movie, builds a graph,
 * renders and runs it, and OnScreenMovieEvents releases it once the end was reported. The
 * full-window player is reached through GetMoviePlayer, and PlayMovieByMF drops it before opening
 * the next movie. Volumes are stored here rather than asked of the players, so they carry over
 * from one movie to the next.
 */
#include "media/movies/movie_window_services.h"

#include <memory>
#include <string>

#include "foundation/archives/archive_format.h"
#include "foundation/files/data_files.h"
#include "foundation/files/engine_folders.h"
#include "media/movies/bitmap_movies.h"
#include "media/movies/dc_movie_graph.h"
#include "media/movies/yc_mf_player.h"
#include "platform/system/text.h"
#include "shell/frame_presentation.h"
#include "shell/main_window.h"

namespace kve::movie_window {
namespace {

constexpr std::uint32_t kFailed = 0x80000001;
constexpr std::uint32_t kNoPlayer = 0x80000002;
constexpr std::uint32_t kNotFound = 0x80000003;
constexpr std::uint32_t kEntryNotOpened = 0x80000004;
// Found nowhere, as for a file that cannot be rendered.
constexpr std::uint32_t kBitmapFileMissing = 0x80000002;

// The volume that unmuting returns to. PlayMovieByMF writes it, and so does SetMoviePlayerVolume
// when asked to remember; muting leaves it alone.
std::uint32_t remembered_volume = 128;

// Stopping clears graph, slice and running but leaves muted and volume, so a movie started while
// muted starts silent.
struct ScreenMovie {
  std::unique_ptr<MovieGraph> graph;
  std::shared_ptr<DCFileSliceStream> slice;  // the source of a movie in an archive
  bool running = false;
  bool muted = false;
  std::int32_t volume = 0;  // hundredths of a decibel
};

ScreenMovie& Screen() {
  static ScreenMovie movie;
  return movie;
}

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

// A plain file that is found but does not open still falls back to the archive when one is named.
// With an archive, kNotFound therefore means that the entry was not located there, even if a plain
// file exists.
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

// The screen movie's sound at the volume, when it has sound.
bool ApplyScreenVolume(std::int32_t volume) {
  MovieGraph* graph = Screen().graph.get();
  // No graph or no sound counts as success; otherwise RenderAndRunScreenMovie would refuse every
  // movie without an audio track.
  if (graph == nullptr || !graph->HasAudio()) return true;
  return !Failed(graph->PutVolume(volume));
}

// Steps 2 to 5 of the start on the created graph: false when the movie does not start.
bool RenderAndRunScreenMovie(std::uint32_t* duration_ms, const char* archive, const char* file) {
  ScreenMovie& screen = Screen();
  MovieGraph& graph = *screen.graph;
  std::string path;
  // A missing file is not rejected here: the path is emptied and rendered anyway, and the answer
  // of RenderFile decides what follows.
  if (file == nullptr || !FindMovieFile(&path, file)) path.clear();
  const HResult rendered = graph.RenderFile(Wide(path));
  // Only kVfwNotFound leads to the archive. Any other failure ends the start, even with an archive
  // named, unlike in OpenMovie.
  if (rendered == kVfwNotFound && archive != nullptr && file != nullptr) {
    std::string archive_path;
    ArchiveEntryRecord record{};
    if (LocateArchiveEntry(&archive_path, &record, archive, file) == 0) return false;
    if (BuildSliceSourceGraph(&screen.slice, &graph, Wide(archive_path),
                              static_cast<std::int64_t>(record.size),
                              static_cast<std::int64_t>(record.offset)) != kHrOk) {
      return false;
    }
  } else if (rendered != kHrOk) {
    return false;
  }
  // Set before Run, so that the first sound already has the right level.
  if (graph.SetRate(1.0) != kHrOk || !ApplyScreenVolume(screen.muted ? -10000 : screen.volume)) {
    return false;
  }
  graph.SetNotifyWindow(GetMainWindow(), kScreenMovieMessage, 0);
  // Set before Run, so that after a failed Run the StopScreenMovie call in StartScreenMovie still
  // stops the graph before releasing it.
  screen.running = true;
  if (graph.Run() != kHrOk) return false;
  // Positions count 100 ns units, 10000 to the millisecond: a stop position of 50000000 gives 5000
  // ms.
  std::int64_t stop = 0;
  graph.GetStopPosition(&stop);
  *duration_ms = static_cast<std::uint32_t>(stop / 10000);
  return true;
}

}  // namespace

std::uint32_t CreateMovieGraph() {
  ScreenMovie& screen = Screen();
  if (screen.graph) return 0;
  screen.graph = std::make_unique<MovieGraph>();
  screen.graph->AddRenderer(std::make_unique<DCTraditionalVR>());
  return 1;
}

std::uint32_t StartScreenMovie(std::uint32_t* duration_ms, const char* archive, const char* file) {
  // Needed first, because CreateMovieGraph returns 0 while a graph exists and the start would then
  // fail.
  StopScreenMovie();
  if (CreateMovieGraph() == 0) return 0;
  std::uint32_t duration = 0;
  if (!RenderAndRunScreenMovie(&duration, archive, file)) {
    // Nothing of a movie that did not start is left running.
    StopScreenMovie();
    return 0;
  }
  if (duration_ms != nullptr) *duration_ms = duration;
  return 1;
}

bool StopScreenMovie() {
  ScreenMovie& screen = Screen();
  if (!screen.graph) return false;
  // The graph reports stopped at once; its threads end as it is released.
  if (screen.running) screen.graph->Stop();
  screen.running = false;
  // The graph is released before the slice, since it may still be reading from that stream.
  screen.graph.reset();
  screen.slice.reset();
  return true;
}

bool IsScreenMoviePlaying() { return Screen().running; }

// Also false when either position cannot be read. It can turn false while running is still set,
// because running waits for the end event to be drained.
bool IsScreenMovieBeforeEnd() {
  ScreenMovie& screen = Screen();
  if (!screen.running || !screen.graph) return false;
  std::int64_t current = 0;
  std::int64_t stop = 0;
  return screen.graph->GetCurrentPosition(&current) == kHrOk &&
         screen.graph->GetStopPosition(&stop) == kHrOk && current < stop;
}

bool SetScreenMovieVolume(std::uint32_t volume) {
  if (volume > 128) return false;
  // 128 gives 0 (full volume) and 64 gives 6400 / 2.6666666666, so -2400. The formula would give
  // only -4800 for 0, hence the separate -10000 for silence.
  const std::int32_t hundredths =
      volume == 0 ? -10000 : -static_cast<std::int32_t>((12800.0 - 100.0 * volume) / 2.6666666666);
  ScreenMovie& screen = Screen();
  if (!screen.muted) ApplyScreenVolume(hundredths);
  // Stored even while muted or without a graph: unmuting and the next start read it from here.
  screen.volume = hundredths;
  return true;
}

bool MuteScreenMovie(bool mute) {
  ScreenMovie& screen = Screen();
  const bool was_muted = screen.muted;
  // Only a change of state reaches the graph, and screen.volume is not overwritten, so unmuting
  // has a level to return to.
  if (mute && !was_muted) {
    ApplyScreenVolume(-10000);
    screen.muted = true;
  } else if (!mute && was_muted) {
    ApplyScreenVolume(screen.volume);
    screen.muted = false;
  }
  return was_muted;
}

std::int32_t GetScreenMovieVolume() { return Screen().volume; }

void OnScreenMovieEvents() {
  ScreenMovie& screen = Screen();
  // A message still queued when the movie was stopped finds no graph and ends here.
  if (!screen.graph) return;
  std::int32_t code = 0;
  while (screen.graph->GetEvent(&code)) {
    if (code == kEventComplete) screen.running = false;
  }
  // Checked after the loop, because StopScreenMovie destroys the graph that the loop is reading
  // from. The redraw replaces the last frame, which covered the window.
  if (!screen.running) {
    StopScreenMovie();
    RequestFullRedraw();
  }
}

std::uint32_t PlayMovieByMF(const char* archive, const char* file, std::uint32_t volume) {
  ReleaseMoviePlayer();
  if (Failed(MoviePlayerCreate())) return kFailed;
  remembered_volume = volume;
  MoviePlayerSetVolume(GetMoviePlayer(), static_cast<std::int32_t>(volume));
  // A null file skips the search but still passes through the release below, so the player just
  // created does not stay behind.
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
  // Dropped whether or not the session closed properly, so a failed close cannot keep the next
  // movie from getting a new player.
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
  // Passing false keeps the 0 of muting out of remembered_volume, which would otherwise lose the
  // level to restore.
  return SetMoviePlayerVolume(mute ? 0 : remembered_volume, false);
}

std::uint32_t SetMoviePlayerVideoSize(int width, int height) {
  return Failed(MoviePlayerSetVideoSize(width, height)) ? kFailed : 0;
}

std::uint32_t RepaintMoviePlayer() { return Failed(MoviePlayerRepaint()) ? kFailed : 0; }

std::uint32_t PlayMovieFileIntoBitmap(std::uint32_t bitmap, const char* file, bool loop,
                                      std::uint32_t volume) {
  std::string path;
  // The first folder holding the file decides: if PlayMovieIntoBitmap fails on it, its code is
  // returned and the other folder is not tried. A null file matches neither.
  for (std::uint32_t which : {0u, 1u}) {
    std::string folder;
    if (file != nullptr && GetDataFolder(&folder, which) != 0 &&
        FindFileInFolder(&path, Wide(folder).c_str(), file) != 0)
      return PlayMovieIntoBitmap(bitmap, path, 0, 0, loop, volume);
  }
  return kBitmapFileMissing;
}

}  // namespace kve::movie_window
