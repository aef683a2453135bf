// The sound services over the real manager (SDL's dummy driver, output pulled by the test):
// group volumes while muted, the effect header table's lengths, and where music is found.
#include "media/services/sound_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "foundation/archives/archive_chain.h"
#include "foundation/engine/engine_objects.h"
#include "foundation/files/engine_folders.h"
#include "foundation/files/file_service_host.h"
#include "foundation/threads/main_thread.h"
#include "media/manager/sound_channel.h"
#include "media/manager/sound_manager.h"
#include "platform/system/thread.h"
#include "tests/media/kx_fixtures.h"
#include "tests/media/sound_engine_objects.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"
#include "tools/kx/kx_writer.h"

namespace kve {
namespace {

using wavelib::testing::TestTone;

constexpr std::uint32_t kRate = 44100;

// Makes a mono sound without a loop that lasts frames / rate seconds, so 4410 frames at the
// default rate are 100 ms. The tests also use the frame count to tell sounds apart.
std::vector<std::uint8_t> Sound(std::uint32_t frames, std::uint32_t rate = kRate) {
  return tools::PackKxPcm16(TestTone(frames, 1, rate), {rate, 1, {}});
}

class SoundServicesTest : public ::testing::Test {
 protected:
  // The fade timer is started as well, because the manager answers that it is not ready until the
  // timer runs.
  void SetUp() override {
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    ASSERT_EQ(SoundLibraryStartup(), kSoundOk);
    ASSERT_EQ(SoundFadeTimerStart(), kSoundOk);
    wavelib::CDSSpeakerModel::GetAudioDevice()->PauseOutput(true);
  }
  // Mutes, group volumes and effect headers are not held by the fixture, so they are put back here
  // for the next test, while the library is still up.
  void TearDown() override {
    UnmuteAll();
    ResetGroupVolumes();
    ClearEffectHeaders();
    SoundLibraryShutdown();
  }
  // Pulls frame + 1 frames and returns the left sample of the last one. This moves the output on,
  // so a test plays the effect anew before each call to find the same tone sample at the same
  // frame.
  static float Heard(std::uint32_t frame) {
    std::vector<float> out(2 * static_cast<std::size_t>(frame + 1));
    EXPECT_TRUE(wavelib::CDSSpeakerModel::GetAudioDevice()->Render(out.data(), frame + 1));
    return out[2 * frame];
  }

