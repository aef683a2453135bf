// The audio module: buffers, locks, play positions, notifications and the mixer, rendered
// through the output callback's own code while the output is paused; a missing and a lost
// device.
#include "platform/audio/audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/system/time.h"
#include "tests/support/scoped_environment.h"

namespace kve::platform {
namespace {

// Drives the audio device on SDL's dummy driver and checks exact output samples, byte positions
// and events. The fixture opens a device and pauses its output, so that a buffer advances only
// when a test pulls a block through Render, which makes positions predictable to the frame. A
// typical test fills a buffer through a lock, starts it, renders a chosen number of frames and
// compares the interleaved stereo floats with values worked out by hand. The tests outside the
// fixture open their own devices, with a driver that cannot open, with one reported as removed,
// and with none at all, and let time run there instead of rendering.
class AudioTest : public ::testing::Test {
 protected:
  // The driver variable has to be set before the device is opened, and the pause has to come
  // before any test renders, because Render is refused while the output runs.
  void SetUp() override {
    environment_.Set("SDL_AUDIODRIVER", "dummy");
    device_ = OpenAudioDevice();
    ASSERT_TRUE(device_);
    device_->PauseOutput(true);
  }

  // Returns two floats per frame, left then right, so frame f lies at out[2 * f] and out[2 * f +
  // 1] whatever the channel count of the buffers.
  std::vector<float> Render(std::uint32_t frames) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    EXPECT_TRUE(device_->Render(out.data(), frames));
    return out;
  }

  // A buffer holding the samples (16-bit, or 24-bit in the low three bytes of each value).
  std::unique_ptr<AudioBuffer> MakeBuffer(const AudioBufferFormat& format,
                                          const std::vector<std::int32_t>& samples) {
    const std::uint32_t sample_bytes = format.bits_per_sample / 8;
    auto buffer =
        device_->CreateBuffer(format, static_cast<std::uint32_t>(samples.size()) * sample_bytes);
    EXPECT_TRUE(buffer);
    if (!buffer) return nullptr;
    AudioLockRegions regions;
    // A lock of the whole buffer from offset 0 does not wrap, so all the bytes lie in the first
    // region and the second can be ignored.
    EXPECT_TRUE(buffer->Lock(0, buffer->GetSize(), &regions));
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Writes the low byte first. The cast to unsigned keeps the two's complement bits, so -3 as
      // a 24-bit sample becomes FD FF FF.
      for (std::uint32_t b = 0; b < sample_bytes; ++b) {
        regions.first[i * sample_bytes + b] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(samples[i]) >> (8 * b));
      }
    }
    buffer->Unlock(regions);
    return buffer;
  }

  // Declared before the device because members are destroyed in reverse order: the device is gone
  // before the environment object is.
  testing::ScopedEnvironment environment_;
  std::unique_ptr<AudioDevice> device_;
};

AudioBufferFormat Format(std::uint32_t channels, std::uint32_t rate = kAudioDeviceRate,
                         std::uint32_t bits = 16, std::uint32_t mask = 0) {
  return {rate, bits, channels, mask};
}

// Starting at 1 with a step of 3 gives each frame its own nonzero value, so a skipped, repeated or
// silent frame shows up. A step of 0 gives a constant signal instead.
std::vector<std::int32_t> Ramp(std::size_t count, std::int32_t start = 1, std::int32_t step = 3) {
  std::vector<std::int32_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = start + static_cast<std::int32_t>(i) * step;
  return samples;
}

// Dividing a 16-bit value by a power of two is exact in a float, which is why the tests can
// compare with equality instead of a tolerance.
float Value16(std::int32_t s) { return static_cast<float>(s) / 32768.0f; }

