// The full-window movie player's services and the movie rows of groups $91 and $92: playing
// files and archive entries from a game folder in an offscreen window, the failure codes and
// what each failure leaves, release, the remembered and muted volume, and the codes the rows push.
#include "media/movies/movie_window_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "graphics/movies/movie_service_hooks.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/movies/movie_instructions.h"
#include "interpreter/run/main_loop_services.h"
#include "interpreter/vm/group_dispatch.h"
#include "media/movies/dc_movie_renderer.h"
#include "media/movies/dc_video_renderer.h"
#include "media/movies/movie_connections.h"
#include "media/movies/yc_mf_player.h"
#include "platform/presentation/presenter.h"
#include "shell/screen_size_table.h"
#include "shell/startup_state.h"
#include "tests/foundation/file_services_test_support.h"
#include "tests/instructions/display/display_script.h"
#include "tests/media/movies/movie_fixtures.h"
#include "tests/support/scoped_environment.h"
#include "tools/archive_writer.h"

namespace kve {
namespace {

using namespace movie_window;

// The key set starts with every display row's group and sub-code, so a failed insert below reveals
// either a clash with a display row or a movie row listed twice.
TEST(MovieInstructionRows, EachKeyIsRegisteredOnceAndNoDisplayRowHasIt) {
  std::set<std::pair<int, int>> keys;
  for (const InstructionFamily& family : DisplayInstructionFamilies()) {
    for (const InstructionRow& row : family.rows) keys.insert({family.group, row.sub});
  }
  // Both tables start with null entries, so a row that registration skipped, or put in the other
  // group's table, cannot match its handler by accident.
  InstructionTable table_91{};
  InstructionTable table_92{};
  RegisterMovieInstructions(table_91, table_92);
  std::size_t registered = 0;
  for (const MovieInstruction& row : MovieInstructions()) {
    EXPECT_TRUE(keys.insert({row.group, row.sub}).second) << row.name;
    EXPECT_EQ((row.group == 0x91 ? table_91 : table_92)[row.sub], row.handler) << row.name;
    ++registered;
  }
  // The count is checked because the loop alone would also pass on an empty or shortened list of
  // rows.
  EXPECT_EQ(registered, 14u);
}

// Fixture with a temporary game folder, an offscreen window and an open presenter. The player
// reports through window messages, so tests that wait for it have to run Pump; nothing else here
// delivers them.
class MovieWindowServices : public testing::GameFolders {
 protected:
  void SetUp() override {
    // Read before the base SetUp, which moves the process into the data folder; afterwards the
    // original folder could no longer be found.
    working_folder_ = std::filesystem::current_path();
    GameFolders::SetUp();
    // SDL picks its drivers when it is initialised, so both variables have to be set before
    // InitVideo.
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(platform::InitVideo());
    window_ = platform::CreateTopWindow("movie", 0, 0, 64, 48);
    ASSERT_NE(window_, 0u);
    ASSERT_EQ(platform::OpenPresenter(window_, false), platform::PresenterResult::kOk);
    // Messages from creating the window are dropped, so Pump starts from an empty queue.
    platform::ClearMessageQueue();
    SetMoviePlayerWindow(window_);
    // Two files serve the tests: clip.avi is a real movie with three frames of one colour, and
    // junk.avi exists but holds only one repeated byte, which separates "not found" from "not
    // playable".
    movie_test::MovieSpec spec;
    spec.colours = {0x3366CC, 0x3366CC, 0x3366CC};
    movie_test::WriteMovie((data.path() / "clip.avi").string(), spec);
    data.Write("junk.avi", std::string(2048, '\x5A'));
  }
  // The order matters: the player goes while its window still exists, Pump then drains what it had
  // posted, and only afterwards are the texture, presenter, window and video system taken down,
  // each before the thing it was made on.
  void TearDown() override {
    ReleaseMoviePlayer();
    SetMoviePlayerWindow(0);
    Pump();
    platform::ReleaseMovieTexture();
    platform::ClosePresenter();
    platform::DestroyTopWindow(window_);
    platform::QuitVideo();
    GameFolders::TearDown();
    // The data folder became the working folder; it goes with the test.
    std::filesystem::current_path(working_folder_);
  }

