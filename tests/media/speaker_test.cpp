// The speakers, heard through the mixer: the volume and pan maps, whole sounds at speed 1.0 and
// stretched, and the stream speaker's chunks, end, pause, stop and late notifications.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "media/wavelib/src/static_talven_wave_box.h"
#include "media/wavelib/src/stream_talven_wave_box.h"
#include "tests/media/kx_fixtures.h"
#include "tests/media/speaker_harness.h"
#include "tests/support/scoped_environment.h"
#include "tools/kx/kx_writer.h"

namespace kve::wavelib {
namespace {

using testing::DeviceFrames;
using testing::FirstDifference;
using testing::kChunkFrames;
using testing::PausedOutput;
using testing::StorageOf;
using testing::TestTone;
using testing::Widen;

// Open takes this flag by address, so it is a namespace object that outlives the boxes; 0 asks for
// 16-bit samples.
const std::uint32_t kUse16 = 0;

// A failed open is reported here, but the box is still returned, so the caller goes on with a box
// that is not ready.
template <class Box>
std::unique_ptr<Box> OpenBox(const std::vector<std::uint8_t>& file) {
  auto box = std::make_unique<Box>();
  EXPECT_EQ(box->Open(StorageOf(file), 1.0, &kUse16), 0u);
  return box;
}

// The tone's frames from first on, count of them, as the device hears them.
std::vector<float> Heard(const std::vector<std::int16_t>& tone, std::uint32_t channels,
                         std::size_t first, std::size_t count) {
  // Positions are in frames and the tone is interleaved, so both ends are multiplied by the
  // channel count: 5000 stereo frames from frame 0 are samples 0 to 9999.
  std::vector<std::int32_t> part(tone.begin() + first * channels,
                                 tone.begin() + (first + count) * channels);
  return DeviceFrames(part, channels, 16);
}

// The factor is 2 whatever the source had, because device frames are stereo: first 5000 and count
// 100 take floats 10000 to 10199.
std::vector<float> Slice(const std::vector<float>& frames, std::size_t first, std::size_t count) {
  return std::vector<float>(frames.begin() + 2 * first, frames.begin() + 2 * (first + count));
}

class TextSink final : public CMsgSink {
 public:
  void Output(std::u16string_view text) override { text_.append(text); }
  const std::u16string& text() const { return text_; }