TEST_F(AudioTest, LocksGiveTwoRegionsThatWrapAtTheEnd) {
  auto buffer = device_->CreateBuffer(Format(2), 400);  // 100 frames
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->GetSize(), 400u);
  AudioLockRegions regions;
  // 200 bytes from offset 300 of 400 split into 100 up to the end and 100 from the start.
  ASSERT_TRUE(buffer->Lock(300, 200, &regions));
  EXPECT_EQ(regions.first_bytes, 100u);
  EXPECT_EQ(regions.second_bytes, 100u);
  // Both regions point into the same storage: the second begins at byte 0, which is 300 bytes
  // before the first.
  EXPECT_EQ(regions.second + 300, regions.first);
  std::memset(regions.first, 0x11, regions.first_bytes);
  std::memset(regions.second, 0x22, regions.second_bytes);
  buffer->Unlock(regions);
  ASSERT_TRUE(buffer->Lock(0, 400, &regions));
  EXPECT_EQ(regions.first_bytes, 400u);
  EXPECT_EQ(regions.second, nullptr);
  EXPECT_EQ(regions.first[0], 0x22);
  EXPECT_EQ(regions.first[99], 0x22);
  // Bytes 100 to 299 were in neither region, so they still hold the zeros of a new buffer.
  EXPECT_EQ(regions.first[100], 0x00);
  EXPECT_EQ(regions.first[399], 0x11);
  buffer->Unlock(regions);
  // An offset equal to the size, a length of zero and a length above the size are each refused.
  EXPECT_FALSE(buffer->Lock(400, 1, &regions));
  EXPECT_FALSE(buffer->Lock(0, 0, &regions));
  EXPECT_FALSE(buffer->Lock(0, 401, &regions));
}

TEST_F(AudioTest, ABufferPlayedOnceStopsAtItsEndBackAtZero) {
  auto buffer = MakeBuffer(Format(1), Ramp(1000));
  Event stopped(Event::Mode::kAutoReset);
  const AudioNotification at_stop[] = {{kAudioNotifyAtStop, &stopped}};
  ASSERT_TRUE(buffer->SetNotifications(at_stop));
  buffer->Play(false);
  EXPECT_TRUE(buffer->IsPlaying());
  std::vector<float> out = Render(600);
  // 600 mono frames of 2 bytes each: positions count bytes, not frames.
  EXPECT_EQ(buffer->GetPosition(), 1200u);
  EXPECT_FALSE(stopped.Wait(0));
  std::vector<float> rest = Render(600);
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_FALSE(buffer->IsPlaying());
  EXPECT_EQ(buffer->GetPosition(), 0u);
  EXPECT_TRUE(stopped.Wait(0));
  for (std::size_t f = 0; f < 1200; ++f) {
    // The second block holds the last 400 frames of the sound and then 200 frames of silence,
    // since the buffer ends inside it.
    const float expected = f < 1000 ? Value16(1 + 3 * static_cast<std::int32_t>(f)) : 0.0f;
    ASSERT_EQ(out[2 * f], expected) << f;
    ASSERT_EQ(out[2 * f + 1], expected) << f;
  }
}

TEST_F(AudioTest, ALoopingBufferWrapsAndStopKeepsItsPosition) {
  auto buffer = MakeBuffer(Format(2), Ramp(2 * 300));
  buffer->Play(true);
  const std::vector<float> out = Render(750);
  for (std::size_t f = 0; f < 750; ++f) {
    const auto frame = static_cast<std::int32_t>(f % 300);
    ASSERT_EQ(out[2 * f], Value16(1 + 3 * (2 * frame))) << f;
    ASSERT_EQ(out[2 * f + 1], Value16(1 + 3 * (2 * frame + 1))) << f;
  }
  // 750 frames are two passes of 300 and 150 more, at 4 bytes a frame.
  EXPECT_EQ(buffer->GetPosition(), 150u * 4);
  buffer->Stop();
  Render(100);
  EXPECT_EQ(buffer->GetPosition(), 150u * 4);
  // Byte 43 is rounded down to the start of its frame, 40. The size itself, 1200, is already out
  // of range.
  EXPECT_TRUE(buffer->SetPosition(10 * 4 + 3));  // inside frame 10
  EXPECT_EQ(buffer->GetPosition(), 40u);
  EXPECT_FALSE(buffer->SetPosition(1200));
  buffer->Play(true);
  // Frame 10 begins at sample 20 of the ramp, so the left side gives 1 + 3 * 20 = 61.
  EXPECT_EQ(Render(1)[0], Value16(1 + 3 * 20));
}

