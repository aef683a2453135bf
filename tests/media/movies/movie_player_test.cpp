// The movie player on movies our encoder writes, in an offscreen window whose presented frames
// are read back, with a clock the tests move and the sound pulled through the audio module's
// render seam: opening, the event sequence, commands, volume, the end, and the messages.
#include "media/movies/yc_mf_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "media/wavelib/src/ds_speaker_model.h"
#include "media/wavelib/src/ds_static_speaker.h"
#include "platform/audio/audio.h"
#include "platform/presentation/presenter.h"
#include "platform/system/text.h"
#include "tests/media/movies/movie_fixtures.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"

namespace kve {
namespace {

using movie_test::MovieSpec;
using movie_test::PixelColour;
using movie_test::WriteMovie;

constexpr int kWindowWidth = 64;
constexpr int kWindowHeight = 48;
constexpr std::int64_t kFrame = 1000000;  // 10 frames a second
const std::vector<std::uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x123456,
                                             0xFFFF00, 0x00FFFF, 0xFF00FF, 0x654321, 0xFFFFFF};

std::u16string Wide(const std::string& text) {
  return platform::ToUtf16Lossy(platform::CodePage::kUtf8, text);
}

class MoviePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.Set("SDL_VIDEODRIVER", "offscreen");
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(platform::InitVideo());
    window_ = platform::CreateTopWindow("movie", 0, 0, kWindowWidth, kWindowHeight);
    ASSERT_NE(window_, 0u);
    ASSERT_EQ(platform::OpenPresenter(window_, false), platform::PresenterResult::kOk);
    platform::SetFrameCapture(true);
    platform::ClearMessageQueue();
    SetMoviePlayerWindow(window_);
    ASSERT_EQ(MoviePlayerCreate(), kHrOk);
    player_ = GetMoviePlayer();
    player_->SetTimeSourceForTesting([this] { return now_.load(); });
  }
  void TearDown() override {
    SetMoviePlayer(nullptr);
    SetMoviePlayerWindow(0);
    Pump();
    platform::ReleaseMovieTexture();
    platform::ClosePresenter();
    platform::DestroyTopWindow(window_);
    platform::QuitVideo();
  }

  std::string Movie(const MovieSpec& spec, const std::string& name = "movie.avi") {
    WriteMovie((folder_.path() / name).string(), spec);
    return folder_.EnginePath() + name;
  }

  // Handles the queued messages as the main window would; the states after each.
  std::vector<std::uint32_t> Pump() {
    std::vector<std::uint32_t> states;
    platform::WindowMessage message;
    while (platform::PeekWindowMessage(message)) {
      if (message.message == kMoviePlayerMessage) {
        OnMoviePlayerMessage(message.wparam, message.lparam);
        if (GetMoviePlayer() != nullptr) states.push_back(GetMoviePlayer()->GetState());
      }
    }
    return states;
  }

  // Started, as the session confirmed.
  bool Started() {
    return player_->GetState() == kPlayerStarted && player_->GetPendingCommand() == kCommandNone;
  }

  // Pumps until the condition holds.
  bool PumpUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000; ++i) {
      Pump();
      if (condition()) return true;
      platform::WaitForWindowMessage(5);
    }
    return condition();
  }

  // The colour in the middle of the window once the pending present is carried out.
  std::uint32_t ShownColour(int x = kWindowWidth / 2, int y = kWindowHeight / 2) {
    std::vector<std::uint8_t> frame;
    int width = 0, height = 0;
    if (!platform::ReadPresentedFrame(frame, width, height)) return 0xFFFFFFFF;
    return PixelColour(&frame[(static_cast<std::size_t>(y) * width + x) * 4]);
  }

  testing::ScopedEnvironment environment_;
  testing::TempFolder folder_;
  platform::WindowId window_ = 0;
  YCMFPlayer* player_ = nullptr;
  std::atomic<std::int64_t> now_{0};
};

