// The sound output's own mixer against SDL's. Sixteen looping stereo 16-bit buffers of one second
// are mixed in blocks of 1024 device frames: by the mixer of platform/audio/audio.h (through the
// output callback's own code, AudioDevice::Render, on SDL's dummy driver), and by
// SDL_MixAudioFormat on the same samples (the yardstick). The buffers play at 44.1 kHz, the device
// rate, and then at 48 kHz, which our mixer resamples (SDL mixes them unconverted). Then sixteen
// Ogg Vorbis streams play for ten seconds through the engine's whole path (boxes, feeders, stream
// speakers, mixer) on the dummy driver in real time, against vorbisfile alone decoding the same ten
// seconds of the same files (the yardstick), both measured in processor time, in a few rounds of
// one each; the medians are compared. The engine's side includes what playing needs beyond
// decoding: the conversion to PCM, the rings, the mixing of the sixteen streams and the device's
// own thread, which the yardstick does not have. Prints the processor time per second of sound,
// the share of a core per stream and the ratios. The aims: mixing under 0.1 % of a core per stream
// and no slower than SDL; the streamed path within 15 % of vorbisfile alone.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/storage/memory_storage.h"
#include "media/wavelib/src/ds_stream_speaker.h"
#include "media/wavelib/src/stream_talven_wave_box.h"
#include "platform/audio/audio.h"
#include "platform/system/time.h"
#include "tools/kx/kx_writer.h"

namespace kve {
namespace {

constexpr std::uint32_t kStreams = 16;
constexpr std::uint32_t kBlockFrames = 1024;
constexpr double kStreamedSeconds = 10.0;
// The engine's feeders keep four seconds decoded ahead of the play position, primed at the
// opens: the files must outlast the ten seconds played by more than that, or the engine decodes
// less in the measured time than the yardstick does.
constexpr std::uint32_t kStreamedFileSeconds = 16;
constexpr int kStreamedRounds = 3;

// One second of a stereo chord for stream i at the rate.
std::vector<std::int16_t> Chord(std::uint32_t i, std::uint32_t rate, std::uint32_t seconds = 1) {
  std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(rate) * seconds);
  for (std::size_t f = 0; f < samples.size() / 2; ++f) {
    const double t = static_cast<double>(f) / rate;
    const double base = 110.0 * (1 + i % 7);
    samples[2 * f] = static_cast<std::int16_t>(1500 * std::sin(2 * std::numbers::pi * base * t));
    samples[2 * f + 1] =
        static_cast<std::int16_t>(1500 * std::sin(2 * std::numbers::pi * base * 1.5 * t));
  }
  return samples;
}

// The dummy driver's device, its output paused so that the benchmark pulls the mixer itself.
struct PausedDevice {
  PausedDevice() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    device = platform::OpenAudioDevice();
    if (device) device->PauseOutput(true);
  }
  std::unique_ptr<platform::AudioDevice> device;
};

void BM_OurMixer(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  PausedDevice paused;
  if (!paused.device) {
    state.SkipWithError("no dummy audio device");
    return;
  }
  std::vector<std::unique_ptr<platform::AudioBuffer>> buffers;
  for (std::uint32_t i = 0; i < kStreams; ++i) {
    const std::vector<std::int16_t> chord = Chord(i, rate);
    auto buffer =
        paused.device->CreateBuffer({rate, 16, 2, 0}, static_cast<std::uint32_t>(chord.size() * 2));
    platform::AudioLockRegions regions;
    buffer->Lock(0, buffer->GetSize(), &regions);
    std::memcpy(regions.first, chord.data(), regions.first_bytes);
    buffer->Unlock(regions);
    buffer->Play(true);
    buffers.push_back(std::move(buffer));
  }
  std::vector<float> block(2 * kBlockFrames);
  for (auto _ : state) {
    paused.device->Render(block.data(), kBlockFrames);
    benchmark::DoNotOptimize(block.data());
  }
  buffers.clear();
}
BENCHMARK(BM_OurMixer)->Arg(44100)->Arg(48000)->Unit(benchmark::kMicrosecond);