TEST_F(AudioTest, NotificationsFireWhenThePlayPositionReachesThem) {
  auto buffer = MakeBuffer(Format(2), Ramp(2 * 1000));
  Event at_start(Event::Mode::kAutoReset);
  Event at_250(Event::Mode::kAutoReset);
  Event at_stop(Event::Mode::kAutoReset);
  const AudioNotification notifications[] = {
      {250 * 4, &at_250}, {0, &at_start}, {kAudioNotifyAtStop, &at_stop}};
  ASSERT_TRUE(buffer->SetNotifications(notifications));
  buffer->Play(true);
  EXPECT_TRUE(at_start.Wait(0));  // play starts on it
  // Stops one frame short of the notification, so the next single frame shows that the event comes
  // exactly on reaching frame 250 and not a block early.
  Render(249);
  EXPECT_FALSE(at_250.Wait(0));
  Render(1);
  EXPECT_TRUE(at_250.Wait(0));
  Render(749);
  EXPECT_FALSE(at_start.Wait(0));
  Render(1);  // wraps to frame 0
  EXPECT_TRUE(at_start.Wait(0));
  EXPECT_FALSE(at_stop.Wait(0));
  buffer->Stop();
  EXPECT_TRUE(at_stop.Wait(0));
  buffer->Stop();  // already stopped: nothing more
  EXPECT_FALSE(at_stop.Wait(0));
  // Play from frame 100 does not touch offset 0, so the start event must stay unset this time.
  buffer->SetPosition(100 * 4);
  buffer->Play(true);
  EXPECT_FALSE(at_start.Wait(0));
  // 4000 is the size of the buffer (1000 frames of 4 bytes), one past the last valid offset.
  const AudioNotification outside[] = {{4000, &at_start}};
  EXPECT_FALSE(buffer->SetNotifications(outside));
  // A whole turn from frame 100 passes frame 250, so the event would be set here if the earlier
  // notifications were still in place.
  Render(1000);
  EXPECT_FALSE(at_250.Wait(0));  // the refused set left none
}

TEST_F(AudioTest, AtFullVolumeSamplesReachTheDeviceExactly) {
  auto mono = MakeBuffer(Format(1), {-32768, 32767, 1, -1});
  mono->Play(false);
  // A mono sample goes to both sides at full level. The scale is 32768, so -32768 gives exactly -1
  // while 32767 stays just below 1.
  EXPECT_EQ(Render(4), (std::vector<float>{-1.0f, -1.0f, Value16(32767), Value16(32767), Value16(1),
                                           Value16(1), Value16(-1), Value16(-1)}));
  auto stereo = MakeBuffer(Format(2), {100, -200, 300, -400});
  stereo->Play(false);
  EXPECT_EQ(Render(2),
            (std::vector<float>{Value16(100), Value16(-200), Value16(300), Value16(-400)}));
  // A 24-bit sample divided by 8388608 still fits a float's 24 bits of precision, so these values
  // are exact too.
  auto wide = MakeBuffer(Format(2, kAudioDeviceRate, 24), {8388607, -8388608, 1, -3});
  wide->Play(false);
  EXPECT_EQ(Render(2), (std::vector<float>{8388607.0f / 8388608.0f, -1.0f, 1.0f / 8388608.0f,
                                           -3.0f / 8388608.0f}));
}

