// The sound manager on the real library under SDL's dummy driver: the output is paused and
// pulled by the test, the tick is injected, and fades are advanced by calling the update.
#include "media/manager/sound_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/archives/archive_registry.h"
#include "foundation/engine/engine_objects.h"
#include "foundation/threads/exclusion_ctrl_light.h"
#include "media/manager/sound_channel.h"
#include "media/wavelib/src/ds_stream_speaker.h"
#include "platform/system/time.h"
#include "tests/media/kx_fixtures.h"
#include "tests/media/sound_engine_objects.h"
#include "tests/media/speaker_harness.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"
#include "tools/kx/kx_writer.h"

namespace kve {
namespace {

using wavelib::testing::TestTone;

constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kFrames = 4000;

// Packs mono 16-bit samples as a kx sound at kRate. With loop_start left out the sound plays once;
// a value of 0 makes it repeat from its first frame, which the stream tests use to keep a short
// tone going.
std::vector<std::uint8_t> MonoSound(const std::vector<std::int16_t>& tone,
                                    std::optional<std::uint32_t> loop_start = std::nullopt) {
  return tools::PackKxPcm16(tone, {kRate, 1, loop_start});
}

// Widens byte by byte without decoding, so the result is right for ASCII paths; a multi-byte UTF-8
// character would turn into several wrong units.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class SoundManagerTest : public ::testing::Test {
 protected:
  // The driver name and the tick source must be in place before the start-up, which opens the
  // device. Pausing the output afterwards leaves Render as the one that pulls samples, so frame
  // positions in the tests are exact.
  void SetUp() override {
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    platform::SetTickSourceForTesting(&tick_);
    ASSERT_EQ(SoundLibraryStartup(), kSoundOk);
    wavelib::CDSSpeakerModel::GetAudioDevice()->PauseOutput(true);
  }
  // The library goes down first: its fade timer reads the tick, and tick_ is a member that dies
  // with the fixture, so the pointer to it is dropped once nothing polls it.
  void TearDown() override {
    SoundLibraryShutdown();
    platform::SetTickSourceForTesting(nullptr);
  }

  // Returns interleaved stereo: frame i has its left sample at 2 * i and its right one at 2 * i +
  // 1. Each call carries on where the last one stopped, so after Render(1000) and Render(10) the
  // next call begins with frame 1010 of a sound that is still playing.
  static std::vector<float> Render(std::uint32_t frames) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    EXPECT_TRUE(wavelib::CDSSpeakerModel::GetAudioDevice()->Render(out.data(), frames));
    return out;
  }
  // Reaches behind the manager's functions into the channel table it shares through the engine
  // objects. The channel must already have a speaker; one of another type makes the reference cast
  // throw std::bad_cast.
  static wavelib::CDSStreamSpeaker& StreamSpeaker(std::uint32_t channel) {
    auto* table =
        EngineObjects::Instance().Get<SoundChannelTable>(EngineObject::kAudioChannelTable1);
    return dynamic_cast<wavelib::CDSStreamSpeaker&>(*(*table)[channel].speaker);
  }
  // Starts a stream and waits until its thread has filled the chunk that follows the four.
  static void StartStream(std::uint32_t channel) {
    wavelib::CDSStreamSpeaker& speaker = StreamSpeaker(channel);
    // The count is taken before the stream is released, because its thread may fill the next chunk
    // at once and a later reading would then wait for a change that has already happened.
    const std::uint32_t before = speaker.GetFilledChunks();
    ASSERT_EQ(SoundPauseStream(channel, 0), kSoundOk);
    // Polls in 1 ms sleeps, at most 30000 times, so a stream thread that never fills a chunk
    // delays the test by roughly half a minute instead of hanging it.
    for (int i = 0; i < 30000 && speaker.GetFilledChunks() == before; ++i) {
      platform::SleepMilliseconds(1);
    }
  }

  // Members are destroyed in reverse order, so the engine objects, declared first, outlast the
  // environment and the tick source.
  testing::ScopedSoundEngineObjects objects_;
  testing::ScopedEnvironment environment_;
  platform::ManualTickSource tick_{1000};
  const std::vector<std::int16_t> tone_ = TestTone(kFrames, 1, kRate);
};

// The gain of an attenuation as the mixer applies it.
float GainOf(std::int32_t attenuation) {
  return static_cast<float>(std::pow(10.0, -100.0 * attenuation / 2000.0));
}