 private:
  std::u16string text_;
};

TEST(SpeakerMaps, PanAndVolumeFollowTheirCurves) {
  // The values fit a cube scaled to 10000: 64 is half of 128, and an eighth of 10000 is 1250. A
  // pan of 1 gives about 0.005, cut to 0, and 300 is held at the limit.
  const std::pair<std::int32_t, std::int32_t> pans[] = {
      {128, 10000}, {-128, -10000}, {64, 1250}, {-64, -1250}, {0, 0}, {1, 0}, {300, 10000}};
  for (auto [pan, expected] : pans) EXPECT_EQ(SpeakerPan(pan), expected) << pan;
  // Each step of attenuation takes off 100, so 50 gives -5000; inputs below 0 count as 0 and those
  // above 100 as 100.
  const std::pair<std::int32_t, std::int32_t> volumes[] = {
      {0, 0}, {50, -5000}, {100, -10000}, {101, -10000}, {128, -10000}, {-5, 0}};
  for (auto [attenuation, expected] : volumes) {
    EXPECT_EQ(SpeakerVolume(attenuation), expected) << attenuation;
  }
  // Indexed by channel count. Each mask has as many bits set as there are channels, for example
  // 0x33 for four; 0 and 9 channels have no layout and give 0.
  const std::uint32_t masks[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F, 0};
  for (std::uint32_t channels = 0; channels <= 9; ++channels) {
    EXPECT_EQ(SpeakerChannelMask(channels), masks[channels]) << channels;
  }
}

TEST(Speakers, WithoutADeviceTheyAreBuiltAndAnswerNotReady) {
  TextSink sink;
  CDSSpeakerModel::SetDiagnosticsSink(&sink);
  {
    // Declared before the speakers, so it is destroyed after them and the driver name holds for
    // their whole life.
    kve::testing::ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "no-such-driver");
    CDSStaticSpeaker whole;
    CDSStreamSpeaker stream;
    EXPECT_FALSE(CDSSpeakerModel::IsDeviceInitialised());
    EXPECT_EQ(*CDSSpeakerModel::Get24BitFlag(), 0u);
    // The box itself opens without trouble, so the refusals below come from the missing device and
    // not from the source.
    auto box = OpenBox<CStaticTalvenWaveBoxPCM16>(
        tools::PackKxPcm16(TestTone(100, 1, 8000), {8000, 1, std::nullopt}));
    EXPECT_EQ(whole.Open(box.get()), kSpeakerNotReady);
    EXPECT_EQ(stream.Open(box.get()), kSpeakerNotReady);
    EXPECT_EQ(whole.Play(0), kSpeakerNotReady);
    EXPECT_EQ(whole.Pause(0), kSpeakerNotReady);
    EXPECT_EQ(stream.Pause(0), kSpeakerNotReady);
    EXPECT_EQ(whole.Stop(), kSpeakerNotReady);
    EXPECT_EQ(whole.SetPan(10), kSpeakerNotReady);
    EXPECT_EQ(whole.SetVolume(10), kSpeakerNotReady);
    EXPECT_EQ(whole.IsPlaying(), 0u);
    // Close hands back the box that was attached; as both opens were refused, there is none.
    EXPECT_EQ(whole.Close(), nullptr);
  }
  // The sink is a local of this test, so its pointer is withdrawn before it goes away, but after
  // the speakers' destructors have run.
  CDSSpeakerModel::SetDiagnosticsSink(nullptr);
  EXPECT_NE(sink.text().find(u"<< FATAL >> dsspeakermodel["), std::u16string::npos);
  // Says that initialising DirectSound failed; the next text says that a call came in the
  // uninitialised state. Fragments are searched for, so that the rest of each message may vary.
  EXPECT_NE(sink.text().find(u"DirectSoundの初期化に失敗しました。"), std::u16string::npos);
  EXPECT_NE(sink.text().find(u"未初期化状態でコールされました\n"), std::u16string::npos);
  EXPECT_NE(sink.text().find(u"dsstreamspeaker["), std::u16string::npos);
}

TEST(Speakers, WithoutADeviceTheSilentOutputServesThemWhenAsked) {
  // A class-wide setting, not one of a speaker: it is in place before the speaker is built and is
  // turned off at the end, so that other tests meet a missing device as missing.
  CDSSpeakerModel::SetSilentOutputWhenAbsent(true);
  {
    kve::testing::ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "no-such-driver");
    CDSStaticSpeaker whole;
    EXPECT_TRUE(CDSSpeakerModel::IsDeviceInitialised());
    ASSERT_NE(CDSSpeakerModel::GetAudioDevice(), nullptr);
    EXPECT_TRUE(CDSSpeakerModel::GetAudioDevice()->IsSilent());
    auto box = OpenBox<CStaticTalvenWaveBoxPCM16>(
        tools::PackKxPcm16(TestTone(100, 1, 8000), {8000, 1, std::nullopt}));
    EXPECT_EQ(whole.Open(box.get()), kSpeakerOk);
    EXPECT_EQ(whole.Play(0), kSpeakerOk);
    EXPECT_EQ(whole.Close(), box.get());
  }
  CDSSpeakerModel::SetSilentOutputWhenAbsent(false);
}

TEST(Speakers, RefuseASourceThatIsNotReady) {
  PausedOutput output;
  EXPECT_TRUE(CDSSpeakerModel::IsDeviceInitialised());
  EXPECT_EQ(*CDSSpeakerModel::Get24BitFlag(), 1u);
  CStaticTalvenWaveBoxPCM16 unopened;
  CDSStaticSpeaker speaker;
  EXPECT_EQ(speaker.Open(&unopened), kSpeakerSourceNotReady);
  // A null source gets the same code as a box that was never opened, and after either refusal the
  // speaker stays closed, which the Play below shows.
  EXPECT_EQ(speaker.Open(nullptr), kSpeakerSourceNotReady);
  EXPECT_EQ(speaker.Play(0), kSpeakerNotReady);
}