  // Empties the queue and hands on only the player's messages; all others are taken off and
  // dropped. It returns at once when nothing is queued, so callers have to repeat it while they
  // wait.
  void Pump() {
    platform::WindowMessage message;
    while (platform::PeekWindowMessage(message)) {
      if (message.message == kMoviePlayerMessage)
        OnMoviePlayerMessage(message.wparam, message.lparam);
    }
  }

  // The open status once the player has stopped opening.
  std::uint32_t OpenStatusAfterOpening() {
    // Status 0 means the player is still opening. The limit of 2000 rounds turns a player that
    // never finishes into a returned 0, which fails the caller's comparison instead of hanging the
    // test run.
    for (int i = 0; i < 2000 && movie_window::GetMoviePlayerOpenStatus() == 0; ++i) {
      Pump();
      platform::WaitForWindowMessage(5);
    }
    return movie_window::GetMoviePlayerOpenStatus();
  }

  // As a member it is destroyed after TearDown, so the driver settings stay in place until the
  // video system has been shut down.
  testing::ScopedEnvironment environment_;
  platform::WindowId window_ = 0;
  std::filesystem::path working_folder_;
};

// Each case fails at a different stage: a name found nowhere or a null name gives 0x80000003, a
// file that is no movie 0x80000001, and an archive entry that is no movie 0x80000004. Whatever the
// code, the state left behind must be the same as with no player at all.
TEST_F(MovieWindowServices, FailedPlaysReleaseThePlayer) {
  tools::ArchiveWriter writer(tools::ArchiveFormat::kArc20);
  // The unrelated entry makes sure the archive itself is valid, so that "missing.avi" fails on the
  // name and not on the archive.
  ASSERT_TRUE(writer.Add("other.bin", std::string(100, 'q')));
  ASSERT_TRUE(writer.Add("broken.avi", std::string(2048, '\x5A')));
  ASSERT_TRUE(writer.WriteFile(data.EnginePath() + "movies.arc"));
  const struct {
    const char* archive;
    const char* file;
    std::uint32_t code;
  } cases[] = {
      {nullptr, "missing.avi", 0x80000003},     {nullptr, "junk.avi", 0x80000001},
      {nullptr, nullptr, 0x80000003},           {"movies.arc", "missing.avi", 0x80000003},
      {"movies.arc", "broken.avi", 0x80000004},
  };
  for (const auto& c : cases) {
    // Null names become "-" because building a std::string from a null pointer is undefined.
    const std::string label =
        std::string(c.archive ? c.archive : "-") + "/" + (c.file ? c.file : "-");
    EXPECT_EQ(movie_window::PlayMovieByMF(c.archive, c.file, 100), c.code) << label;
    EXPECT_EQ(GetMoviePlayer(), nullptr) << label;
    // With no player the open status is the error 0x80000002, not 0, so a waiting loop such as
    // OpenStatusAfterOpening ends at once.
    EXPECT_EQ(movie_window::GetMoviePlayerOpenStatus(), 0x80000002u) << label;
    EXPECT_FALSE(IsMoviePlayerPlaying()) << label;
    EXPECT_EQ(GetMoviePlayerStatus(), 1u) << label;
  }
}

// Covers both sources in one run: the second play begins while the first player still exists, so
// it also shows that a play replaces the current player.
TEST_F(MovieWindowServices, PlaysAFileThenAnArchiveEntryReleasingTheFirstPlayer) {
  ASSERT_EQ(movie_window::PlayMovieByMF(nullptr, "clip.avi", 100), 0u);
  ASSERT_NE(GetMoviePlayer(), nullptr);
  // The serial is kept rather than the pointer, because a new player may be allocated at the
  // address the old one had and would then look the same.
  const std::uint64_t first = GetMoviePlayer()->GetSerial();
  EXPECT_EQ(GetMoviePlayer()->GetVolume(), 100u);
  EXPECT_EQ(OpenStatusAfterOpening(), kMoviePlayerOpened);

  std::string bytes;
  {
    // Binary mode keeps the movie's bytes unchanged on every platform, and the inner scope closes
    // the file before the archive is written.
    std::ifstream file(data.path() / "clip.avi", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  tools::ArchiveWriter writer(tools::ArchiveFormat::kArc20);
  // A 333-byte entry in front puts the movie at a non-zero offset in the archive, so a player
  // reading from the start would meet filler instead of a movie.
  ASSERT_TRUE(writer.Add("first.bin", std::string(333, 'q')));
  ASSERT_TRUE(writer.Add("entry.avi", bytes));
  ASSERT_TRUE(writer.WriteFile(data.EnginePath() + "movies.arc"));
  ASSERT_EQ(movie_window::PlayMovieByMF("movies.arc", "entry.avi", 64), 0u);
  ASSERT_NE(GetMoviePlayer(), nullptr);
  EXPECT_NE(GetMoviePlayer()->GetSerial(), first);
  EXPECT_EQ(OpenStatusAfterOpening(), kMoviePlayerOpened);
  EXPECT_NE(GetMoviePlayer()->GetState(), kPlayerClosed);

  EXPECT_EQ(ReleaseMoviePlayer(), 0u);
  // The second release finds nothing and answers 0x80000002, so releasing twice is harmless but
  // can be told apart from a real release.
  EXPECT_EQ(ReleaseMoviePlayer(), 0x80000002u);
}

// Without a player both calls are refused. With one, the volume heard drops to 0 on muting and
// returns to the last volume set on unmuting.
TEST_F(MovieWindowServices, MutingKeepsTheRememberedVolume) {
  EXPECT_EQ(SetMoviePlayerVolume(50, true), 0x80000002u);
  EXPECT_EQ(MuteMoviePlayer(true), 0x80000002u);
  ASSERT_EQ(movie_window::PlayMovieByMF(nullptr, "clip.avi", 100), 0u);
  // The pointer may be held across the steps because none of them plays or releases a movie.
  YCMFPlayer* player = GetMoviePlayer();
  // Each step builds on the one before, from the starting volume 100: mute gives 0, unmute 100
  // again; setting 40 and muting gives 0, unmute 40; setting 128 while unmuted is heard as 128.
  // Reordering the rows changes the expected values.
  const struct {
    bool mute;
    std::uint32_t set;  // 0xFFFFFFFF: nothing set first
    std::uint32_t heard;
  } steps[] = {
      {true, 0xFFFFFFFF, 0},   {false, 0xFFFFFFFF, 100}, {true, 40, 0},
      {false, 0xFFFFFFFF, 40}, {false, 128, 128},
  };
  for (const auto& step : steps) {
    // The marker cannot be 0, since 0 is itself a volume that could be set.
    if (step.set != 0xFFFFFFFF) {
      ASSERT_EQ(SetMoviePlayerVolume(step.set, true), 0u);
    }
    ASSERT_EQ(MuteMoviePlayer(step.mute), 0u);
    EXPECT_EQ(player->GetVolume(), step.heard) << step.mute << " " << step.set;
  }
}

// The screen movie on a 64 x 48 engine screen in the offscreen window, its video texture read
// back after each present.
class ScreenMovie : public MovieWindowServices {
 protected:
  // The base SetUp comes first because the textures need its open presenter. The current entry of
  // the screen size table is saved and overwritten, making the engine screen 64 x 48 without
  // changing the size setting itself.
  void SetUp() override {
    MovieWindowServices::SetUp();
    index_ = GetScreenSizeIndexSetting();
    GetScreenSizeTableEntry(index_, old_width_, old_height_);
    ASSERT_EQ(SetScreenSizeTableEntry(index_, 64, 48), 0u);
    ASSERT_EQ(platform::CreatePresenterTextures(64, 48), platform::PresenterResult::kOk);
    // Capture has to be on before a present for ReadPresentedFrame to have a picture to return.
    platform::SetFrameCapture(true);
  }
  // Volume, mute state and the size table belong to the process and not to the fixture, so they
  // are put back for later tests. The movie is stopped first, while the presenter it draws through
  // is still open.
  void TearDown() override {
    movie_window::StopScreenMovie();
    movie_window::SetScreenMovieVolume(128);
    MuteScreenMovie(false);
    SetScreenSizeTableEntry(index_, static_cast<std::uint32_t>(old_width_),
                            static_cast<std::uint32_t>(old_height_));
    MovieWindowServices::TearDown();
  }

  // Carries out the video presents and the screen movie's events until it no longer runs.
  std::uint32_t PresentsUntilTheEnd() {
    std::uint32_t presents = 0;
    for (int i = 0; i < 2000 && IsScreenMoviePlaying(); ++i) {
      if (platform::RunPendingVideoPresent()) ++presents;
      OnScreenMovieEvents();
      platform::WaitForWindowMessage(5);
    }
    return presents;
  }

  std::uint32_t index_ = 0;
  int old_width_ = 0;
  int old_height_ = 0;
};

TEST_F(ScreenMovie, VolumesMuteAndTheStoredVolume) {
  // The stored scale is uneven: 0 gives -10000 and 128 gives 0, yet the middle volume 64 gives
  // -2400. The refused 129 comes right after 1 to show that -4762 stays stored.
  const struct {
    std::uint32_t volume;
    bool accepted;
    std::int32_t stored;
  } cases[] = {
      {0, true, -10000}, {64, true, -2400}, {128, true, 0}, {1, true, -4762}, {129, false, -4762}};
  for (const auto& c : cases) {
    EXPECT_EQ(movie_window::SetScreenMovieVolume(c.volume), c.accepted) << c.volume;
    EXPECT_EQ(GetScreenMovieVolume(), c.stored) << c.volume;
  }
  // The return value is the mute state before the call, so muting twice answers false and then
  // true, and unmuting twice answers true and then false.
  EXPECT_FALSE(MuteScreenMovie(true));
  EXPECT_TRUE(MuteScreenMovie(true));
  EXPECT_TRUE(movie_window::SetScreenMovieVolume(64));  // only stored while muted
  EXPECT_EQ(GetScreenMovieVolume(), -2400);
  EXPECT_TRUE(MuteScreenMovie(false));
  EXPECT_FALSE(MuteScreenMovie(false));
}

TEST_F(ScreenMovie, AMovieFoundNowhereDoesNotStart) {
  // An arbitrary value that must still be there after a failed start, which shows the duration is
  // written only on success.
  std::uint32_t duration = 77;
  EXPECT_EQ(movie_window::StartScreenMovie(&duration, nullptr, "missing.avi"), 0u);
  EXPECT_EQ(duration, 77u);
  EXPECT_FALSE(IsScreenMoviePlaying());
  EXPECT_FALSE(movie_window::IsScreenMovieBeforeEnd());
  EXPECT_EQ(movie_window::StartScreenMovie(&duration, nullptr, "junk.avi"), 0u);
  // A start that failed on an unplayable file leaves nothing to stop, the same as one that found
  // no file.
  EXPECT_FALSE(movie_window::StopScreenMovie());
  tools::ArchiveWriter writer(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(writer.Add("other.avi", std::string(100, 'q')));
  ASSERT_TRUE(writer.WriteFile(data.EnginePath() + "movies.arc"));
  EXPECT_EQ(movie_window::StartScreenMovie(&duration, "movies.arc", "missing.avi"), 0u);
  // A file that exists but does not play is not looked for in the archive.
  EXPECT_EQ(movie_window::StartScreenMovie(&duration, "movies.arc", "junk.avi"), 0u);
  EXPECT_FALSE(IsScreenMoviePlaying());
}

// The movie is 2:1 on a 4:3 screen, so bars are needed above and below. Its four frames last 400
// in all, 100 each.
TEST_F(ScreenMovie, PlaysAFileLetterboxedToItsEndThenStops) {
  movie_test::MovieSpec spec;
  spec.width = 32;
  spec.height = 16;
  spec.colours.assign(4, 0xCC2211);
  movie_test::WriteMovie((data.path() / "wide.avi").string(), spec);
  std::uint32_t duration = 0;
  ASSERT_EQ(movie_window::StartScreenMovie(&duration, nullptr, "wide.avi"), 1u);
  EXPECT_EQ(duration, 400u);
  EXPECT_TRUE(IsScreenMoviePlaying());
  EXPECT_TRUE(movie_window::IsScreenMovieBeforeEnd());
  // A present asked for while one is pending replaces it: at most one per frame.
  const std::uint32_t presents = PresentsUntilTheEnd();
  // Fewer than four presents are allowed because a slow round may merge frames, but at least two
  // show that the picture was renewed while playing.
  EXPECT_GE(presents, 2u);
  EXPECT_LE(presents, 4u);
  EXPECT_FALSE(IsScreenMoviePlaying());
  EXPECT_FALSE(movie_window::StopScreenMovie());  // the end stopped it
  // The region 32 x 24 (the screen's 4:3) with the picture in rows 4 to 19, stretched to the
  // window: black bars above and below.
  std::vector<std::uint8_t> shown;
  int width = 0;
  int height = 0;
  ASSERT_TRUE(platform::ReadPresentedFrame(shown, width, height));
  ASSERT_EQ(width, 64);
  ASSERT_EQ(height, 48);
  // The 32 x 24 region is doubled to fill the window, so picture rows 4 to 19 cover window rows 8
  // to 39. Row 24 therefore lies in the picture, row 2 in the upper bar and row 45 in the lower
  // one.
  EXPECT_EQ(movie_test::PixelColour(&shown[(24 * 64 + 32) * 4]), 0xCC2211u);
  EXPECT_EQ(movie_test::PixelColour(&shown[(2 * 64 + 32) * 4]), 0u);
  EXPECT_EQ(movie_test::PixelColour(&shown[(45 * 64 + 32) * 4]), 0u);
}

TEST_F(ScreenMovie, PlaysAnArchiveEntryAndAStartStopsThePreviousMovie) {
  movie_test::MovieSpec spec;
  spec.width = 32;
  spec.height = 24;
  // Thirty frames last 3000, long enough for the first movie to be still running when the second
  // start comes.
  spec.colours.assign(30, 0x11AA33);
  movie_test::WriteMovie((data.path() / "long.avi").string(), spec);
  std::string bytes;
  {
    std::ifstream file(data.path() / "long.avi", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  tools::ArchiveWriter writer(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(writer.Add("first.bin", std::string(333, 'q')));
  ASSERT_TRUE(writer.Add("entry.avi", bytes));
  ASSERT_TRUE(writer.WriteFile(data.EnginePath() + "movies.arc"));
  std::uint32_t duration = 0;
  ASSERT_EQ(movie_window::StartScreenMovie(&duration, "movies.arc", "entry.avi"), 1u);
  EXPECT_EQ(duration, 3000u);
  EXPECT_TRUE(movie_window::SetScreenMovieVolume(10));
  // Started without stopping the first movie. Afterwards a single stop is enough to leave nothing
  // playing, so the earlier movie was not left running behind it.
  ASSERT_EQ(movie_window::StartScreenMovie(&duration, nullptr, "long.avi"), 1u);
  EXPECT_TRUE(movie_window::IsScreenMovieBeforeEnd());
  EXPECT_TRUE(movie_window::StopScreenMovie());
  EXPECT_FALSE(IsScreenMoviePlaying());
  EXPECT_FALSE(movie_window::IsScreenMovieBeforeEnd());
}

// What the movie subsystem connects: the screen movie's and the size mode's hooks reach the
// services, and the bitmap movies get the graph's renderer.
TEST(MovieConnections, HooksReachTheScreenMovieAndTheSizeModeAndRenderersAreMade) {
  ConnectMovieServices();
  EXPECT_NE(MakeMovieRenderer(), nullptr);
  // Mode 2 is refused with 0, while 1 and 0 are accepted with 1. Ending on mode 0 also restores
  // the static setting that all renderers share.
  EXPECT_EQ(kve::SetVideoSizeMode(2), 0u);
  EXPECT_EQ(kve::SetVideoSizeMode(1), 1u);
  EXPECT_EQ(DCVideoRenderer::GetVideoSizeMode(), 1u);
  EXPECT_EQ(kve::SetVideoSizeMode(0), 1u);
  EXPECT_EQ(DCVideoRenderer::GetVideoSizeMode(), 0u);
  kve::SetScreenMovieVolume(64);
  EXPECT_EQ(GetScreenMovieVolume(), -2400);
  kve::SetScreenMovieVolume(128);
  std::uint32_t duration = 5;
  // Null names are passed through the hook and fail like a movie that was not found.
  EXPECT_EQ(kve::StartScreenMovie(&duration, nullptr, nullptr), 0u);
  EXPECT_EQ(kve::IsScreenMovieBeforeEnd(), 0u);
  // The hooks, the factory and the loop services are global, so they are cleared; otherwise later
  // tests would run with real movie services connected.
  SetMovieServiceHooks({});
  SetMovieRendererFactory(nullptr);
  GetMainLoopServices().tick_bitmap_movies = nullptr;
  GetMainLoopServices().unregister_movies = nullptr;
}

class MovieRows : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterMovieInstructions(*GroupInstructionTable(0x91), *GroupInstructionTable(0x92));
    MovieServiceHooks hooks;
    // The hook records the file name and reports a fixed duration, which makes the value a row
    // pushes recognisable. It captures this fixture, so TearDown has to remove it before the
    // fixture is destroyed.
    hooks.start_screen_movie = [this](std::uint32_t* duration, const char*, const char* file) {
      started_.push_back(file != nullptr ? file : "");
      *duration = 1234;
      return 1u;
    };
    SetMovieServiceHooks(std::move(hooks));
    // An empty thread that only anchors the list; each Run attaches its script to it, and TearDown
    // deletes those that follow.
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  }
  void TearDown() override {
    head_->DeleteFollowingThreads();
    SetMovieServiceHooks({});
  }
  testing::DisplayOutcome Run(const std::vector<testing::DisplayStep>& steps) {
    return testing::ContinueDisplayScript(testing::LoadDisplaySteps(head_.get(), steps));
  }

  std::vector<std::string> started_;
  std::unique_ptr<CThread> head_;
};

TEST_F(MovieRows, PlayerRowsWithoutAPlayer) {
  const testing::DisplayOutcome outcome =
      Run({{0x91, 0xF9, {}}, {0x91, 0xFB, {64}}, {0x91, 0xFA, {}}});
  EXPECT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.stack, (std::vector<std::uint32_t>{0xFFFFFFFE, 0xFFFFFFFE, 0}));
  EXPECT_EQ(GetMoviePlayer(), nullptr);
}

// Without a movie in the bitmap the operations answer 0x80000004, pushed as 4; a file found
// nowhere gives 2.
TEST_F(MovieRows, BitmapRowsPushTheLowNumbersOfTheCodes) {
  const testing::DisplayOutcome outcome = Run({{0x91, 0xF1, {0, 3}},
                                               {0x91, 0xF2, {3}},
                                               {0x91, 0xF3, {3, 1}},
                                               {0x92, 0xF4, {3, 500}},
                                               {0x92, 0xF6, {3, 64}},
                                               {0x91, 0xF0, {3, 0, 0, 128}}});
  EXPECT_EQ(outcome.fatal, "");
  EXPECT_EQ(outcome.stack, (std::vector<std::uint32_t>{4, 4, 4, 4, 4, 2}));
}

// A width or height of zero or less ends the script with a message naming both numbers. The
// recorder must still be empty after both cases, which proves the check comes before the start.
TEST_F(MovieRows, ScreenMovieFromArchiveChecksTheSizeFirst) {
  const struct {
    std::int32_t width;
    std::int32_t height;
    const char* message;
  } cases[] = {
      {0, 10, "無効な動画ウィンドウサイズ [ 0, 10 ] が指定されました"},
      {10, -1, "無効な動画ウィンドウサイズ [ 10, -1 ] が指定されました"},
  };
  for (const auto& c : cases) {
    const testing::DisplayOutcome outcome = Run({{0x92, 0xF0, {0, 0, 0, 0, c.width, c.height}}});
    EXPECT_EQ(outcome.Message(), c.message);
  }
  EXPECT_TRUE(started_.empty());
  const testing::DisplayOutcome outcome = Run({{0x92, 0xF0, {0, 0, 0, 0, 640, 480}}});
  EXPECT_EQ(outcome.fatal, "");
  // The row pushes the duration the hook reported, not the hook's return value of 1.
  EXPECT_EQ(outcome.stack, (std::vector<std::uint32_t>{1234}));
  EXPECT_EQ(started_.size(), 1u);
}

}  // namespace
}  // namespace kve
