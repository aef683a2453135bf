#include "program/engine_program.h"

#include <cstdio>
#include <memory>
#include <string>

#include "display/control/spline.h"
#include "display/engine/display_startup.h"
#include "display/engine/scene_presentation.h"
#include "display/engine/watched_sprites.h"
#include "display/particles/particle_jobs.h"
#include "display/particles/particle_patterns.h"
#include "foundation/archives/archive_chain.h"
#include "foundation/engine/engine_clock.h"
#include "foundation/engine/engine_objects.h"
#include "foundation/files/file_cache.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/bodies/mono_text.h"
#include "graphics/codec/codec_steps.h"
#include "graphics/graphics_startup.h"
#include "graphics/image_library.h"
#include "graphics/pictures/picture_hooks.h"
#include "graphics/resampling/centred_stretch.h"
#include "installer/installer_services.h"
#include "instructions/data_stores/script_data_services.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/particle_services.h"
#include "instructions/icon_sets/independent_proc_registry.h"
#include "instructions/movies/movie_instructions.h"
#include "instructions/sound/kxef_index_instruction.h"
#include "instructions/sound/sound_instructions.h"
#include "interpreter/memory/shared_memory_blocks.h"
#include "interpreter/vm/group_dispatch.h"
#include "media/manager/sound_manager.h"
#include "media/movies/bitmap_movies.h"
#include "media/movies/movie_connections.h"
#include "media/movies/movie_window_services.h"
#include "media/movies/yc_mf_player.h"
#include "media/services/sound_connections.h"
#include "media/services/sound_services.h"
#include "platform/files/path.h"
#include "shell/engine_startup.h"
#include "shell/engine_subsystems.h"
#include "strategy/instructions/evaluation_instructions.h"
#include "strategy/services/evaluation_services.h"
#include "strategy/services/world_map_services.h"
#include "text/fonts/font_services.h"
#include "text/fonts/private_fonts.h"
#include "text/messages/image_characters.h"
#include "text/messages/message_services.h"
#include "text/messages/wait_mark.h"