TEST(StaticSpeaker, AtSpeedOneTheSoundPlaysUnchangedOnce) {
  PausedOutput output;
  const std::vector<std::int16_t> tone = TestTone(5000, 2, 44100);
  auto box = OpenBox<CStaticTalvenWaveBoxPCM16>(tools::PackKxPcm16(tone, {44100, 2, std::nullopt}));
  CDSStaticSpeaker speaker;
  ASSERT_EQ(speaker.Open(box.get()), 0u);
  ASSERT_EQ(speaker.Play(0), 0u);
  // The render runs 100 frames past the end of the sound, to show that silence follows. The tone
  // has the device's own rate, so its samples can be compared for exact equality.
  const std::vector<float> heard = output.Render(5100);
  EXPECT_EQ(Slice(heard, 0, 5000), Heard(tone, 2, 0, 5000));
  EXPECT_EQ(Slice(heard, 5000, 100), std::vector<float>(200, 0.0f));
  EXPECT_EQ(speaker.IsPlaying(), 0u);
  // Played again after a stop, it starts over.
  EXPECT_EQ(speaker.Stop(), 0u);
  EXPECT_EQ(speaker.Play(0), 0u);
  EXPECT_EQ(output.Render(5000), Heard(tone, 2, 0, 5000));
  EXPECT_EQ(speaker.Close(), box.get());
}

TEST(StaticSpeaker, VolumeAndPanReachTheMixer) {
  PausedOutput output;
  // A constant level of 16384 is 0.5 on the device, so the first frame alone shows the gain of
  // each side.
  auto box = OpenBox<CStaticTalvenWaveBoxPCM16>(
      tools::PackKxPcm16(std::vector<std::int16_t>(1000, 16384), {44100, 1, std::nullopt}));
  CDSStaticSpeaker speaker;
  ASSERT_EQ(speaker.Open(box.get()), 0u);
  struct Case {
    std::int32_t attenuation;
    std::int32_t pan;
    double left;
    double right;
  };
  // A positive pan lowers the left side: 64 maps to 1250, or 12.5 dB, and leaves about 0.119 of
  // 0.5. At the limits, 100 dB down would still leave 0.000005, which is outside the 1e-6
  // tolerance, so the mixer has to give real silence there.
  const Case cases[] = {
      {0, 0, 0.5, 0.5},
      {20, 0, 0.05, 0.05},  // -2000: 20 dB down
      {0, 64, 0.5 * std::pow(10.0, -1250 / 2000.0), 0.5},
      {0, -128, 0.5, 0.0},
      {101, 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    // The pan is set while the speaker still plays or is stopped and has to survive the Stop and
    // Play that follow; the volume arrives as the argument of Play.
    ASSERT_EQ(speaker.SetPan(c.pan), 0u);
    ASSERT_EQ(speaker.Stop(), 0u);
    ASSERT_EQ(speaker.Play(c.attenuation), 0u);
    const std::vector<float> heard = output.Render(1);
    EXPECT_NEAR(heard[0], c.left, 1e-6) << c.attenuation << " " << c.pan;
    EXPECT_NEAR(heard[1], c.right, 1e-6) << c.attenuation << " " << c.pan;
  }
}

// Looks at the left channel only and counts each step from a negative sample to one that is zero
// or above. The caller must pass no more frames than the vector holds.
std::uint32_t RisingZeroCrossings(const std::vector<float>& stereo, std::size_t frames) {
  std::uint32_t count = 0;
  for (std::size_t f = 1; f < frames; ++f) {
    if (stereo[2 * (f - 1)] < 0 && stereo[2 * f] >= 0) ++count;
  }
  return count;
}

TEST(StaticSpeaker, AtSpeedTwoItPlaysHalfTheLengthAtTheSamePitch) {
  PausedOutput output;
  std::vector<std::int16_t> sine(44100);
  for (std::size_t i = 0; i < sine.size(); ++i) {
    sine[i] = static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * 440 * i / 44100.0));
  }
  auto box = OpenBox<CStaticTalvenWaveBoxPCM16>(tools::PackKxPcm16(sine, {44100, 1, std::nullopt}));
  CDSStaticSpeaker speaker;
  // SetSpeed returns the speed it replaces, here the initial 1.0. It comes before Open, which is
  // where a speed that cannot be used is refused.
  EXPECT_EQ(speaker.SetSpeed(2.0), 1.0);
  ASSERT_EQ(speaker.Open(box.get()), 0u);
  ASSERT_EQ(speaker.Play(0), 0u);
  // trunc(44100 / 2 + 0.9) = 22050 frames, rounded down to 1323-frame segments, plus one.
  const std::uint32_t output_frames = 22050 - 22050 % 1323 + 1323;
  const std::vector<float> heard = output.Render(output_frames - 1);
  EXPECT_EQ(speaker.IsPlaying(), 1u);
  output.Render(1);
  EXPECT_EQ(speaker.IsPlaying(), 0u);
  // 440 Hz over 0.5 s: about 220 rising crossings (a few seams may cut one).
  const std::uint32_t crossings = RisingZeroCrossings(heard, 22050);
  EXPECT_GE(crossings, 205u);
  EXPECT_LE(crossings, 230u);
}