void BM_SdlMixAudioFormat(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::vector<std::int16_t>> sources;
  for (std::uint32_t i = 0; i < kStreams; ++i) sources.push_back(Chord(i, rate));
  std::vector<std::size_t> positions(kStreams, 0);
  std::vector<std::int16_t> block(2 * kBlockFrames);
  const std::size_t block_samples = block.size();
  for (auto _ : state) {
    std::fill(block.begin(), block.end(), 0);
    for (std::uint32_t i = 0; i < kStreams; ++i) {
      const std::vector<std::int16_t>& source = sources[i];
      std::size_t done = 0;
      while (done < block_samples) {
        const std::size_t run = std::min(block_samples - done, source.size() - positions[i]);
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(block.data() + done),
                           reinterpret_cast<const Uint8*>(source.data() + positions[i]),
                           AUDIO_S16SYS, static_cast<Uint32>(run * 2), SDL_MIX_MAXVOLUME);
        done += run;
        positions[i] = (positions[i] + run) % source.size();
      }
    }
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_SdlMixAudioFormat)->Arg(44100)->Arg(48000)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per block for the closing comparison.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      // Microseconds per block.
      times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> times;
};

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

std::vector<std::vector<std::uint8_t>> OggStreams() {
  std::vector<std::vector<std::uint8_t>> files;
  for (std::uint32_t i = 0; i < kStreams; ++i) {
    std::vector<std::int16_t> chord = Chord(i, 44100, kStreamedFileSeconds);
    // Some noise, so that the coder has work of the kind music gives it.
    std::uint32_t x = 12345 + i;
    for (std::int16_t& sample : chord) {
      x = x * 1103515245u + 12345u;
      sample = static_cast<std::int16_t>(sample + static_cast<std::int16_t>((x >> 16) % 801) - 400);
    }
    files.push_back(*tools::PackKxOgg(chord, {44100, 2, std::nullopt}, 0.4f));
  }
  return files;
}

// Processor seconds of playing the streams for kStreamedSeconds through boxes, feeders, speakers
// and the mixer on the dummy driver, in real time; 0 without a device. Without play, the same
// time with the streams opened but not started: what the device's own thread costs.
double StreamThroughTheEngine(const std::vector<std::vector<std::uint8_t>>& files, bool play) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<std::unique_ptr<wavelib::CDSStreamSpeaker>> speakers;
  for (std::uint32_t i = 0; i < kStreams; ++i) {
    speakers.push_back(std::make_unique<wavelib::CDSStreamSpeaker>());
  }
  platform::AudioDevice* device = wavelib::CDSSpeakerModel::GetAudioDevice();
  if (!device) return 0;
  std::vector<std::unique_ptr<wavelib::CStreamTalvenWaveBoxOGG>> boxes;
  for (std::uint32_t i = 0; i < kStreams; ++i) {
    auto storage = std::make_unique<CMemoryStorage>(static_cast<std::uint32_t>(files[i].size()));
    storage->SetAccess(kStorageReadable | kStorageWritable);
    storage->Write(files[i].data(), static_cast<std::uint32_t>(files[i].size()));
    storage->Seek(0);
    auto box = std::make_unique<wavelib::CStreamTalvenWaveBoxOGG>();
    if (box->Open(std::move(storage), 1.0, wavelib::CDSSpeakerModel::Get24BitFlag()) != 0 ||
        speakers[i]->Open(box.get()) != 0) {
      return 0;
    }
    boxes.push_back(std::move(box));
  }
  // The four seconds primed at the opens are not counted: from here the feeders decode as much
  // as is played.
  const double start = ProcessCpuSeconds();
  const std::uint64_t first_frame = device->GetRenderedFrames();
  if (play) {
    for (auto& speaker : speakers) speaker->Pause(0);
  }
  const auto frames = static_cast<std::uint64_t>(kStreamedSeconds * platform::kAudioDeviceRate);
  // Asleep until the frames should have played, so that the waiting costs next to nothing.
  for (std::uint64_t played = 0; played < frames;
       played = device->GetRenderedFrames() - first_frame) {
    platform::SleepMilliseconds(
        static_cast<std::uint32_t>((frames - played) * 1000 / platform::kAudioDeviceRate) + 1);
  }
  const double used = ProcessCpuSeconds() - start;
  for (auto& speaker : speakers) speaker->Close();
  speakers.clear();
  boxes.clear();
  return used;
}

