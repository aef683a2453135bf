// Loops played through the whole path, box to feeder to ring to stream speaker to mixer: every
// sample around every seam over several turns is the sound's, for each codec and for the
// introduction-and-loop pair; and once in real time on SDL's disk driver, whose file holds what
// was played.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "media/wavelib/src/stream_talven_wave_box.h"
#include "media/wavelib/src/stream_talven_wave_box_ogg_file_exchange.h"
#include "platform/system/time.h"
#include "tests/media/kx_fixtures.h"
#include "tests/media/speaker_harness.h"
#include "tests/support/temp_folder.h"
#include "tools/kx/kx_writer.h"

namespace kve::wavelib {
namespace {

using testing::DecodeVorbisAlone;
using testing::DeviceFrames;
using testing::FirstDifference;
using testing::kChunkFrames;
using testing::LoopedFrames;
using testing::PausedOutput;
using testing::StorageOf;
using testing::TestTone;
using testing::Widen;

constexpr std::uint32_t kRate = 44100;
// Three seconds: less than the ring, which was primed in full when the box opened, so that the
// test never waits for the feeder.
constexpr std::uint32_t kChunksPlayed = 30;

const std::uint32_t kUse16 = 0;
const std::uint32_t kUse24 = 1;

// Plays an opened streamed box and compares what the device heard with the expected samples.
void ExpectPlayedAsLooped(PausedOutput& output, CTalvenWaveBoxModel& box,
                          const std::vector<std::int32_t>& expected, std::uint32_t channels,
                          std::uint32_t bits) {
  CDSStreamSpeaker speaker;
  ASSERT_EQ(speaker.Open(&box), 0u);
  output.Start(speaker);
  const std::vector<float> heard = output.RenderChunks(speaker, kChunksPlayed);
  const std::vector<float> wanted = DeviceFrames(
      std::vector<std::int32_t>(expected.begin(),
                                expected.begin() + kChunksPlayed * kChunkFrames * channels),
      channels, bits);
  const std::ptrdiff_t difference = FirstDifference(heard, wanted);
  EXPECT_EQ(difference, -1) << "first difference at frame " << difference / 2;
  EXPECT_EQ(speaker.IsPlaying(), 1u);
  speaker.Close();
}

// The frames of the sound looped from loop_start, as many as are played.
std::vector<std::int32_t> Looped(const std::vector<std::int32_t>& sound, std::uint32_t channels,
                                 std::uint32_t loop_start) {
  return LoopedFrames<std::int32_t>(sound, channels, loop_start, kChunksPlayed * kChunkFrames);
}

// Turns that the rendered frames went through, counting the first pass as none.
std::uint32_t TurnsPlayed(std::uint32_t frames, std::uint32_t loop_start) {
  const std::uint32_t played = kChunksPlayed * kChunkFrames;
  return played <= frames ? 0
                          : (played - frames + (frames - loop_start) - 1) / (frames - loop_start);
}

TEST(SoundLoops, Pcm16LoopsSampleExactly) {
  PausedOutput output;
  const std::vector<std::int16_t> tone = TestTone(20000, 2, kRate);
  CStreamTalvenWaveBoxPCM16 box;
  ASSERT_EQ(
      box.Open(StorageOf(tools::PackKxPcm16(tone, {kRate, 2, std::uint32_t{7777}})), 1.0, &kUse16),
      0u);
  ExpectPlayedAsLooped(output, box, Looped(Widen(tone), 2, 7777), 2, 16);
  EXPECT_GE(box.GetLoopCount(), TurnsPlayed(20000, 7777));
}

TEST(SoundLoops, OggVorbisLoopsSampleExactlyAt24And16Bits) {
  PausedOutput output;
  const std::vector<std::int16_t> tone = TestTone(22050, 2, kRate);
  const std::vector<std::uint8_t> file =
      *tools::PackKxOgg(tone, {kRate, 2, std::uint32_t{9001}}, 0.4f);
  for (std::uint32_t bits : {24u, 16u}) {
    // The first pass from the start, then each turn from the loop start, as vorbisfile alone
    // decodes them.
    std::vector<std::int32_t> expected = DecodeVorbisAlone(file, bits);
    ASSERT_EQ(expected.size(), 22050u * 2);
    const std::vector<std::int32_t> turn = DecodeVorbisAlone(file, bits, 9001);
    while (expected.size() < kChunksPlayed * kChunkFrames * 2) {
      expected.insert(expected.end(), turn.begin(), turn.end());
    }
    CStreamTalvenWaveBoxOGG box;
    ASSERT_EQ(box.Open(StorageOf(file), 1.0, bits == 24 ? &kUse24 : &kUse16), 0u);
    ExpectPlayedAsLooped(output, box, expected, 2, bits);
    EXPECT_GE(box.GetLoopCount(), TurnsPlayed(22050, 9001));
  }
}

TEST(SoundLoops, MonoAdpcm4LoopsFromAnOddFrameSampleExactly) {
  PausedOutput output;
  const testing::EncodedSound sound =
      testing::MakeAdpcm4Sound(TestTone(15001, 1, kRate), 1, kRate, 4321);
  CStreamTalvenWaveBoxADPCM4 box;
  ASSERT_EQ(box.Open(StorageOf(sound.file), 1.0, &kUse16), 0u);
  ExpectPlayedAsLooped(output, box, Looped(Widen(sound.decoded), 1, 4321), 1, 16);
  EXPECT_GE(box.GetLoopCount(), TurnsPlayed(15001, 4321));
}

TEST(SoundLoops, StereoAdpcm4AndHfAdpcm8LoopSampleExactly) {
  PausedOutput output;
  const std::vector<std::int16_t> tone = TestTone(16000, 2, kRate);
  const testing::EncodedSound adpcm = testing::MakeAdpcm4Sound(tone, 2, kRate, 3333);
  CStreamTalvenWaveBoxADPCM4 adpcm_box;
  ASSERT_EQ(adpcm_box.Open(StorageOf(adpcm.file), 1.0, &kUse16), 0u);
  ExpectPlayedAsLooped(output, adpcm_box, Looped(Widen(adpcm.decoded), 2, 3333), 2, 16);
  // The loop's bit position falls inside a byte and past the first bit buffer.
  std::uint32_t loop_start = 5001;
  testing::EncodedSound hf = testing::MakeHfAdpcm8Sound(tone, 2, kRate, 6, loop_start);
  while (hf.header.loop_bit_position % 8 == 0) {
    hf = testing::MakeHfAdpcm8Sound(tone, 2, kRate, 6, ++loop_start);
  }
  ASSERT_GT(hf.header.loop_bit_position / 8, 1024u);
  CStreamTalvenWaveBoxHFADPCM8 hf_box;
  ASSERT_EQ(hf_box.Open(StorageOf(hf.file), 1.0, &kUse16), 0u);
  ExpectPlayedAsLooped(output, hf_box, Looped(Widen(hf.decoded), 2, loop_start), 2, 16);
  EXPECT_GE(hf_box.GetLoopCount(), TurnsPlayed(16000, loop_start));
  const testing::EncodedSound hf_mono =
      testing::MakeHfAdpcm8Sound(TestTone(12345, 1, kRate), 1, kRate, 3, 777);
  CStreamTalvenWaveBoxHFADPCM8 hf_mono_box;
  ASSERT_EQ(hf_mono_box.Open(StorageOf(hf_mono.file), 1.0, &kUse16), 0u);
  ExpectPlayedAsLooped(output, hf_mono_box, Looped(Widen(hf_mono.decoded), 1, 777), 1, 16);
}

TEST(SoundLoops, APairPlaysItsIntroductionOnceThenRepeatsItsLoopPart) {
  PausedOutput output;
  const std::vector<std::uint8_t> introduction =
      *tools::PackKxOgg(TestTone(13230, 2, kRate, 5000.0), {kRate, 2, std::nullopt}, 0.4f);
  const std::vector<std::uint8_t> loop =
      *tools::PackKxOgg(TestTone(11025, 2, kRate, 11000.0), {kRate, 2, std::nullopt}, 0.4f);
  std::vector<std::int32_t> expected = DecodeVorbisAlone(introduction, 24);
  const std::vector<std::int32_t> turn = DecodeVorbisAlone(loop, 24);
  ASSERT_EQ(turn.size(), 11025u * 2);
  while (expected.size() < kChunksPlayed * kChunkFrames * 2) {
    expected.insert(expected.end(), turn.begin(), turn.end());
  }
  CStreamTalvenWaveBoxOGGFileExchange pair;
  EXPECT_EQ(pair.Open(StorageOf(introduction), 1.0, &kUse24), kWaveOpenDecoderFailed);
  pair.SetLoop(1);
  ASSERT_EQ(pair.OpenPair(StorageOf(introduction), StorageOf(loop), 1.0, &kUse24), 0u);
  EXPECT_EQ(pair.GetLength(), 13230u + 11025u);
  ExpectPlayedAsLooped(output, pair, expected, 2, 24);
  EXPECT_GE(pair.GetLoopCount(), TurnsPlayed(24255, 13230));
}

TEST(SoundLoops, APairWithoutItsLoopFlagPlaysBothPartsOnceAndStops) {
  PausedOutput output;
  const std::vector<std::uint8_t> introduction =
      *tools::PackKxOgg(TestTone(8820, 1, kRate), {kRate, 1, std::nullopt}, 0.4f);
  const std::vector<std::uint8_t> loop =
      *tools::PackKxOgg(TestTone(6615, 1, kRate, 4000.0), {kRate, 1, std::nullopt}, 0.4f);
  std::vector<std::int32_t> expected = DecodeVorbisAlone(introduction, 16);
  const std::vector<std::int32_t> part = DecodeVorbisAlone(loop, 16);
  expected.insert(expected.end(), part.begin(), part.end());
  expected.resize(8 * kChunkFrames, 0);
  CStreamTalvenWaveBoxOGGFileExchange pair;
  ASSERT_EQ(pair.OpenPair(StorageOf(introduction), StorageOf(loop), 1.0, &kUse16), 0u);
  CDSStreamSpeaker speaker;
  ASSERT_EQ(speaker.Open(&pair), 0u);
  output.Start(speaker);
  const std::vector<float> heard = output.RenderChunks(speaker, 8);
  EXPECT_EQ(FirstDifference(heard, DeviceFrames(expected, 1, 16)), -1);
  EXPECT_EQ(speaker.IsPlaying(), 0u);  // stopped once the end's chunk came round
  // Parts of different channel counts cannot share one output.
  const std::vector<std::uint8_t> stereo =
      *tools::PackKxOgg(TestTone(4410, 2, kRate), {kRate, 2, std::nullopt}, 0.4f);
  CStreamTalvenWaveBoxOGGFileExchange mixed;
  EXPECT_EQ(mixed.OpenPair(StorageOf(introduction), StorageOf(stereo), 1.0, &kUse16),
            kWaveOpenRefused);
  const std::vector<std::uint8_t> pcm =
      tools::PackKxPcm16(TestTone(100, 1, kRate), {kRate, 1, std::nullopt});
  EXPECT_EQ(mixed.OpenPair(StorageOf(introduction), StorageOf(pcm), 1.0, &kUse16),
            kWaveOpenRefused);
}

TEST(SoundLoops, ThePcm16LoopOnTheDiskDriverWritesWhatWasPlayed) {
  kve::testing::TempFolder folder;
  const std::filesystem::path recording = folder.path() / "played.raw";
  kve::testing::ScopedEnvironment environment;
  environment.Set("SDL_AUDIODRIVER", "disk");
  environment.Set("SDL_DISKAUDIOFILE", recording.string());
  // A quarter second looping from 0.1 s, played for about 1.2 s in real time.
  const std::vector<std::int16_t> tone = TestTone(11025, 2, kRate);
  {
    CStreamTalvenWaveBoxPCM16 box;
    ASSERT_EQ(box.Open(StorageOf(tools::PackKxPcm16(tone, {kRate, 2, std::uint32_t{4410}})), 1.0,
                       &kUse16),
              0u);
    CDSStreamSpeaker speaker;
    ASSERT_TRUE(CDSSpeakerModel::IsDeviceInitialised());
    ASSERT_EQ(speaker.Open(&box), 0u);
    platform::AudioDevice* device = CDSSpeakerModel::GetAudioDevice();
    ASSERT_EQ(speaker.Pause(0), 0u);
    const std::uint64_t start = device->GetRenderedFrames();
    while (device->GetRenderedFrames() - start < 52920) platform::SleepMilliseconds(5);
    speaker.Close();
  }  // the last speaker closes the device and the file
  std::ifstream in(recording, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<float> played(bytes.size() / sizeof(float));
  std::memcpy(played.data(), bytes.data(), played.size() * sizeof(float));
  // Silence until the stream started, then the loop sample for sample until it stopped.
  std::size_t first = 0;
  while (first < played.size() && played[first] == 0.0f) ++first;
  ASSERT_EQ(first % 2, 0u);
  const std::vector<float> expected =
      DeviceFrames(LoopedFrames<std::int32_t>(Widen(tone), 2, 4410, played.size() / 2), 2, 16);
  std::size_t matched = 0;
  while (first + matched < played.size() && played[first + matched] == expected[matched]) {
    ++matched;
  }
  EXPECT_GE(matched, 2u * 44100);  // over a second, through several seams
  for (std::size_t i = first + matched; i < played.size(); ++i) {
    ASSERT_EQ(played[i], 0.0f) << "frame " << (i - first) / 2 << " after the start";
  }
}

}  // namespace
}  // namespace kve::wavelib