TEST(StaticSpeaker, RefusesSpeedsThatCannotBeStretched) {
  PausedOutput output;
  auto box = OpenBox<CStaticTalvenWaveBoxPCM16>(
      tools::PackKxPcm16(TestTone(1000, 1, 44100), {44100, 1, std::nullopt}));
  // A speed of 1e-9 is positive and finite, but would stretch 1000 frames to 10^12. The same box
  // serves every round, so a refused open must also leave the source fit for the next speaker.
  for (double speed : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-9}) {
    CDSStaticSpeaker speaker;
    speaker.SetSpeed(speed);
    EXPECT_EQ(speaker.Open(box.get()), kSpeakerBufferFailed) << speed;
    EXPECT_EQ(speaker.Play(0), kSpeakerNotReady);
  }
  CDSStaticSpeaker slow;
  slow.SetSpeed(0.5);
  EXPECT_EQ(slow.Open(box.get()), 0u);
}

TEST(SeamBlend, FadesFromTheOldSamplesToTheNewOnesAndLimits) {
  // 1000 Hz: a 5 ms seam is 5 frames; with 2 channels the weight runs i / 8 over 10 samples.
  std::vector<std::uint8_t> old(20);
  std::vector<std::uint8_t> fresh(20);
  for (int i = 0; i < 10; ++i) {
    // Samples are stored low byte first, so 0x40 in the odd byte makes 0x4000; the even bytes stay
    // at the zero that the vector starts with.
    old[2 * i + 1] = 0x40;  // 16384
    fresh[2 * i] = 0x00;    // 0, except the last two
  }
  fresh[16] = fresh[18] = 0xFF;  // the last two 32767
  fresh[17] = fresh[19] = 0x7F;
  old[19] = 0xC0;  // the last old one -16384
  std::vector<std::uint8_t> out(20);
  SeamBlend(old.data(), fresh.data(), out.data(), 5, 2, 1000, 2);
  // The last weight is 9 / 8: -16384 * -1 / 8 + 32767 * 9 / 8 passes the limit.
  const std::int32_t expected[] = {16384, 14336, 12288, 10240, 8192,
                                   6144,  4096,  2048,  32767, 32767};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(static_cast<std::int16_t>(out[2 * i] | out[2 * i + 1] << 8), expected[i]) << i;
  }
}

class StreamSpeakerTest : public ::testing::Test {
 protected:
  // A 44100 Hz stereo tone as a streamed box on a stream speaker, opened.
  void OpenTone(std::uint32_t frames, std::optional<std::uint32_t> loop_start = std::nullopt) {
    tone_ = TestTone(frames, 2, 44100);
    box_ = OpenBox<CStreamTalvenWaveBoxPCM16>(tools::PackKxPcm16(tone_, {44100, 2, loop_start}));
    ASSERT_EQ(speaker_.Open(box_.get()), 0u);
  }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // speaker goes before the box it reads and the device is held until both are gone.
  PausedOutput output_;
  std::vector<std::int16_t> tone_;
  std::unique_ptr<CStreamTalvenWaveBoxPCM16> box_;
  CDSStreamSpeaker speaker_;
};