TEST_F(MoviePlayer, FailedOpensLeaveThePlayerClosed) {
  folder_.Write("junk.avi", std::string(2048, '\x5A'));
  folder_.Write("text.srt", "1\n00:00:00,000 --> 00:00:01,000\nonly words\n\n");
  struct Case {
    std::string name;
    HResult result;
  };
  const Case cases[] = {
      {"missing.avi", kHrFileNotFound},
      {"junk.avi", kMfUnsupportedByteStream},
      {"text.srt", kHrFail},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoviePlayerOpenFile(Wide(folder_.EnginePath() + c.name)), c.result) << c.name;
    EXPECT_EQ(player_->GetState(), kPlayerClosed);
    EXPECT_EQ(player_->GetSession(), nullptr);
  }
  EXPECT_EQ(MoviePlayerInitialize(player_), kMfAlreadyInitialized);
}

TEST_F(MoviePlayer, StoresAClampedVolumeBeforeItIsReady) {
  for (const auto& [volume, stored] :
       {std::pair{-1, 0u}, std::pair{64, 64u}, std::pair{200, 128u}}) {
    EXPECT_EQ(MoviePlayerSetVolume(player_, volume), kHrOk);
    EXPECT_EQ(player_->GetVolume(), stored) << volume;
  }
}

TEST_F(MoviePlayer, PresentsEveryFrameOnceInOrderWithBlackBarsAndEnds) {
  MovieSpec spec;
  spec.width = 16;
  spec.height = 8;
  spec.colours = kColours;
  ASSERT_EQ(MoviePlayerOpenFile(Wide(Movie(spec))), kHrOk);
  EXPECT_EQ(player_->GetState(), kPlayerOpenPending);
  EXPECT_TRUE(MoviePlayerIsOpening());
  EXPECT_EQ(player_->GetDuration(), 10 * kFrame);
  ASSERT_TRUE(PumpUntil([&] { return Started(); }));
  EXPECT_TRUE(MoviePlayerIsPlaying());
  // The clock moves a frame at a time: each frame is presented once, when it is due.
  for (std::size_t i = 0; i < kColours.size(); ++i) {
    now_ = static_cast<std::int64_t>(i) * kFrame;
    ASSERT_TRUE(PumpUntil([&] { return ShownColour() == kColours[i]; })) << "frame " << i;
    EXPECT_EQ(ShownColour(kWindowWidth / 2, 9), kColours[i]) << "16 x 8 fills rows 8-39";
    EXPECT_EQ(ShownColour(kWindowWidth / 2, 7), 0u) << "black bar above";
    EXPECT_EQ(ShownColour(kWindowWidth / 2, 40), 0u) << "black bar below";
  }
  now_ = 11 * kFrame;
  ASSERT_TRUE(PumpUntil([&] { return player_->GetState() == kPlayerClosed; }))
      << "stopped at the end, then closed by the message handling";
  EXPECT_FALSE(MoviePlayerIsPlaying());
}