  testing::ScopedSoundEngineObjects objects_;
  testing::ScopedEnvironment environment_;
};

TEST_F(SoundServicesTest, AGroupVolumeSetWhileMutedIsAppliedOnRestore) {
  const std::vector<std::int16_t> tone = TestTone(2000, 1, kRate);
  ASSERT_EQ(RegisterEffectSound(7, tools::PackKxPcm16(tone, {kRate, 1, {}}), 0, 1.0, 1.0),
            kSoundOk);
  MuteAll();
  ASSERT_EQ(PlayEffect(7, 128, 64), kSoundOk);
  EXPECT_EQ(Heard(20), 0.0f);
  // The call reports success and the level is remembered, but the next play must still be silent:
  // setting a volume does not lift the mute.
  EXPECT_EQ(SetEffectGroupVolume(7, 64), 1u);
  ASSERT_EQ(PlayEffect(7, 128, 64), kSoundOk);
  EXPECT_EQ(Heard(20), 0.0f);
  UnmuteAll();
  ASSERT_EQ(PlayEffect(7, 128, 64), kSoundOk);
  // Group level 64 costs 64 * 3 / 8 = 24 dB, a gain of 10^-1.2 or about 0.063. Full level here
  // would mean that the value set during the mute was lost.
  EXPECT_NEAR(Heard(20), tone[20] / 32768.0f * std::pow(10.0f, -2400.0f / 2000.0f), 1e-6);
  // Levels end at 128 and music channels below 16, so both calls are turned down with 0.
  EXPECT_EQ(SetEffectGroupVolume(7, 129), 0u);
  EXPECT_EQ(SetMusicGroupVolume(16, 10), 0u);
}

TEST_F(SoundServicesTest, EffectLengthsFollowTheRegisteredSpeed) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> image;
    double speed;
    std::uint32_t status;
    std::uint32_t length;
  };
  // One byte short is enough for the registration to fail.
  std::vector<std::uint8_t> cut = Sound(4410);
  cut.resize(cut.size() - 1);
  // The length is frames * 1000 / rate / speed: 4410 frames at 44100 are 100 ms, or 50 ms at
  // double speed. The long sound has 100000 frames at 1000 Hz; its 100000 ms do not fit the 16
  // integer bits of a 16.16 value, which end at 65535.
  const Case cases[] = {
      {"100 ms at 1.0", Sound(4410), 1.0, kSoundOk, 100},
      {"100 ms at 2.0", Sound(4410), 2.0, kSoundOk, 50},
      {"100 ms at 0.5", Sound(4410), 0.5, kSoundOk, 200},
      {"100 s, past 16.16 in 32 bits", Sound(100000, 1000), 1.0, kSoundOk, 100000},
      {"a speed that is no number", Sound(4410), std::numeric_limits<double>::quiet_NaN(),
       kSoundPrepareFailed, 0},
      {"a cut image", cut, 1.0, kSoundPrepareFailed, 0},
  };
  // The cases share effect 3 and their order matters: the failing ones follow a length of 100000,
  // so the expected 0 shows that a failed registration also clears the old length.
  for (const Case& c : cases) {
    EXPECT_EQ(RegisterEffectSound(3, c.image, 0, 1.0, c.speed), c.status) << c.what;
    EXPECT_EQ(GetEffectLengthMs(3), c.length) << c.what;
  }
  ASSERT_EQ(RegisterEffectSound(3, Sound(4410), 0, 1.0, 1.0), kSoundOk);
  ASSERT_EQ(FreeEffect(3), kSoundOk);
  EXPECT_EQ(GetEffectLengthMs(3), 0u);
  EXPECT_EQ(PlayEffect(3, 128, 64), kSoundChannelEmpty);
}

// Answers the media prompt by putting the music where the media folder is.
class MediaResponder final : public FileServiceHost {
 public:
  void FatalError(const std::string& message) override { fatal = message; }
  // Counts the prompt, lets the test supply the files, then answers OK so that the search is tried
  // again. With no insert function set the answer is the same but nothing new can be found.
  bool AskOkCancel(const std::string&, const std::string&) override {
    ++asked;
    if (insert) insert();
    return true;
  }
  std::function<void()> insert;
  int asked = 0;
  std::string fatal;
};

// The frames of the sound the channel holds: which of the places' sounds was opened.
std::uint32_t OpenedFrames(std::uint32_t channel) {
  auto* table = EngineObjects::Instance().Get<SoundChannelTable>(EngineObject::kAudioChannelTable1);
  const SoundChannel& c = (*table)[channel];
  return c.in_use != 0 && c.source ? c.source->GetLength() : 0;
}