TEST_F(AudioTest, VolumeAndPanLowerTheSidesInHundredthsOfADecibel) {
  struct Case {
    std::int32_t volume;
    std::int32_t pan;
    double left_db;  // nullopt-like: -1000 means silent
    double right_db;
  };
  // A positive pan lowers the left side and a negative one the right, on top of the volume: -300
  // with a pan of 10000 leaves the right at -3 dB and the left silent. From -10000 down a side is
  // silent, and a volume above 0 counts as 0.
  const Case cases[] = {
      {0, 0, 0, 0},
      {-600, 0, -6, -6},
      {-10000, 0, -1000, -1000},
      {-20000, 0, -1000, -1000},
      {0, 1250, -12.5, 0},
      {0, -1250, 0, -12.5},
      {-300, 10000, -1000, -3},
      {0, -20000, 0, -1000},
      {500, 0, 0, 0},
  };
  auto buffer = MakeBuffer(Format(1), std::vector<std::int32_t>(64, 16384));
  for (const Case& c : cases) {
    buffer->SetVolume(c.volume);
    buffer->SetPan(c.pan);
    buffer->SetPosition(0);
    buffer->Play(false);
    const std::vector<float> out = Render(1);
    buffer->Stop();
    // The samples are 16384, half of full scale, so -6 dB is expected as 0.5 * 10^(-0.3), about
    // 0.2506.
    auto expected = [](double db) { return db <= -1000 ? 0.0 : 0.5 * std::pow(10.0, db / 20); };
    EXPECT_NEAR(out[0], expected(c.left_db), 1e-6) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[1], expected(c.right_db), 1e-6) << c.volume << " " << c.pan;
  }
}

TEST_F(AudioTest, ChannelsFoldDownToStereoByTheirPositions) {
  // One frame per channel sounding alone: FL, FR, FC, LFE, BL, BR.
  std::vector<std::int32_t> samples(6 * 6, 0);
  // Sets the diagonal: in frame c only channel c sounds, so each output frame shows where one
  // channel goes.
  for (int c = 0; c < 6; ++c) samples[c * 6 + c] = 16384;
  auto buffer = MakeBuffer(Format(6, kAudioDeviceRate, 16, 0x3F), samples);
  buffer->Play(false);
  const std::vector<float> out = Render(6);
  const float shared = 0.5f * 0.70710678f;
  // Read in pairs, one per channel: the fronts keep their side at full level, the centre goes to
  // both sides at 0.7071, the LFE is dropped, and each back channel joins its own side at 0.7071.
  const std::vector<float> expected = {0.5f, 0, 0,      0.5f, shared, shared,
                                       0,    0, shared, 0,    0,      shared};
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
  // A mask of 0 takes the usual layout of the count; a mask shorter than the channels drops
  // the rest.
  auto usual = MakeBuffer(Format(4), {1000, 2000, 4000, 8000});
  auto short_mask =
      MakeBuffer(Format(3, kAudioDeviceRate, 16, kSpeakerFrontLeft), {1000, 2000, 3000});
  usual->Play(false);
  std::vector<float> four = Render(1);
  // Four channels without a mask are taken as front left, front right, back left and back right,
  // so the left side is 1000 + 0.7071 * 4000, about 3828 before scaling.
  EXPECT_NEAR(four[0], Value16(1000) + Value16(4000) * 0.70710678f, 1e-6);
  EXPECT_NEAR(four[1], Value16(2000) + Value16(8000) * 0.70710678f, 1e-6);
  short_mask->Play(false);
  std::vector<float> three = Render(1);
  EXPECT_EQ(three[0], Value16(1000));
  EXPECT_EQ(three[1], 0.0f);
}

TEST_F(AudioTest, TheSumOfBuffersIsLimited) {
  auto a = MakeBuffer(Format(1), {24576, -24576, 8192});
  auto b = MakeBuffer(Format(1), {24576, -24576, 8192});
  a->Play(false);
  b->Play(false);
  // 24576 is 0.75, so two of them make 1.5 and are cut to 1.0. The two quarters add up to 0.5 and
  // pass unchanged.
  EXPECT_EQ(Render(3), (std::vector<float>{1.0f, 1.0f, -1.0f, -1.0f, 0.5f, 0.5f}));
}