TEST(SoundCombineVolumeTest, AnyLevelAtZeroSilencesAndEachUnitCostsThreeEighthsOfADecibel) {
  struct Case {
    std::uint32_t g, c, a, b;
    std::int32_t attenuation;
  };
  // The distances of the levels from 128 add up before the factor 3/8, and the fraction is
  // dropped: 64 gives 64 * 3 / 8 = 24, two levels of 64 give 48, 1 gives 47.625 and so 47, and 127
  // gives 0.375 and so 0. A level of 0 does not follow that line (it would give 48) but jumps to
  // 128.
  const Case cases[] = {{128, 128, 128, 128, 0}, {0, 128, 128, 128, 128}, {128, 0, 128, 128, 128},
                        {128, 128, 0, 128, 128}, {128, 128, 128, 0, 128}, {64, 128, 128, 128, 24},
                        {128, 128, 128, 64, 24}, {1, 128, 128, 128, 47},  {64, 64, 128, 128, 48},
                        {127, 128, 128, 128, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SoundCombineVolume(c.g, c.c, c.a, c.b), c.attenuation)
        << c.g << " " << c.c << " " << c.a << " " << c.b;
  }
}

TEST(SoundFadeTest, AdvancesLinearlyAndAZeroFadeEndsAtTheNextTick) {
  SoundFade fade;
  // The arguments are target level, duration and current tick. A fresh fade stands at 128, so 50
  // of 100 ms towards 0 leaves 64.
  StartSoundFade(fade, 0, 100, 1000);
  AdvanceSoundFade(fade, 1050);
  EXPECT_EQ(fade.current_level, 64u);
  EXPECT_EQ(fade.active, 1u);
  AdvanceSoundFade(fade, 1100);
  EXPECT_EQ(fade.current_level, 0u);
  EXPECT_EQ(fade.active, 0u);
  StartSoundFade(fade, 128, 0, 2000);
  // Starting a fade of no length does not move the level. The jump to 128 comes with the next
  // advance, even when that has the same tick as the start, so there is no division by the zero
  // duration to show up here.
  EXPECT_EQ(fade.current_level, 0u);
  AdvanceSoundFade(fade, 2000);
  EXPECT_EQ(fade.current_level, 128u);
  EXPECT_EQ(fade.active, 0u);
}

TEST_F(SoundManagerTest, GuardsAnswerReadyThenRangeThenInUse) {
  // Started, but the fade timer does not run yet.
  EXPECT_EQ(SoundPlayWhole(128, 128, 64), kSoundNotReady);
  // Channel 0 is valid but empty, and 128 above is out of range; both get the same answer, which
  // shows that readiness is checked before anything about the channel.
  EXPECT_EQ(SoundPlayWhole(0, 128, 64), kSoundNotReady);
  EXPECT_EQ(SoundFadeTimerStop(), kSoundNotReady);
  ASSERT_EQ(SoundFadeTimerStart(), kSoundOk);
  // Whole sounds and streams have separate channel ranges: 128 is refused here, and 16 is already
  // too high for a stream.
  EXPECT_EQ(SoundPlayWhole(128, 128, 64), kSoundBadChannel);
  EXPECT_EQ(SoundPauseStream(16, 0), kSoundBadChannel);
  EXPECT_EQ(SoundPlayWhole(0, 128, 64), kSoundChannelEmpty);
  EXPECT_EQ(SoundStopStream(0), kSoundChannelEmpty);
  EXPECT_EQ(SoundSetWholeVolume(0, 64), kSoundOk);  // no in-use guard
  // A second start-up changes nothing: the library stays ready.
  EXPECT_EQ(SoundLibraryStartup(), kSoundAlreadyStarted);
  EXPECT_EQ(SoundPlayWhole(0, 128, 64), kSoundChannelEmpty);
}