struct MemoryStream {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

std::size_t ReadMemory(void* buffer, std::size_t size, std::size_t count, void* source) {
  auto* stream = static_cast<MemoryStream*>(source);
  const std::size_t n = std::min(size * count, stream->size - stream->position);
  std::memcpy(buffer, stream->data + stream->position, n);
  stream->position += n;
  return n / (size ? size : 1);
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(source);
  const auto base = static_cast<ogg_int64_t>(whence == SEEK_SET   ? 0
                                             : whence == SEEK_CUR ? stream->position
                                                                  : stream->size);
  if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(stream->size)) return -1;
  stream->position = static_cast<std::size_t>(base + offset);
  return 0;
}

long TellMemory(void* source) {
  return static_cast<long>(static_cast<MemoryStream*>(source)->position);
}

// Processor seconds of decoding kStreamedSeconds of each file with ov_read_float alone.
double DecodeWithVorbisfileAlone(const std::vector<std::vector<std::uint8_t>>& files) {
  const double start = ProcessCpuSeconds();
  double checksum = 0;
  for (const auto& file : files) {
    MemoryStream stream{file.data() + 64, file.size() - 64, 0};
    OggVorbis_File vorbis;
    const ov_callbacks callbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};
    if (ov_open_callbacks(&stream, &vorbis, nullptr, 0, callbacks) != 0) return 0;
    long remaining = static_cast<long>(kStreamedSeconds * 44100);
    while (remaining > 0) {
      float** planes = nullptr;
      int link = 0;
      const long got =
          ov_read_float(&vorbis, &planes, static_cast<int>(std::min(remaining, 4096L)), &link);
      if (got <= 0) break;
      checksum += planes[0][0];
      remaining -= got;
    }
    ov_clear(&vorbis);
  }
  benchmark::DoNotOptimize(checksum);
  return ProcessCpuSeconds() - start;
}

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kve::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double blocks_per_second = 44100.0 / kve::kBlockFrames;
  for (const char* rate : {"44100", "48000"}) {
    const double ours = reporter.times[std::string("BM_OurMixer/") + rate];
    const double sdl = reporter.times[std::string("BM_SdlMixAudioFormat/") + rate];
    if (ours <= 0 || sdl <= 0) continue;
    // Microseconds per block to milliseconds of processor time per second of sound.
    const double ours_ms = ours * blocks_per_second / 1000;
    const double sdl_ms = sdl * blocks_per_second / 1000;
    std::printf(
        "\n%s Hz buffers, %u streams: ours %.3f ms per second of sound (%.4f %% of a core per "
        "stream), SDL_MixAudioFormat %.3f ms (%.4f %%); ours / SDL %.2f (aims: under 0.1 %% per "
        "stream, not above 1.0)\n",
        rate, kve::kStreams, ours_ms, ours_ms / 10 / kve::kStreams, sdl_ms,
        sdl_ms / 10 / kve::kStreams, ours / sdl);
  }
  const std::vector<std::vector<std::uint8_t>> files = kve::OggStreams();
  std::vector<double> yardsticks;
  std::vector<double> engines;
  for (int round = 1; round <= kve::kStreamedRounds; ++round) {
    const double yardstick = kve::DecodeWithVorbisfileAlone(files);
    const double streamed = kve::StreamThroughTheEngine(files, true);
    if (yardstick <= 0 || streamed <= 0) break;
    std::printf("\nround %d: engine %.3f s, ov_read_float %.3f s, ratio %.3f", round, streamed,
                yardstick, streamed / yardstick);
    yardsticks.push_back(yardstick);
    engines.push_back(streamed);
  }
  if (engines.size() == static_cast<std::size_t>(kve::kStreamedRounds)) {
    std::sort(yardsticks.begin(), yardsticks.end());
    std::sort(engines.begin(), engines.end());
    const double yardstick = yardsticks[yardsticks.size() / 2];
    const double streamed = engines[engines.size() / 2];
    std::printf(
        "\n%u Ogg Vorbis streams for %.0f s, medians of %d rounds: through the engine %.3f s of "
        "processor time, vorbisfile alone %.3f s; engine / vorbisfile %.3f (aim: at most 1.15)\n",
        kve::kStreams, kve::kStreamedSeconds, kve::kStreamedRounds, streamed, yardstick,
        streamed / yardstick);
    std::printf(
        "the device's thread with the streams opened but not started, for %.0f s: %.3f s of "
        "processor time\n",
        kve::kStreamedSeconds, kve::StreamThroughTheEngine(files, false));
  } else {
    std::printf("\nthe streamed comparison could not run (no dummy audio device?)\n");
  }
  return 0;
}