namespace {

using kve::ShutdownStep;
using kve::StartupStep;

// The work of the libraries above the shell in the start-up chain and in shutdown, in the order
// it runs within each step. A library that joins the engine adds one line per piece of work, at
// its place in the step's order:
// - start-up kEngineServices: the worker pool (also the particles'); the movie codec's processor
//   level; the image-operation tables; the bitmap-movie registry; the graphics manager (linked to
//   the bitmap movies); the display-object manager on the pool (given the graphics manager's
//   bitmaps), which the watched sprites then listen to; the archive chain; the message image
//   characters cleared.
// - start-up kParticlePatterns: the particle tables cleared.
// - start-up kSound (the sound library and its fade timer), kResamplingWeights (the weight table
//   of the filtered stretches), kMovieRegistry, kFonts (the font check and reset), kImageCodecs:
//   one line each.
// - shutdown kMoviePlayer, kScreenMovie, kMonochromeFontCache (the monochrome font cache),
//   kSound, kMovieRegistry, kImageCodecs, kParticlePatterns, kPrivateFonts,
//   kWatchedDisplayObjects, kParticleScreens (the auto-update list), kSplines: one line each.
// - shutdown kIndependentProcedures: every independent process (icon sets) destroyed while
//   their windows still exist.
// - shutdown kKnobs: the knob lists emptied while their knobs still exist.
// - shutdown kGraphics: the display-object manager; the bitmap movies; the graphics manager; the
//   image-operation tables; the archive chain; the message images and texts; the file cache;
//   the particles' pool let go; the worker pool.
constexpr kve::ProgramStartupStep kStartupSteps[] = {
    {StartupStep::kEngineServices, kve::CreateEngineWorkerPool},
    {StartupStep::kEngineServices, kve::AttachParticlePool},
    {StartupStep::kEngineServices, kve::StartMovieCodec},
    {StartupStep::kEngineServices, kve::InitImageOperations},
    {StartupStep::kEngineServices, kve::StartBitmapMovieRegistry},
    {StartupStep::kEngineServices, kve::CreateGraphicsManager},
    {StartupStep::kEngineServices, kve::LinkBitmapMovies},
    {StartupStep::kEngineServices, kve::CreateDisplayObjectManager},
    {StartupStep::kEngineServices, kve::ListenForWatchedSpriteDeletions},
    {StartupStep::kEngineServices, kve::CreateGlobalArchiveChain},
    {StartupStep::kEngineServices, kve::messages::ClearMessageImageChars},
    {StartupStep::kSound, kve::StartSoundLibrary},
    {StartupStep::kParticlePatterns, kve::InitParticlePatterns},
    {StartupStep::kResamplingWeights, kve::BuildWeightTable},
    {StartupStep::kMovieRegistry, kve::StartZelMovieRegistry},
    {StartupStep::kFonts, kve::fonts::StartFonts},
    {StartupStep::kEvaluation, kve::InitEvaluationServices},
};
constexpr kve::ProgramShutdownStep kShutdownSteps[] = {
    {ShutdownStep::kMoviePlayer, kve::StopMoviePlayer},
    {ShutdownStep::kCdAudio, kve::CloseCdAudio},
    {ShutdownStep::kEvaluation, kve::ShutdownEvaluationServices},
    {ShutdownStep::kSound, kve::StopSoundLibrary},
    {ShutdownStep::kParticleScreens, kve::ClearParticleAutoUpdates},
    {ShutdownStep::kMovieRegistry, kve::StopZelMovieRegistry},
    {ShutdownStep::kMonochromeFontCache, kve::FreeMonoFontCache},
    {ShutdownStep::kPrivateFonts, kve::fonts::UnloadPrivateFonts},
    {ShutdownStep::kIndependentProcedures, kve::DeleteAllIndependentProcs},
    {ShutdownStep::kKnobs, kve::ClearKnobLists},
    {ShutdownStep::kGraphics, kve::DeleteDisplayObjectManager},
    {ShutdownStep::kGraphics, kve::StopBitmapMovieRegistry},
    {ShutdownStep::kGraphics, kve::DeleteGraphicsManager},
    {ShutdownStep::kGraphics, kve::FreeImageTables},
    {ShutdownStep::kGraphics, kve::DestroyGlobalArchiveChain},
    {ShutdownStep::kGraphics, kve::messages::ClearMessageImageChars},
    {ShutdownStep::kGraphics, kve::messages::FreeMessageWaitMark},
    {ShutdownStep::kGraphics, kve::messages::FreeMessageTextTables},
    {ShutdownStep::kGraphics, kve::DestroyFileCache},
    {ShutdownStep::kGraphics, [] { kve::SetParticlePool(nullptr); }},
    {ShutdownStep::kGraphics, kve::DeleteEngineWorkerPool},
    {ShutdownStep::kSplines, kve::DeleteAllSplines},
    {ShutdownStep::kParticlePatterns, kve::ReleaseParticlePatterns},
    {ShutdownStep::kWatchedDisplayObjects, kve::ClearWatchedHandles},
    {ShutdownStep::kScreenMovie, kve::StopScreenMovieAtShutdown},
};

// The shell's services that the libraries above it answer: sound and movies are muted while the
// window is minimised; bitmap movies pause while it is inactive (when the script asked for that)
// and get their graph events, as the screen movie does.
class ProgramShellServices final : public kve::EngineShellServices {
 public:
  void MuteAll() override { kve::MuteAll(); }
  void UnmuteAll() override { kve::UnmuteAll(); }
  void PauseBitmapMovies() override { kve::PauseAllBitmapMovies(); }
  void ResumeBitmapMovies() override { kve::ResumeAllBitmapMovies(); }
  bool PauseWhenInactive() override { return kve::GetPauseClockWhenInactive() != 0; }
  void OnBitmapMovieEvent(std::int64_t event_id) override {
    (void)kve::HandleMovieGraphEvent(event_id);
  }
  void OnMoviePlayerEvent(std::uint64_t wparam, std::int64_t lparam) override {
    kve::OnMoviePlayerMessage(wparam, lparam);
  }
  void OnScreenMovieEvents() override { kve::movie_window::OnScreenMovieEvents(); }
  bool IsScreenMoviePlaying() override { return kve::movie_window::IsScreenMoviePlaying(); }
  bool IsMoviePlayerPlaying() override { return kve::MoviePlayerIsPlaying(); }
  void RepaintMoviePlayerVideo() override { (void)kve::MoviePlayerRepaint(); }
  void MuteMovies(bool mute) override {
    (void)kve::movie_window::MuteScreenMovie(mute);
    (void)kve::movie_window::MuteMoviePlayer(mute);
  }
  void SetMoviePlayerVideoSize(int width, int height) override {
    (void)kve::movie_window::SetMoviePlayerVideoSize(width, height);
  }
};
ProgramShellServices program_shell_services;

// The scene's presentation, which also stops the bitmap movies that have ended.
class ProgramPresentation final : public kve::ScenePresentation {
 public:
  void StopFinishedBitmapMovies() override { kve::StopFinishedBitmapMovies(); }
  bool IsMoviePlaying() override {
    return kve::MoviePlayerIsPlaying() || kve::movie_window::IsScreenMoviePlaying();
  }
};
ProgramPresentation program_presentation;

// What the libraries above the shell give the main loop and the shell; one line per library.
void ConnectProgramServices() {
  kve::ConnectGraphicsServices();
  kve::ConnectDisplayServices();
  kve::SetPresentationServices(&program_presentation);
  kve::RegisterDisplayInstructions();
  kve::InstallIndependentProcRegistry();
  kve::ConnectParticleServices();
  kve::SetSplinePathMaker([] { return std::make_unique<kve::CSpline>(); });
  kve::ConnectSoundServices();
  kve::RegisterSoundInstructions(*kve::GroupInstructionTable(0xA0));
  kve::RegisterKxefIndexInstruction(*kve::GroupInstructionTable(0xC0));
  kve::ConnectMovieServices();
  kve::RegisterMovieInstructions(*kve::GroupInstructionTable(0x91),
                                 *kve::GroupInstructionTable(0x92));
  kve::SetShellServices(&program_shell_services);
  kve::InstallInstallerServices();
  kve::RegisterEvaluationInstructions();
  // The text display connects here as it joins.
}

// The arguments joined into one command line, each holding a blank (or empty) in quotes. The
// first names the game's archive or folder, given as a Linux path: the engine holds it in its own
// form.
std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string argument = i == 1 ? kve::platform::PosixToEnginePath(argv[i]) : argv[i];
    if (!line.empty()) line += ' ';
    bool quote = argument.empty() || argument.find(' ') != std::string::npos;
    line += quote ? "\"" + argument + "\"" : argument;
  }
  return line;
}