TEST_F(SoundManagerTest, AWholeSoundPlaysItsSamplesAtTheCombinedLevel) {
  ASSERT_EQ(SoundFadeTimerStart(), kSoundOk);
  ASSERT_EQ(SoundLoadWhole(3, MonoSound(tone_), 0, 1.0, 1.0), kSoundOk);
  ASSERT_EQ(SoundPlayWhole(3, 128, 64), kSoundOk);
  std::vector<float> heard = Render(kFrames + 10);
  // Samples every 97th frame to keep the check short. The comparison is exact because a 16-bit
  // value divided by 32768 fits a float without rounding, and full level applies no gain. The mono
  // tone must reach both sides alike.
  for (std::uint32_t i = 0; i < kFrames; i += 97) {
    ASSERT_EQ(heard[2 * i], tone_[i] / 32768.0f) << i;
    ASSERT_EQ(heard[2 * i + 1], tone_[i] / 32768.0f) << i;
  }
  EXPECT_EQ(heard[2 * kFrames], 0.0f);  // played once
  // Level 64 as the start level: 24 units of attenuation.
  ASSERT_EQ(SoundPlayWhole(3, 64, 64), kSoundOk);
  heard = Render(100);
  EXPECT_NEAR(heard[2 * 50], tone_[50] / 32768.0f * GainOf(24), 1e-6);
  // The group level 0 silences it.
  ASSERT_EQ(SoundSetWholeGroupVolume(3, 0), kSoundOk);
  ASSERT_EQ(SoundPlayWhole(3, 128, 64), kSoundOk);
  heard = Render(100);
  EXPECT_EQ(heard[2 * 50], 0.0f);
  ASSERT_EQ(SoundFreeWhole(3), kSoundOk);
  EXPECT_EQ(SoundPlayWhole(3, 128, 64), kSoundChannelEmpty);
}

TEST_F(SoundManagerTest, FadesFollowTheTickAndAZeroFadeEndsAtTheNextUpdate) {
  ASSERT_EQ(SoundFadeTimerStart(), kSoundOk);
  // One second of tone, so that the sound cannot run out during the renders and a silent sample
  // can be put down to the fade.
  ASSERT_EQ(SoundLoadWhole(0, MonoSound(TestTone(kRate, 1, kRate)), 0, 1.0, 1.0), kSoundOk);
  ASSERT_EQ(SoundPlayWhole(0, 128, 64), kSoundOk);
  ASSERT_EQ(SoundFadeOutWhole(0, 100), kSoundOk);
  // Half of the 100 ms fade brings the level from 128 to 64, which is 24 units of attenuation. An
  // update by the timer in between does no harm, since it reads the same injected tick.
  tick_.Advance(50);
  SoundFadeUpdate();
  std::vector<float> heard = Render(10);
  const std::vector<std::int16_t> tone = TestTone(kRate, 1, kRate);
  EXPECT_NEAR(heard[2 * 5], tone[5] / 32768.0f * GainOf(24), 1e-6);
  tick_.Advance(50);
  SoundFadeUpdate();
  heard = Render(10);
  EXPECT_EQ(heard[2 * 5], 0.0f);
  // A new play starts at full level again; a fade over no time ends at the next update. The
  // fade timer also updates every 20 ms: holding the library's (re-entrant) lock keeps it out
  // until this test has made the update.
  CExclusionCtrlLight& library_lock =
      *EngineObjects::Instance().Get<CExclusionCtrlLight>(EngineObject::kAudioLock);
  library_lock.Enter();
  // Checks between Enter and Leave are EXPECT and not ASSERT: a failed ASSERT returns from the
  // test at once and would leave the lock held, blocking the fade timer.
  EXPECT_EQ(SoundPlayWhole(0, 128, 64), kSoundOk);
  EXPECT_EQ(SoundFadeOutWhole(0, 0), kSoundOk);
  EXPECT_EQ(Render(10)[2 * 5], tone[5] / 32768.0f);
  SoundFadeUpdate();
  EXPECT_EQ(Render(10)[2 * 5], 0.0f);
  library_lock.Leave();
}

TEST_F(SoundManagerTest, ImagesThatDoNotHoldTheirSoundAreRefused) {
  ASSERT_EQ(SoundFadeTimerStart(), kSoundOk);
  const std::vector<std::uint8_t> good = MonoSound(tone_);
  // Copies the good image and overwrites four bytes at the offset in the machine's byte order, so
  // each bad image differs from a loadable one in a single field.
  auto with_word = [&](std::size_t offset, std::uint32_t value) {
    std::vector<std::uint8_t> image = good;
    std::memcpy(image.data() + offset, &value, 4);
    return image;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> image;
    std::uint32_t status;
  };
  // Each status is written as a number to pin the value callers see: 22 for an image whose header
  // or sizes do not hold, 14 for a codec that is not known. The first image has 63 bytes, one
  // short of the limit; the second lacks just its last byte.
  const Case cases[] = {
      {"under 64 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 63), 22},
      {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), 22},
      {"header size under 64", with_word(0, 32), 22},
      {"sizes past 32 bits", with_word(8, 0xFFFFFFF0), 22},
      {"wrong magic", with_word(4, 0x21212121), 22},
      {"unknown codec", with_word(48, 9), 14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoundLoadWhole(1, c.image, 0, 1.0, 1.0), c.status) << c.what;
    // A refused load must also leave the channel unused, so a play finds it empty.
    EXPECT_EQ(SoundPlayWhole(1, 128, 64), kSoundChannelEmpty) << c.what;
  }
}