TEST_F(StreamSpeakerTest, ASoundEndingInChunkTwoStopsAtZeroAfterChunkTwoComesRound) {
  // The ring has five chunks, 0 to 4. As 33075 / 4410 is 7.5, the eighth chunk of sound falls in
  // chunk 7 - 5 = 2 and is half tone, half silence, 2205 frames of each.
  OpenTone(33075);  // 750 ms: the source runs out inside chunk 2
  EXPECT_EQ(speaker_.IsPlaying(), 0u);
  output_.Start(speaker_);
  EXPECT_EQ(speaker_.IsPlaying(), 1u);
  std::vector<float> heard = output_.RenderChunks(speaker_, 7);
  EXPECT_EQ(speaker_.IsPlaying(), 1u);
  // The eighth chunk is chunk 2 come round again, with the end of the sound and silence; as the
  // play position leaves it the speaker stops at 0.
  const std::vector<float> last = output_.RenderChunks(speaker_, 1);
  heard.insert(heard.end(), last.begin(), last.end());
  EXPECT_EQ(speaker_.IsPlaying(), 0u);
  EXPECT_EQ(FirstDifference(Slice(heard, 0, 33075), Heard(tone_, 2, 0, 33075)), -1);
  EXPECT_EQ(Slice(heard, 33075, 8 * kChunkFrames - 33075),
            std::vector<float>(2 * (8 * kChunkFrames - 33075), 0.0f));
  EXPECT_EQ(output_.Render(100), std::vector<float>(200, 0.0f));
  // It is ready to play again from the first frame.
  output_.Start(speaker_);
  EXPECT_EQ(output_.RenderChunks(speaker_, 3), Heard(tone_, 2, 0, 3 * kChunkFrames));
}

TEST_F(StreamSpeakerTest, APauseLandsAtTheNextNotificationAndResumesThere) {
  OpenTone(88200);
  output_.Start(speaker_);
  std::vector<float> heard = output_.RenderChunks(speaker_, 1);
  // Half a chunk puts the play position at 1.5 chunks, so the pause is asked for away from any
  // chunk start.
  std::vector<float> more = output_.Render(kChunkFrames / 2);
  heard.insert(heard.end(), more.begin(), more.end());
  ASSERT_EQ(speaker_.Pause(1), 0u);
  EXPECT_EQ(speaker_.IsPlaying(), 1u);  // not yet
  // This render passes the start of the third chunk, where the pause is noticed, but its 4410
  // frames are mixed in one go. They are therefore all heard, and the speaker rests at 2.5 chunks.
  more = output_.RenderChunks(speaker_, 1);
  heard.insert(heard.end(), more.begin(), more.end());
  EXPECT_EQ(speaker_.IsPlaying(), 0u);
  // Not added to the heard frames: while paused the speaker gives silence and must not move on in
  // the sound.
  EXPECT_EQ(output_.Render(kChunkFrames), std::vector<float>(2 * kChunkFrames, 0.0f));
  ASSERT_EQ(speaker_.Pause(0), 0u);
  EXPECT_EQ(speaker_.IsPlaying(), 1u);
  more = output_.Render(kChunkFrames / 2);  // up to the next chunk start
  heard.insert(heard.end(), more.begin(), more.end());
  // The count is absolute: one fill by Start and one for each of the three chunk starts passed
  // since. The ten chunks that follow bring the total heard to 13.
  output_.WaitForFills(speaker_, 4);
  more = output_.RenderChunks(speaker_, 10);
  heard.insert(heard.end(), more.begin(), more.end());
  EXPECT_EQ(FirstDifference(heard, Heard(tone_, 2, 0, 13 * kChunkFrames)), -1);
}

TEST_F(StreamSpeakerTest, AStopLeavesItAsOpenSoAReplayStartsAtTheFirstFrame) {
  OpenTone(88200);
  output_.Start(speaker_);
  output_.RenderChunks(speaker_, 3);
  output_.Render(1000);
  ASSERT_EQ(speaker_.Pause(1), 0u);  // a pause position that the stop forgets
  // Lets the pause land, so that Stop meets a speaker that has already recorded a position to
  // resume from.
  output_.RenderChunks(speaker_, 1);
  ASSERT_EQ(speaker_.Stop(), 0u);
  EXPECT_EQ(speaker_.IsPlaying(), 0u);
  // Start waits relative to the count it finds, so it works whether or not the stop resets the
  // counter.
  output_.Start(speaker_);
  const std::vector<float> heard = output_.RenderChunks(speaker_, 12);
  EXPECT_EQ(FirstDifference(heard, Heard(tone_, 2, 0, 12 * kChunkFrames)), -1);
}