TEST_F(SoundServicesTest, MusicIsSearchedInTheDataFolderItsSearchFoldersTheArchivesThenTheMedia) {
  // One bit for each place, so a case can fill several at once and show which one wins.
  enum Place : unsigned { kData = 1, kSub = 2, kDataArchive = 4, kMedia = 8, kMediaArchive = 16 };
  struct Case {
    const char* what;
    bool archive;
    unsigned places;
    bool insert_on_prompt;
    std::uint32_t status;
    std::uint32_t frames;
    int prompts;
  };
  // Each place holds a sound of its own length.
  const Case cases[] = {
      {"the data folder first", true, kData | kSub | kDataArchive | kMedia, false, 0, 1000, 0},
      {"then its search folder", false, kSub | kMedia, false, 0, 2000, 0},
      {"then the archive in the chain", true, kDataArchive | kMediaArchive, false, 0, 3000, 0},
      {"then the media folder's archive", true, kMediaArchive, false, 0, 5000, 0},
      {"plain media files without an archive", false, kMedia | kMediaArchive, false, 0, 4000, 0},
      {"after the user inserted the media", false, 0, true, 0, 4000, 1},
      {"archive music after the user inserted the media", true, 0, true, 0, 5000, 1},
  };
  // Remembered because the process's working folder is put back after each case, before the
  // temporary folders are removed.
  const std::filesystem::path working = std::filesystem::current_path();
  // The prompt belongs to the main thread; without this the two cases that insert the media could
  // not count on being asked.
  SetMainThread();
  CreateGlobalArchiveChain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder data;
    testing::TempFolder media;
    // Used both to fill the media folder beforehand and from inside the prompt, where the files
    // appear in the middle of PlayMusic.
    auto put_media = [&](unsigned places) {
      if ((places & kMedia) != 0) media.Write("m.kx", Sound(4000));
      if ((places & kMediaArchive) != 0) {
        tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
        ASSERT_TRUE(archive.Add("m.kx", Sound(5000)));
        ASSERT_TRUE(archive.WriteFile(media.EnginePath() + "music.arc"));
      }
    };
    if ((c.places & kData) != 0) data.Write("m.kx", Sound(1000));
    if ((c.places & kSub) != 0) data.Write("sub/m.kx", Sound(2000));
    if ((c.places & kDataArchive) != 0) {
      tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
      ASSERT_TRUE(archive.Add("m.kx", Sound(3000)));
      ASSERT_TRUE(archive.WriteFile(data.EnginePath() + "music.arc"));
    }
    put_media(c.places);
    SetDataFolder(data.EnginePath().c_str());
    AddSearchFolder("sub");
    EnableSearchFolders(true);
    SetMediaFolder(media.EnginePath(), "Media", "Insert the media");
    MediaResponder responder;
    if (c.insert_on_prompt) {
      // The references stay valid because c and put_media outlive the responder within this pass
      // of the loop.
      responder.insert = [&] { put_media(c.archive ? kMediaArchive : kMedia); };
    }
    SetFileServiceHost(&responder);
    const std::optional<std::string> archive =
        c.archive ? std::optional<std::string>("music.arc") : std::nullopt;
    EXPECT_EQ(PlayMusic(2, archive, "m.kx", 128, 64), c.status);
    EXPECT_EQ(OpenedFrames(2), c.frames);
    EXPECT_EQ(responder.asked, c.prompts);
    // The host is a local of this pass, so the pointer to it is withdrawn before it goes out of
    // scope.
    SetFileServiceHost(nullptr);
    ResetEngineFolders();
    std::filesystem::current_path(working);
  }
  DestroyGlobalArchiveChain();
}

TEST_F(SoundServicesTest, MusicThatIsNowhereIsMissingOffTheMainThreadWithoutAPrompt) {
  testing::TempFolder data;
  testing::TempFolder media;
  const std::filesystem::path working = std::filesystem::current_path();
  SetDataFolder(data.EnginePath().c_str());
  SetMediaFolder(media.EnginePath(), "Media", "Insert the media");
  MediaResponder responder;
  SetFileServiceHost(&responder);
  // Starts as the success value, so a thread that never ran its work would fail the check below.
  std::uint32_t status = 0;
  platform::Thread loader;
  ASSERT_TRUE(loader.Start([&] { status = PlayMusic(1, std::nullopt, "none.kx", 128, 64); }));
  // The join comes before status and the prompt count are read, so the loader can no longer be
  // writing them.
  loader.Join();
  EXPECT_EQ(status, kSoundFileMissing);
  EXPECT_EQ(responder.asked, 0);
  // Made from the test's own thread after the prompt count was checked, so that count speaks for
  // the loader thread alone.
  EXPECT_EQ(PlayMusicFile(1, "none.kx", 128), kSoundFileMissing);
  SetFileServiceHost(nullptr);
  ResetEngineFolders();
  std::filesystem::current_path(working);
}

}  // namespace
}  // namespace kve