constexpr const char* kUsage =
    "usage: kve [GAME [SECOND]]\n"
    "Runs the game in GAME, a game folder or an archive file (without GAME, the engine's own\n"
    "folder). SECOND is one of:\n"
    "  \"Do not use mutex.\"       run even while another engine runs\n"
    "  \"Execute as a launcher.\"  launcher mode\n"
    "Errors are shown in a box and written to KVEError.txt in the save folder.\n"
    "  --help     prints this text\n"
    "  --version  prints the engine's version\n";

// The options that only print: true when the command line was one of them.
bool PrintedInformation(int argc, char** argv) {
  if (argc != 2) return false;
  const std::string option = argv[1];
  if (option == "--help") {
    std::fputs(kUsage, stdout);
  } else if (option == "--version") {
    std::printf("kve %s\n", KVE_VERSION);
  } else {
    return false;
  }
  return true;
}

}  // namespace

namespace kve {

int RunEngineProgram(int argc, char** argv) {
  if (PrintedInformation(argc, argv)) return 0;
  // The engine-wide objects exist before any engine code runs and outlive all of it.
  kve::EngineObjects& engine_objects = kve::EngineObjects::Instance();
  kve::RegisterFoundationEngineObjects(engine_objects);
  kve::RegisterSharedMemoryTables(engine_objects);
  kve::RegisterShellEngineObjects(engine_objects);
  kve::RegisterSoundEngineObjects(engine_objects);
  kve::RegisterStrategyEngineObjects(engine_objects);
  kve::fonts::InstallFontServices(engine_objects);
  kve::messages::InstallMessageServices(engine_objects);
  engine_objects.Build();
  kve::InstallPictureHooks();
  kve::InstallScriptDataServices();

  kve::InstallProgramSteps(kStartupSteps, kShutdownSteps);
  ConnectProgramServices();
  int exit_code = kve::EngineMain(JoinArguments(argc, argv), KVE_VERSION);

  engine_objects.Destroy();
  return exit_code;
}

}  // namespace kve
