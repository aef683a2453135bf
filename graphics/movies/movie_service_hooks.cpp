/*
 * Keeps one process-wide set of movie callbacks and passes each service call on to the matching
 * one. While a callback is empty, the service answers with a fixed code or does nothing, so
 * callers need no check of their own. Nothing here takes a lock, so the set must not be replaced
 * while another thread may be calling a service.
 */
#include "graphics/movies/movie_service_hooks.h"

#include <utility>

namespace kve {
namespace {

// Built on first use, so the set exists even if it is asked for during static initialisation, and
// it starts with all hooks empty.
MovieServiceHooks& Hooks() {
  static MovieServiceHooks hooks;
  return hooks;
}

}  // namespace

// The whole set is replaced: a field left empty in the new one drops the earlier hook, and a
// default-constructed set brings back the fallback answers.
void SetMovieServiceHooks(MovieServiceHooks hooks) { Hooks() = std::move(hooks); }

// Without a hook, id and values stay as the caller left them, so they may be read only after a 0.
std::uint32_t RegisterZelMovie(std::uint32_t* id, ZelMovieValues* values,
                               std::span<const std::uint8_t> block, const ZelFileSource* source) {
  const auto& hook = Hooks().register_zel_movie;
  return hook ? hook(id, values, block, source) : kZelNotAMovie;
}

std::uint32_t StartZelFrameDecode(std::shared_ptr<ZelFrameJob>* job, std::uint32_t bitmap,
                                  std::uint32_t movie, std::uint32_t frame) {
  const auto& hook = Hooks().start_zel_frame_decode;
  return hook ? hook(job, bitmap, movie, frame) : kZelNoSuchMovie;
}

void WithdrawZelFrameDecode(std::uint32_t movie) {
  if (const auto& hook = Hooks().withdraw_zel_frame_decode) hook(movie);
}

std::uint32_t UnregisterZelMovie(std::uint32_t movie) {
  const auto& hook = Hooks().unregister_zel_movie;
  return hook ? hook(movie) : kZelNoSuchMovie;
}

std::uint32_t DuplicateZelMovie(std::uint32_t* id, std::uint32_t movie) {
  const auto& hook = Hooks().duplicate_zel_movie;
  return hook ? hook(id, movie) : kZelNoSuchMovie;
}

std::uint32_t DecodeZelFrame(std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame) {
  const auto& hook = Hooks().decode_zel_frame;
  return hook ? hook(bitmap, movie, frame) : kZelNoSuchMovie;
}

std::uint32_t QueueZelFrameDecode(std::uint32_t bitmap, std::uint32_t movie, std::uint32_t frame,
                                  CThread* thread) {
  const auto& hook = Hooks().queue_zel_frame_decode;
  return hook ? hook(bitmap, movie, frame, thread) : kZelNoSuchMovie;
}

std::uint32_t PlayMovieByMF(const char* archive, const char* file, std::uint32_t volume) {
  const auto& hook = Hooks().play_movie_by_mf;
  return hook ? hook(archive, file, volume) : kMoviePlayerNotCreated;
}

// The fallback must not be 0, which means that the player is still opening its file and would keep
// a polling caller waiting.
std::uint32_t GetMoviePlayerOpenStatus() {
  const auto& hook = Hooks().get_movie_player_open_status;
  return hook ? hook() : kMovieNoPlayer;
}

// Here 0 means not started, unlike the registry services where 0 is success; the fallback leaves
// duration_ms unwritten.
std::uint32_t StartScreenMovie(std::uint32_t* duration_ms, const char* archive, const char* file) {
  const auto& hook = Hooks().start_screen_movie;
  return hook ? hook(duration_ms, archive, file) : 0;
}

void StopScreenMovie() {
  if (const auto& hook = Hooks().stop_screen_movie) hook();
}

std::uint32_t IsScreenMovieBeforeEnd() {
  const auto& hook = Hooks().is_screen_movie_before_end;
  return hook ? hook() : 0;
}

void SetScreenMovieVolume(std::uint32_t volume) {
  if (const auto& hook = Hooks().set_screen_movie_volume) hook(volume);
}

// Without a hook the mode is only judged, not stored: 0 and 1 answer 1, 2 and above answer 0.
std::uint32_t SetVideoSizeMode(std::uint32_t mode) {
  const auto& hook = Hooks().set_video_size_mode;
  if (hook) return hook(mode);
  return mode <= 1 ? 1 : 0;
}

}  // namespace kve
