// The feeder of the streamed boxes: the prime, the loop restarts, rewinds and the end of a
// sound, read through the box as a speaker reads it.
#include "media/wavelib/src/wave_stream_ctrl.h"

#include <gtest/gtest.h>

#include "media/wavelib/src/stream_talven_wave_box.h"
#include "platform/system/time.h"
#include "tests/media/kx_fixtures.h"
#include "tools/kx/kx_writer.h"

namespace kve::wavelib {
namespace {

using testing::LoopedFrames;
using testing::ReadSamples;
using testing::StorageOf;
using testing::TestTone;
using testing::Widen;

const std::uint32_t kUse16 = 0;

template <typename Predicate>
bool WaitUntil(Predicate done) {
  for (int i = 0; i < 20000; ++i) {
    if (done()) return true;
    platform::SleepMilliseconds(1);
  }
  return done();
}

// Reads count frames, waiting for the feeder whenever the ring runs dry: the samples, fewer
// when the box gives nothing more for a long while.
std::vector<std::int32_t> ReadFed(CWaveBoxModel& box, std::uint32_t count) {
  std::vector<std::int32_t> samples;
  const std::uint32_t channels = box.GetFormat().channels;
  for (int idle = 0; samples.size() < static_cast<std::size_t>(count) * channels && idle < 5000;) {
    const std::uint32_t wanted = count - static_cast<std::uint32_t>(samples.size() / channels);
    const std::vector<std::int32_t> got = ReadSamples(box, std::min(wanted, 4410u));
    if (got.empty()) {
      ++idle;
      platform::SleepMilliseconds(1);
    } else {
      idle = 0;
    }
    samples.insert(samples.end(), got.begin(), got.end());
  }
  return samples;
}

std::unique_ptr<CStreamTalvenWaveBoxPCM16> OpenStream(const std::vector<std::uint8_t>& file) {
  auto box = std::make_unique<CStreamTalvenWaveBoxPCM16>();
  EXPECT_EQ(box->Open(StorageOf(file), 1.0, &kUse16), 0u);
  return box;
}

TEST(WaveStreamCtrl, AShortSoundIsPrimedWholeAndItsFeederEnds) {
  const std::vector<std::int16_t> tone = TestTone(44100, 1, 44100);
  auto box = OpenStream(tools::PackKxPcm16(tone, {44100, 1, std::nullopt}));
  EXPECT_TRUE(WaitUntil([&] { return !box->IsFeeding(); }));
  EXPECT_EQ(ReadSamples(*box, 50000), Widen(tone));
  EXPECT_EQ(box->GetLoopCount(), 0u);
}

TEST(WaveStreamCtrl, ALoopingSoundShorterThanTheRingRestartsInThePrime) {
  const std::vector<std::int16_t> tone = TestTone(22050, 1, 44100);
  const std::uint32_t tick_before = platform::GetTickMilliseconds();
  auto box = OpenStream(tools::PackKxPcm16(tone, {44100, 1, std::uint32_t{5000}}));
  // Four seconds are 176400 frames: the first pass and then ceil(154350 / 17050) restarts.
  EXPECT_EQ(box->GetLoopCount(), 10u);
  EXPECT_GE(box->GetLoopTick() - tick_before, kLoopRestartLeadMs);
  EXPECT_TRUE(box->IsFeeding());
  const std::vector<std::int32_t> expected =
      LoopedFrames<std::int32_t>(Widen(tone), 1, 5000, 220500);
  EXPECT_EQ(ReadFed(*box, 220500), expected);
  EXPECT_GE(box->GetLoopCount(), 13u);
}

TEST(WaveStreamCtrl, ARewindPlaysTheWholeSoundAgainAfterTheFeederHasEnded) {
  // Six seconds: more than the ring, so the replay needs a feeder again.
  const std::vector<std::int16_t> tone = TestTone(6 * 8000, 2, 8000);
  auto box = OpenStream(tools::PackKxPcm16(tone, {8000, 2, std::nullopt}));
  EXPECT_EQ(ReadFed(*box, 48000), Widen(tone));
  EXPECT_TRUE(WaitUntil([&] { return !box->IsFeeding(); }));
  EXPECT_TRUE(ReadSamples(*box, 100).empty());
  box->Notify(kWaveNotifyRewind);
  EXPECT_EQ(ReadFed(*box, 48000), Widen(tone));
}

// The header promises 1000 frames looping from 600, but only 400 are there: a count its data
// cannot hold is a damaged sound, refused before a feeder starts.
TEST(WaveStreamCtrl, AFrameCountBeyondTheDataIsRefused) {
  const std::vector<std::int16_t> tone = TestTone(400, 1, 8000);
  std::vector<std::uint8_t> file = tools::PackKxPcm16(tone, {8000, 1, std::uint32_t{600}});
  KxHeader header = ParseKxHeader(std::span<const std::uint8_t, kKxHeaderSize>(file.data(), 64));
  header.frame_count = 1000;
  const auto bytes = SerializeKxHeader(header);
  std::copy(bytes.begin(), bytes.end(), file.begin());
  CStreamTalvenWaveBoxPCM16 box;
  EXPECT_EQ(box.Open(StorageOf(file), 1.0, &kUse16), kWaveOpenRefused);
  EXPECT_FALSE(box.IsFeeding());
}

TEST(WaveStreamCtrl, ClosingStopsTheFeederBeforeTheBoxGoes) {
  const std::vector<std::int16_t> tone = TestTone(4410, 2, 44100);
  for (int i = 0; i < 5; ++i) {
    auto box = OpenStream(tools::PackKxPcm16(tone, {44100, 2, std::uint32_t{10}}));
    ReadSamples(*box, 44100 + 4410 * i);  // room for the feeder to decode into
    platform::SleepMilliseconds(10 * i);
    box->Close();
    EXPECT_FALSE(box->IsFeeding());
    EXPECT_EQ(box->IsReady(), 0u);
  }  // a feeder still running would touch the freed box
}

}  // namespace
}  // namespace kve::wavelib