TEST_F(AudioTest, OtherRatesAreInterpolatedAcrossTheLoopsWrapAndTheBlocks) {
  // At half the device rate every second output frame lies half-way between two frames; the
  // one after the last frame lies half-way to the first.
  auto buffer = MakeBuffer(Format(1, kAudioDeviceRate / 2), {800, 1600, 2400, 4000});
  buffer->Play(true);
  // Five output frames end at source position 2.5, so the next block has to start with 3200,
  // half-way between 2400 and 4000. A fraction lost between blocks would show there.
  std::vector<float> out = Render(5);
  const std::vector<float> more = Render(7);
  out.insert(out.end(), more.begin(), more.end());
  const std::int32_t expected[] = {800,  1200, 1600, 2000, 2400, 3200,
                                   4000, 2400, 800,  1200, 1600, 2000};
  for (std::size_t f = 0; f < 12; ++f) ASSERT_EQ(out[2 * f], Value16(expected[f])) << f;
  // Played once, the last frame fades towards silence and the buffer stops at its end.
  buffer->Stop();
  // At twice the device rate each output frame steps over two source frames: 0, 2, and then 4,
  // which is the end, so the third frame is silent.
  auto once = MakeBuffer(Format(1, kAudioDeviceRate * 2), {800, 1600, 2400, 4000});
  once->Play(false);
  const std::vector<float> fast = Render(3);
  EXPECT_EQ(fast[0], Value16(800));
  EXPECT_EQ(fast[2], Value16(2400));
  EXPECT_EQ(fast[4], 0.0f);
  EXPECT_FALSE(once->IsPlaying());
}

TEST_F(AudioTest, APulledBlockIsHeardOverItsLengthFromThePull) {
  // 5 s at the device rate take 5 s of a buffer at half that rate, heard over 5 s from the pull:
  // the rest still to be heard shrinks with the time since (the slack allows a loaded machine).
  constexpr std::uint32_t kRate = kAudioDeviceRate / 2;
  // Six seconds of silence, longer than the block pulled, so the offset does not wrap.
  auto buffer = MakeBuffer(Format(1, kRate), Ramp(6 * kRate, 0, 0));
  buffer->Play(true);
  Render(5 * kAudioDeviceRate);
  const AudioPlayPosition first = buffer->GetPlayPosition();
  EXPECT_EQ(first.offset, 5 * kRate * 2);
  EXPECT_GT(first.unheard_frames, 0u);
  EXPECT_LE(first.unheard_frames, 5 * kRate);
  SleepMilliseconds(100);
  const AudioPlayPosition later = buffer->GetPlayPosition();
  EXPECT_EQ(later.offset, first.offset);
  // 100 ms at the buffer's rate are kRate / 10 frames. The count is in frames of the buffer, not
  // of the device.
  EXPECT_LE(later.unheard_frames, first.unheard_frames - kRate / 10);
  // A block of 10 ms is all heard 10 ms after its pull.
  Render(441);
  SleepMilliseconds(20);
  // Only about a tenth of a second has passed since the 5 s block, so a zero here shows that the
  // count runs from the latest pull alone.
  EXPECT_EQ(buffer->GetPlayPosition().unheard_frames, 0u);
}

TEST_F(AudioTest, RefusesFormatsAndSizesOutsideItsRanges) {
  EXPECT_FALSE(device_->CreateBuffer(Format(2, 999), 400));
  EXPECT_FALSE(device_->CreateBuffer(Format(2, 384001), 400));
  EXPECT_TRUE(device_->CreateBuffer(Format(2, 1000), 400));
  // The upper limits together: 8 channels of 3 bytes make a frame of 24 bytes, so 48 bytes are two
  // frames.
  EXPECT_TRUE(device_->CreateBuffer(Format(8, 384000, 24), 48));
  EXPECT_FALSE(device_->CreateBuffer(Format(2, 44100, 8), 400));
  EXPECT_FALSE(device_->CreateBuffer(Format(0), 400));
  // 36 bytes are two whole frames of 9 channels, so it is the channel count that is refused and
  // not the size.
  EXPECT_FALSE(device_->CreateBuffer(Format(9), 36));
  EXPECT_FALSE(device_->CreateBuffer(Format(2), 0));
  // 402 bytes are not a whole number of 4-byte frames.
  EXPECT_FALSE(device_->CreateBuffer(Format(2), 402));
}

