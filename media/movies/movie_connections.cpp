/*
 * Binds the movie code to the rest of the engine through thin start and stop wrappers and a set of
 * callbacks. ConnectMovieServices gathers the hooks in one local value and hands it over whole,
 * then writes the movie entries of the main loop directly.
 */
#include "media/movies/movie_connections.h"

#include "foundation/threads/worker_pool.h"
#include "graphics/graphic_mngr.h"
#include "graphics/movies/movie_service_hooks.h"
#include "interpreter/run/main_loop_services.h"
#include "media/movies/bitmap_movies.h"
#include "media/movies/dc_graph_movie_renderer.h"
#include "media/movies/dc_video_renderer.h"
#include "media/movies/movie_window_services.h"
#include "media/movies/zel_registry.h"
#include "shell/main_window.h"

namespace kve {

void StartZelMovieRegistry() { zel::InitZelRegistry(GetEngineWorkerCount()); }

void StopZelMovieRegistry() { zel::ShutdownZelRegistry(); }

void StartBitmapMovieRegistry() { InitBitmapMovieRegistry(GetMainWindow(), kBitmapMovieMessage); }

// Without a graphics manager this does nothing and reports nothing, so a call made too early
// leaves the links unset.
void LinkBitmapMovies() {
  if (DCGraphicMngr* manager = GetGraphicMngr()) manager->SetMovieLinks(&GetBitmapMovieLinks());
}

void StopBitmapMovieRegistry() {
  // The movies go first, while the registry still has its window and message; the zeros then
  // replace both.
  DestroyAllBitmapMovies();
  InitBitmapMovieRegistry(0, 0);
}

void StopMoviePlayer() { movie_window::ReleaseMoviePlayer(); }

void StopScreenMovieAtShutdown() { movie_window::StopScreenMovie(); }

void ConnectMovieServices() {
  MovieServiceHooks hooks;
  zel::InstallZelRegistryHooks(hooks);
  hooks.play_movie_by_mf = movie_window::PlayMovieByMF;
  hooks.get_movie_player_open_status = movie_window::GetMoviePlayerOpenStatus;
  hooks.start_screen_movie = movie_window::StartScreenMovie;
  // The lambdas only adapt signatures: this one drops the bool result, the next turns a bool into
  // 1 or 0.
  hooks.stop_screen_movie = [] { movie_window::StopScreenMovie(); };
  hooks.is_screen_movie_before_end = [] {
    return movie_window::IsScreenMovieBeforeEnd() ? 1u : 0u;
  };
  hooks.set_screen_movie_volume = [](std::uint32_t volume) {
    movie_window::SetScreenMovieVolume(volume);
  };
  hooks.set_video_size_mode = DCVideoRenderer::SetVideoSizeMode;
  SetMovieServiceHooks(std::move(hooks));
  InstallGraphMovieRenderer();
  MainLoopServices& loop = GetMainLoopServices();
  loop.tick_bitmap_movies = TickBitmapMovies;
  loop.unregister_movies = zel::UnregisterAllZelMovies;
}

}  // namespace kve