TEST_F(SoundManagerTest, StreamsOpenFromFilesAndArchivesAndPairsMustBeOggVorbis) {
  ASSERT_EQ(SoundFadeTimerStart(), kSoundOk);
  testing::TempFolder folder;
  // Both files hold the same tone; a.kx loops from frame 0 and b.kx has no loop, which matters for
  // the pair opened on channel 4 below.
  folder.Write("a.kx", MonoSound(tone_, 0));
  folder.Write("b.kx", MonoSound(tone_));
  tools::ArchiveWriter archive(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(archive.Add("in.kx", MonoSound(tone_)));
  ASSERT_TRUE(archive.WriteFile(folder.EnginePath() + "music.arc"));
  const std::u16string base = Wide(folder.EnginePath());

  EXPECT_EQ(SoundOpenStreamFile(0, base + u"a.kx", 128, 64, 1.0), kSoundOk);
  EXPECT_EQ(SoundOpenStreamFile(1, base + u"none.kx", 128, 64, 1.0), kSoundFileMissing);
  EXPECT_EQ(SoundOpenStreamArchive(2, base + u"music.arc", u"in.kx", 128, 64, 1.0), kSoundOk);
  // A name that is not in the archive and an archive that does not exist give the same status, so
  // a caller cannot tell the two apart.
  EXPECT_EQ(SoundOpenStreamArchive(3, base + u"music.arc", u"out.kx", 128, 64, 1.0),
            kSoundFileMissing);
  EXPECT_EQ(SoundOpenStreamArchive(3, base + u"none.arc", u"in.kx", 128, 64, 1.0),
            kSoundFileMissing);
  // Two PCM parts are no pair: the channel that held a stream is empty afterwards.
  EXPECT_EQ(SoundOpenStreamPairFile(0, base + u"a.kx", base + u"b.kx", 1, 128, 64, 1.0),
            kSoundNotPlayable);
  EXPECT_EQ(SoundPauseStream(0, 0), kSoundChannelEmpty);
  // Equal names give one stream of the file, looping when asked.
  EXPECT_EQ(SoundOpenStreamPairFile(4, base + u"b.kx", base + u"b.kx", 1, 128, 64, 1.0), kSoundOk);
  EXPECT_EQ(SoundOpenStreamPairArchive(5, base + u"music.arc", u"in.kx", u"in.kx", 0, 128, 64, 1.0),
            kSoundOk);
  StartStream(4);
  // Starts at 0 so that the 1 expected below must have been written by the call.
  std::uint32_t playing = 0;
  ASSERT_EQ(SoundIsStreamPlaying(4, &playing), kSoundOk);
  EXPECT_EQ(playing, 1u);
  const std::vector<float> heard = Render(wavelib::testing::kChunkFrames);
  // b.kx has no loop of its own: the pair's flag made it loop from its first frame.
  for (std::uint32_t i = 0; i < 2 * kFrames && i < wavelib::testing::kChunkFrames; i += 101) {
    ASSERT_EQ(heard[2 * i], tone_[i % kFrames] / 32768.0f) << i;
  }
  // The archive stays open for the streams until the shutdown, which lets it go.
  EXPECT_NE(FindRegisteredArchive((base + u"music.arc").c_str()), nullptr);
  SoundLibraryShutdown();
  EXPECT_EQ(FindRegisteredArchive((base + u"music.arc").c_str()), nullptr);
  // Started again so that the shutdown in TearDown meets a running library as in the other tests.
  ASSERT_EQ(SoundLibraryStartup(), kSoundOk);
}

TEST_F(SoundManagerTest, AStreamOpenedAtLevelZeroIsSilentUntilItsFadeRaisesIt) {
  ASSERT_EQ(SoundFadeTimerStart(), kSoundOk);
  testing::TempFolder folder;
  const std::vector<std::int16_t> tone = TestTone(kRate, 1, kRate);
  folder.Write("m.kx", MonoSound(tone, 0));
  ASSERT_EQ(SoundOpenStreamFile(0, Wide(folder.EnginePath()) + u"m.kx", 0, 64, 1.0), kSoundOk);
  StartStream(0);
  std::vector<float> heard = Render(1000);
  for (float sample : heard) ASSERT_EQ(sample, 0.0f);
  ASSERT_EQ(SoundSetStreamVolume(0, 128), kSoundOk);  // the fade's level still holds it at 0
  EXPECT_EQ(Render(10)[0], 0.0f);
  // Moves the fade's level to 128 over no time, so the update below completes it and both levels
  // are then full.
  ASSERT_EQ(SoundFadeStream(0, 128, 0), kSoundOk);
  SoundFadeUpdate();
  heard = Render(10);
  // The stream kept running while silent: 1000 and 10 frames went by, so the first audible one is
  // frame 1010.
  EXPECT_EQ(heard[0], tone[1010] / 32768.0f);
}

TEST_F(SoundManagerTest, AOneShotWaveReplacesTheOnePlaying) {
  // 16-bit mono WAVE at the device rate.
  auto wave = [](std::int16_t value, std::uint32_t frames) {
    // A 44-byte header followed by two bytes for each frame; 500 frames make 1044 bytes, and the
    // RIFF size, which leaves out the first eight, is 1036.
    std::vector<std::uint8_t> bytes(44 + 2 * frames);
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&bytes[at], &v, 2); };
    std::memcpy(&bytes[0], "RIFF", 4);
    put32(4, static_cast<std::uint32_t>(bytes.size() - 8));
    std::memcpy(&bytes[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, kRate);
    put32(28, 2 * kRate);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(&bytes[36], "data", 4);
    put32(40, 2 * frames);
    // The cast keeps the bit pattern of a negative value, so -3000 is stored as its two's
    // complement form.
    for (std::uint32_t i = 0; i < frames; ++i) put16(44 + 2 * i, static_cast<std::uint16_t>(value));
    return bytes;
  };
  ASSERT_EQ(SoundPlayWaveOnce(wave(1000, 500)), 1u);
  EXPECT_EQ(Render(10)[0], 1000 / 32768.0f);
  ASSERT_EQ(SoundPlayWaveOnce(wave(-3000, 500)), 1u);
  const std::vector<float> heard = Render(600);
  // Exactly -3000: had the first wave still been mixed in, its 490 remaining frames would have
  // raised this to -2000.
  EXPECT_EQ(heard[0], -3000 / 32768.0f);
  EXPECT_EQ(heard[2 * 550], 0.0f);
  EXPECT_EQ(SoundPlayWaveOnce(std::vector<std::uint8_t>(100, 7)), 0u);
}