TEST_F(MoviePlayer, PlaysAnArchiveSlice) {
  MovieSpec spec;
  spec.colours = {0x3366CC, 0x3366CC};
  const std::string movie = Movie(spec);
  tools::ArchiveWriter writer(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(writer.Add("first.bin", std::string(333, 'q')));
  std::string bytes;
  {
    std::ifstream file(folder_.path() / "movie.avi", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  ASSERT_TRUE(writer.Add("clip.avi", bytes));
  ASSERT_TRUE(writer.WriteFile(folder_.EnginePath() + "data.arc"));
  const std::u16string archive = Wide(folder_.EnginePath() + "data.arc");
  const std::int64_t offset = static_cast<std::int64_t>(writer.data_base()) + 333;
  ASSERT_EQ(MoviePlayerOpen(player_, &archive, u"clip.avi", offset,
                            static_cast<std::int64_t>(bytes.size())),
            kHrOk);
  ASSERT_TRUE(PumpUntil([&] { return ShownColour() == 0x3366CC; }));
}

TEST_F(MoviePlayer, EndsAtRateTwoAfterHalfTheTime) {
  MovieSpec spec;
  spec.colours = kColours;
  ASSERT_EQ(MoviePlayerOpenFile(Wide(Movie(spec))), kHrOk);
  ASSERT_TRUE(PumpUntil([&] { return Started(); }));
  ASSERT_EQ(player_->SetRate(2.0f, false), kHrOk);
  EXPECT_EQ(player_->SetRate(-1.0f, false), kMfUnsupportedRate);
  ASSERT_TRUE(PumpUntil([&] { return player_->GetSession()->GetRate() == 2.0f; }));
  now_ = 4 * kFrame;  // 0.8 s of the movie: its last frame is not due yet
  ASSERT_TRUE(PumpUntil([&] { return ShownColour() == kColours[8]; }));
  Pump();
  EXPECT_EQ(player_->GetState(), kPlayerStarted);
  now_ = 5 * kFrame;
  EXPECT_TRUE(PumpUntil([&] { return player_->GetState() == kPlayerClosed; }));
}

TEST_F(MoviePlayer, QueuesACommandWhileOneIsPendingAndChecksItsOwn) {
  MovieSpec spec;
  spec.colours = kColours;
  ASSERT_EQ(MoviePlayerOpenFile(Wide(Movie(spec))), kHrOk);
  EXPECT_EQ(player_->Stop(), kMfInvalidRequest) << "only from started or paused";
  ASSERT_TRUE(PumpUntil([&] { return player_->GetState() == kPlayerStarted; }));
  // The start is pending until the session confirms it: a pause waits as the requested one.
  if (player_->GetPendingCommand() == kCommandStart) {
    EXPECT_EQ(player_->Pause(), kHrOk);
    EXPECT_EQ(player_->GetRequestedCommand().command, kCommandPause);
    EXPECT_EQ(player_->GetState(), kPlayerStarted);
  } else {
    EXPECT_EQ(player_->Pause(), kHrOk);
  }
  ASSERT_TRUE(PumpUntil([&] {
    return player_->GetState() == kPlayerPaused && player_->GetPendingCommand() == kCommandNone;
  }));
  // A seek is sent; the ones after it wait as the requested one, clamped to the movie.
  EXPECT_EQ(player_->Seek(3 * kFrame), kHrOk);
  EXPECT_EQ(player_->GetPendingCommand(), kCommandSeek);
  EXPECT_EQ(player_->Seek(50 * kFrame), kHrOk);
  EXPECT_EQ(player_->GetRequestedCommand().position, 10 * kFrame);
  EXPECT_EQ(player_->Seek(-5), kHrOk);
  EXPECT_EQ(player_->GetRequestedCommand().position, 0);
  ASSERT_TRUE(PumpUntil([&] { return Started(); }));
  EXPECT_EQ(player_->Stop(), kHrOk);
  ASSERT_TRUE(PumpUntil([&] { return player_->GetState() == kPlayerClosed; }))
      << "a stopped player is closed by the message handling";
}

TEST_F(MoviePlayer, AudioOnlyMoviesHaveNoVideoControl) {
  MovieSpec spec;
  spec.sample_rate = 8000;
  spec.channels = 1;
  // Long enough not to have ended, and the player closed, before a loaded machine looks.
  spec.sound.assign(40000, 1000);
  ASSERT_EQ(MoviePlayerOpenFile(Wide(Movie(spec, "sound.wav"))), kHrOk);
  ASSERT_TRUE(PumpUntil([&] { return player_->GetState() >= kPlayerStarted; }));
  EXPECT_FALSE(player_->HasVideo());
  EXPECT_TRUE(player_->HasAudio());
  EXPECT_EQ(MoviePlayerSetVideoSize(32, 32), kHrUnexpected);
  EXPECT_EQ(MoviePlayerRepaint(), kHrUnexpected);
}

TEST_F(MoviePlayer, PlaysTheSoundAtItsVolumeExactly) {
  wavelib::CDSStaticSpeaker speaker;  // opens the sound library's device
  platform::AudioDevice* device = wavelib::CDSSpeakerModel::GetAudioDevice();
  ASSERT_NE(device, nullptr);
  device->PauseOutput(true);
  MovieSpec spec;
  spec.colours = {0x112233, 0x112233, 0x112233, 0x112233, 0x112233};
  spec.sample_rate = platform::kAudioDeviceRate;
  spec.channels = 2;
  for (int i = 0; i < 20000; ++i) spec.sound.push_back(static_cast<std::int16_t>(2000 + i % 5000));
  ASSERT_EQ(MoviePlayerSetVolume(player_, 64), kHrOk);
  ASSERT_EQ(MoviePlayerOpenFile(Wide(Movie(spec))), kHrOk);
  ASSERT_TRUE(PumpUntil([&] { return player_->GetState() == kPlayerStarted; }));
  // Pulls the mixer until the sound has come and gone.
  std::vector<float> heard;
  std::vector<float> block(2 * 441);
  for (int i = 0; i < 4000 && heard.size() < spec.sound.size(); ++i) {
    ASSERT_TRUE(device->Render(block.data(), 441));
    for (float value : block) {
      if (!heard.empty() || value != 0.0f) heard.push_back(value);
    }
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(heard.size(), spec.sound.size());
  for (std::size_t i = 0; i < spec.sound.size(); ++i) {
    ASSERT_EQ(heard[i], spec.sound[i] / 32768.0f * 0.5f) << "sample " << i;
  }
}

TEST_F(MoviePlayer, TheClockMovesThroughAPulledBlockAsItIsHeard) {
  // The clock stands still but for the sound, and a block of half a second that the device
  // pulls is heard over half a second from the pull: the clock reaches its end only then.
  wavelib::CDSStaticSpeaker speaker;
  platform::AudioDevice* device = wavelib::CDSSpeakerModel::GetAudioDevice();
  ASSERT_NE(device, nullptr);
  device->PauseOutput(true);
  MovieSpec spec;
  spec.sample_rate = platform::kAudioDeviceRate;
  spec.channels = 2;
  for (int i = 0; i < 6 * 44100; ++i)
    spec.sound.push_back(static_cast<std::int16_t>(1000 + i % 5000));
  ASSERT_EQ(MoviePlayerSetVolume(player_, 128), kHrOk);
  ASSERT_EQ(MoviePlayerOpenFile(Wide(Movie(spec, "sound.wav"))), kHrOk);
  ASSERT_TRUE(PumpUntil([&] { return Started(); }));
  constexpr std::uint32_t kHalfSecond = platform::kAudioDeviceRate / 2;
  std::vector<float> block(2 * kHalfSecond);
  // Pulled once the sound fills the whole block.
  bool full = false;
  for (int i = 0; i < 200 && !full; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(device->Render(block.data(), kHalfSecond));
    full = block.back() != 0.0f;
  }
  ASSERT_TRUE(full);
  const std::int64_t at_pull = player_->GetSession()->GetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const std::int64_t heard = player_->GetSession()->GetTime();
  // A quarter of a second of slack for a loaded machine between the pull and the first look.
  EXPECT_GE(heard - at_pull, 2500000);
  EXPECT_LE(heard - at_pull, 5000000);
}

TEST_F(MoviePlayer, DropsMessagesForReleasedPlayersAndPostsNoneWhileClosing) {
  MovieSpec spec;
  spec.colours = kColours;
  ASSERT_EQ(MoviePlayerOpenFile(Wide(Movie(spec))), kHrOk);
  ASSERT_TRUE(PumpUntil([&] { return player_->GetState() == kPlayerStarted; }));
  // Closing: the closed event is not posted.
  EXPECT_EQ(MoviePlayerCloseSession(player_), kHrOk);
  platform::WindowMessage message;
  int posted = 0;
  while (platform::PeekWindowMessage(message)) posted += message.message == kMoviePlayerMessage;
  EXPECT_EQ(posted, 0);
  // A message whose player has gone is dropped.
  ASSERT_EQ(MoviePlayerOpenFile(Wide(Movie(spec, "again.avi"))), kHrOk);
  const std::uint64_t serial = player_->GetSerial();
  ASSERT_TRUE(PumpUntil([&] { return player_->GetState() == kPlayerStarted; }));
  player_->Invoke({platform::kMovieEventStopped, 0, 0, 0});
  SetMoviePlayer(nullptr);
  player_ = nullptr;
  OnMoviePlayerMessage(serial, 1);
  Pump();
}

}  // namespace
}  // namespace kve
