// The movie services that the load and play procedures call: the ZEL movie registry (registering
// a movie held in memory, or its header and frame index with the file to read frames from, and
// decoding a frame into a bitmap on a thread of its own) and the movie player that plays a movie
// file on the screen. They belong to the movie subsystem, which registers them at start-up; until
// then an empty hook answers the service's failure code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kve {

class CThread;

// Registry codes.
inline constexpr std::uint32_t kZelOk = 0;
inline constexpr std::uint32_t kZelNoMemory = 0x80000001;
inline constexpr std::uint32_t kZelNotAMovie = 0x80000002;
inline constexpr std::uint32_t kZelNoSuchMovie = 0x80000003;
inline constexpr std::uint32_t kZelNoSuchBitmap = 0x80000005;
inline constexpr std::uint32_t kZelThreadNotStarted = 0x80000008;
inline constexpr std::uint32_t kZelDecoderBusy = 0x80000009;

// Player codes.
inline constexpr std::uint32_t kMoviePlayerNotCreated = 0x80000001;
inline constexpr std::uint32_t kMovieNoPlayer = 0x80000002;
inline constexpr std::uint32_t kMovieFileNotFound = 0x80000003;
inline constexpr std::uint32_t kMovieSliceNotOpened = 0x80000004;
// GetMoviePlayerOpenStatus: the player has opened its file (or failed to).
inline constexpr std::uint32_t kMoviePlayerOpened = 2;

// What registration reports of the movie's header, in this order in script memory.
struct ZelMovieValues {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t pixel_format = 0;
  std::uint32_t movie_value = 0;
  std::uint32_t frame_count = 0;
};

// The file that the frames of a movie registered by its header are read from.
struct ZelFileSource {
  std::optional<std::string> archive;
  std::string file;
  std::uint64_t file_size = 0;
};

// One frame decode: the decoding thread sets decoded, then finished (with release order), and
// wakes the threads that wait for finished to change.
struct ZelFrameJob {
  std::atomic<bool> decoded{false};
  std::atomic<bool> finished{false};
};

struct MovieServiceHooks {
  // 0 with the new id and the header's values; kZelNotAMovie, kZelNoMemory.
  std::function<std::uint32_t(std::uint32_t* id, ZelMovieValues* values,
                              std::span<const std::uint8_t> block, const ZelFileSource* source)>
      register_zel_movie;
  // 0 with the running job; kZelNoSuchMovie, kZelNoSuchBitmap, kZelThreadNotStarted,
  // kZelDecoderBusy.
  std::function<std::uint32_t(std::shared_ptr<ZelFrameJob>* job, std::uint32_t bitmap,
                              std::uint32_t movie, std::uint32_t frame)>
      start_zel_frame_decode;
  // The procedure that asked for a decode ended without the decoder.
  std::function<void(std::uint32_t movie)> withdraw_zel_frame_decode;
  // 0; kZelNoSuchMovie.
  std::function<std::uint32_t(std::uint32_t movie)> unregister_zel_movie;
  // 0 with the second id; kZelNoSuchMovie, 0x80000007 (the movie has one).
  std::function<std::uint32_t(std::uint32_t* id, std::uint32_t movie)> duplicate_zel_movie;
  // Decodes at once: 0; kZelNoSuchMovie, 0x80000004 (no such frame), kZelNoSuchBitmap (missing
  // or another size or format), 0x8000000A (unknown movie format), 0x8000000B (not decoded).
  std::function<std::uint32_t(std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame)>
      decode_zel_frame;
  // The checks of decode_zel_frame for movie, frame and bitmap, then the thread's next procedure
  // decodes the frame in the background: 0 or the checks' code.
  std::function<std::uint32_t(std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame,
                              CThread* thread)>
      queue_zel_frame_decode;
  // Plays the file at the volume (0..128): 0 opening; kMoviePlayerNotCreated,
  // kMovieFileNotFound, kMovieSliceNotOpened. The archive may be null.
  std::function<std::uint32_t(const char* archive, const char* file, std::uint32_t volume)>
      play_movie_by_mf;
  // 0 while the player opens its file, kMoviePlayerOpened once it does not, kMovieNoPlayer.
  std::function<std::uint32_t()> get_movie_player_open_status;
  // The full-screen movie: 1 started, with its duration in ms; 0 not started. The archive may be
  // null.
  std::function<std::uint32_t(std::uint32_t* duration_ms, const char* archive, const char* file)>
      start_screen_movie;
  std::function<void()> stop_screen_movie;
  // 1 while the screen movie plays before its stop position.
  std::function<std::uint32_t()> is_screen_movie_before_end;
  // Volume 0..128; a larger one changes nothing.
  std::function<void(std::uint32_t volume)> set_screen_movie_volume;
  // Which of the two sizes the video renderer reports: 1 for 0 or 1, 0 (nothing kept) above.
  std::function<std::uint32_t(std::uint32_t mode)> set_video_size_mode;
};

// Replaces the registered hooks (at start-up and shutdown, on the main thread).
void SetMovieServiceHooks(MovieServiceHooks hooks);

// The services through the hooks; an empty hook gives kZelNotAMovie for registration,
// kZelNoSuchMovie for the other registry services, kMoviePlayerNotCreated and kMovieNoPlayer.
std::uint32_t RegisterZelMovie(std::uint32_t* id, ZelMovieValues* values,
                               std::span<const std::uint8_t> block, const ZelFileSource* source);
std::uint32_t StartZelFrameDecode(std::shared_ptr<ZelFrameJob>* job, std::uint32_t bitmap,
                                  std::uint32_t movie, std::uint32_t frame);
void WithdrawZelFrameDecode(std::uint32_t movie);
std::uint32_t UnregisterZelMovie(std::uint32_t movie);
std::uint32_t DuplicateZelMovie(std::uint32_t* id, std::uint32_t movie);
std::uint32_t DecodeZelFrame(std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame);
std::uint32_t QueueZelFrameDecode(std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame,
                                  CThread* thread);
std::uint32_t PlayMovieByMF(const char* archive, const char* file, std::uint32_t volume);
std::uint32_t GetMoviePlayerOpenStatus();
// Without the movie subsystem the screen movie never starts nor runs, and a size mode of 0 or 1
// is accepted with nothing to apply it to.
std::uint32_t StartScreenMovie(std::uint32_t* duration_ms, const char* archive, const char* file);
void StopScreenMovie();
std::uint32_t IsScreenMovieBeforeEnd();
void SetScreenMovieVolume(std::uint32_t volume);
std::uint32_t SetVideoSizeMode(std::uint32_t mode);

}  // namespace kve