TEST_F(StreamSpeakerTest, ThreeHundredMillisecondsRenderedAtOnceLeaveNoOldChunk) {
  OpenTone(132300);
  output_.Start(speaker_);
  std::vector<float> heard = output_.RenderChunks(speaker_, 3);  // now at chunk 3
  const std::uint32_t fills = speaker_.GetFilledChunks();
  // Five filled chunks lie ahead of the play position here, so a jump of three stays inside fresh
  // data while the thread is still behind. It owes one fill for each of the three starts passed.
  std::vector<float> more = output_.Render(3 * kChunkFrames);  // past chunks 4, 0 and 1
  heard.insert(heard.end(), more.begin(), more.end());
  output_.WaitForFills(speaker_, fills + 3);
  more = output_.RenderChunks(speaker_, 15);
  heard.insert(heard.end(), more.begin(), more.end());
  EXPECT_EQ(FirstDifference(heard, Heard(tone_, 2, 0, 21 * kChunkFrames)), -1);
}

// The stream speakers share one notification thread and the boxes one feeder thread: each is
// served at its own chunk starts and from its own ring, and a speaker and a box that close leave
// the others fed.
TEST(StreamSpeakers, SeveralPlayTogetherAndOneClosingLeavesTheOtherFed) {
  PausedOutput output;
  const std::vector<std::int16_t> loud = TestTone(132300, 2, 44100, 8000.0);
  const std::vector<std::int16_t> soft = TestTone(132300, 2, 44100, 3000.0);
  auto loud_box =
      OpenBox<CStreamTalvenWaveBoxPCM16>(tools::PackKxPcm16(loud, {44100, 2, std::nullopt}));
  auto soft_box =
      OpenBox<CStreamTalvenWaveBoxPCM16>(tools::PackKxPcm16(soft, {44100, 2, std::nullopt}));
  CDSStreamSpeaker loud_speaker;
  CDSStreamSpeaker soft_speaker;
  ASSERT_EQ(loud_speaker.Open(loud_box.get()), 0u);
  ASSERT_EQ(soft_speaker.Open(soft_box.get()), 0u);
  // The device output is paused and nothing is rendered between the two starts, so both sounds
  // begin at the same device frame.
  output.Start(loud_speaker);
  output.Start(soft_speaker);
  // One render moves every speaker on, so all counters are read before it and all fills awaited
  // after it. RenderChunks would wait for one speaker and leave the other's fill open.
  auto render_chunks = [&](std::uint32_t chunks, std::vector<CDSStreamSpeaker*> speakers) {
    std::vector<float> heard;
    for (std::uint32_t i = 0; i < chunks; ++i) {
      std::vector<std::uint32_t> before;
      for (CDSStreamSpeaker* speaker : speakers) before.push_back(speaker->GetFilledChunks());
      const std::vector<float> chunk = output.Render(kChunkFrames);
      heard.insert(heard.end(), chunk.begin(), chunk.end());
      for (std::size_t s = 0; s < speakers.size(); ++s) {
        output.WaitForFills(*speakers[s], before[s] + 1);
      }
    }
    return heard;
  };
  const std::vector<float> together = render_chunks(12, {&loud_speaker, &soft_speaker});
  std::vector<float> sum = Heard(loud, 2, 0, 12 * kChunkFrames);
  const std::vector<float> soft_part = Heard(soft, 2, 0, 12 * kChunkFrames);
  // The mixer has to add the sounds without scaling them; the float sums are compared for exact
  // equality.
  for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += soft_part[i];
  EXPECT_EQ(FirstDifference(together, sum), -1);
  // The speaker is closed before the box it reads from. The loud sound then has to go on at frame
  // 12 * 4410 = 52920, with no gap or repeat from the closing.
  soft_speaker.Close();
  soft_box->Close();
  const std::vector<float> alone = render_chunks(12, {&loud_speaker});
  EXPECT_EQ(FirstDifference(alone, Heard(loud, 2, 12 * kChunkFrames, 12 * kChunkFrames)), -1);
}

}  // namespace
}  // namespace kve::wavelib