// Does not use the fixture, whose SetUp insists on a successful start-up.
TEST(SoundManagerNoDeviceTest, WithoutADeviceStartUpAnswersFiveAndEveryEntryPointTwenty) {
  testing::ScopedSoundEngineObjects objects;
  testing::ScopedEnvironment environment;
  environment.Set("SDL_AUDIODRIVER", "kve_no_such_driver");
  EXPECT_EQ(SoundLibraryStartup(), kSoundNoDevice);
  EXPECT_EQ(SoundFadeTimerStart(), kSoundNotReady);
  const std::vector<std::uint8_t> sound = MonoSound(TestTone(100, 1, kRate));
  EXPECT_EQ(SoundLoadWhole(0, sound, 0, 1.0, 1.0), kSoundNotReady);
  EXPECT_EQ(SoundPlayWhole(0, 128, 64), kSoundNotReady);
  // The path need not exist: the readiness guard answers before the file is looked for.
  EXPECT_EQ(SoundOpenStreamFile(0, u"\\none.kx", 128, 64, 1.0), kSoundNotReady);
  EXPECT_EQ(SoundPlayWaveOnce(sound), 0u);
  // Shutdown frees the speakers the failed start-up made; a later start-up works again.
  SoundLibraryShutdown();
  environment.Set("SDL_AUDIODRIVER", "dummy");
  EXPECT_EQ(SoundLibraryStartup(), kSoundOk);
  EXPECT_EQ(SoundFadeTimerStart(), kSoundOk);
  // An empty channel instead of a library that is not ready proves that the second start-up took
  // effect.
  EXPECT_EQ(SoundPlayWhole(0, 128, 64), kSoundChannelEmpty);
  SoundLibraryShutdown();
  EXPECT_EQ(SoundPlayWhole(0, 128, 64), kSoundNotReady);
}

}  // namespace
}  // namespace kve