TEST_F(AudioTest, RenderRunsOnlyWhileTheOutputIsPaused) {
  auto buffer = MakeBuffer(Format(1), Ramp(100));
  device_->PauseOutput(false);
  std::vector<float> out(2);
  EXPECT_FALSE(device_->Render(out.data(), 1));
  device_->PauseOutput(true);
  // Read after the pause, because the running output counts frames of its own.
  const std::uint64_t before = device_->GetRenderedFrames();
  EXPECT_TRUE(device_->Render(out.data(), 1));
  EXPECT_EQ(device_->GetRenderedFrames(), before + 1);
}

TEST(AudioDeviceTest, IsAbsentWhenTheDriverCannotOpen) {
  testing::ScopedEnvironment environment;
  environment.Set("SDL_AUDIODRIVER", "no-such-driver");
  EXPECT_EQ(OpenAudioDevice(), nullptr);
}

// A buffer played once on a device that nobody hears still ends in about real time.
void ExpectAPlayToEndInRealTime(AudioDevice& device) {
  auto buffer = device.CreateBuffer(Format(1), 2 * 4410);  // 100 ms
  ASSERT_TRUE(buffer);
  Event stopped(Event::Mode::kAutoReset);
  const AudioNotification at_stop[] = {{kAudioNotifyAtStop, &stopped}};
  ASSERT_TRUE(buffer->SetNotifications(at_stop));
  buffer->Play(false);
  // The limit of 20 s is only there to end a hung test; the sound itself lasts 100 ms.
  ASSERT_TRUE(stopped.Wait(20000));
  // The stand-in fires the stop inside a block it is still mixing under the mixer lock; asking
  // the buffer takes that lock, so the block has been counted by then.
  EXPECT_FALSE(buffer->IsPlaying());
  EXPECT_GE(device.GetRenderedFrames(), 4410u);
}

TEST(AudioDeviceTest, ALostDeviceGoesOnInRealTime) {
  testing::ScopedEnvironment environment;
  environment.Set("SDL_AUDIODRIVER", "dummy");
  std::unique_ptr<AudioDevice> device = OpenAudioDevice();
  ASSERT_TRUE(device);
  EXPECT_FALSE(device->IsSilent());
  // As SDL reports a device that went away; the ids of open devices are small numbers.
  for (Uint32 id = 1; id <= 16; ++id) {
    // Zero-initialised, so the event's iscapture field is 0, which marks an output device.
    SDL_Event event{};
    event.type = SDL_AUDIODEVICEREMOVED;
    event.adevice.which = id;
    SDL_PushEvent(&event);
  }
  // SDL calls event watchers inside SDL_PushEvent, and no event loop runs here, so the device must
  // have switched over by the time the pushes return.
  ASSERT_TRUE(device->IsSilent());
  ExpectAPlayToEndInRealTime(*device);
}

TEST(AudioDeviceTest, TheSilentDevicePlaysInRealTimeWithoutADriver) {
  testing::ScopedEnvironment environment;
  environment.Set("SDL_AUDIODRIVER", "no-such-driver");
  std::unique_ptr<AudioDevice> device = OpenSilentAudioDevice();
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->IsSilent());
  const std::uint64_t start = GetMonotonicNanoseconds();
  ExpectAPlayToEndInRealTime(*device);
  // The bound is 50 ms, half the length of the sound: the stop may come somewhat early, as it is
  // set when its block is mixed, but a device that raced through the buffer would fail.
  EXPECT_GE(GetMonotonicNanoseconds() - start, 50'000'000u) << "ended before its time";
}

}  // namespace
}  // namespace kve::platform
