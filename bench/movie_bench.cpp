// The movie player on a 1920 x 1080, 30 frames a second, 10 s H.264 and AAC movie made at build
// time by `movie make --pattern --ticks` (each second's first frame white, a 10 ms tick at the
// start of each second of sound), in an offscreen window (or the display SDL_VIDEODRIVER names).
//
// Against FFmpeg's own command: `ffmpeg -threads 0 -i FILE -pix_fmt bgr0 -f null -` decodes and
// converts it (the yardstick); the player decodes, converts and presents it on a clock that runs a
// thousand times too fast, so that every frame is late and presented at once. Prints the player's
// time as a ratio to ffmpeg's (goal: 1.10 or less).
//
// Played at its rate, the benchmark is the sound card: it pulls the device's mixer a block at a
// time in real time (a block pulled at t is heard from t on, as the device's own stand-in thread
// has it) and notes when each tick is heard. The main thread notes when each frame is presented,
// by the pattern in the movie texture it presents. From the ticks the sound's play position is
// known at every instant, and a frame is late by the time from the instant the sound played its
// time to its present. Counted: frames presented over a frame period late and frames never
// presented (goal 0 both), and each white frame's offset from its tick (mean and worst; goal:
// the worst under a frame period). The scheduler presents a frame once it is no more than three
// quarters of a frame early, so the white frames lead their ticks by a little less than that.
//
// The same movie played into a bitmap on the movie graph at its own rate: frames delivered over a
// frame period after their time (goal 0) and frames never delivered.
// Also the video renderers' frame copy (CopySample) of 1920 x 1080 frames of each RGB kind into
// 32-bit pixels against libswscale doing the same conversion on one thread (goal: faster).
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "graphics/graphic_mngr.h"
#include "media/movies/dc_movie_graph.h"
#include "media/movies/dc_video_renderer.h"
#include "media/movies/yc_mf_player.h"
#include "media/wavelib/src/ds_static_speaker.h"
#include "platform/audio/audio.h"
#include "platform/files/path.h"
#include "platform/presentation/presenter.h"
#include "platform/system/text.h"
#include "platform/system/thread.h"
#include "platform/system/time.h"
#include "platform/window/window.h"

namespace {

namespace platform = kve::platform;

const char* kMovie = KVE_BENCH_MOVIE;
constexpr int kFrameRate = 30;
constexpr int kFrames = 300;
constexpr int kSeconds = kFrames / kFrameRate;
constexpr double kFramePeriodMs = 1000.0 / kFrameRate;
constexpr std::uint32_t kBlockFrames = 1024;  // as the sound device pulls its mixer
constexpr float kTickLevel = 0.25f;           // a tick swings +-0.5 on silence
constexpr std::uint64_t kQuietBeforeTick = platform::kAudioDeviceRate / 2;  // frames
constexpr int kWhiteFrame = -2;

// A window of 640 x 360 with the presenter, which the players are made for.
class MovieWindow {
 public:
  MovieWindow() {
    if (!platform::InitVideo()) return;
    window_ = platform::CreateTopWindow("movie", 0, 0, 640, 360);
    if (window_ != 0 && platform::OpenPresenter(window_, false) == platform::PresenterResult::kOk) {
      kve::SetMoviePlayerWindow(window_);
      ready_ = true;
    }
  }
  ~MovieWindow() {
    kve::SetMoviePlayerWindow(0);
    platform::ReleaseMovieTexture();
    platform::ClosePresenter();
    if (window_ != 0) platform::DestroyTopWindow(window_);
    platform::QuitVideo();
  }
  MovieWindow(const MovieWindow&) = delete;
  MovieWindow& operator=(const MovieWindow&) = delete;

  bool Ready() const { return ready_; }

 private:
  platform::WindowId window_ = 0;
  bool ready_ = false;
};

// Plays the movie on a new global player (its clock from time when given) until the player has
// closed at the end. Each pass of the message pump first calls pass, which gets the messages to
// hand to the player. false when the movie did not open.
bool PlayToEnd(const platform::MovieTimeSource& time,
               const std::function<void(std::vector<platform::WindowMessage>&)>& pass) {
  const std::u16string path =
      platform::ToUtf16Lossy(platform::CodePage::kUtf8, platform::PosixToEnginePath(kMovie));
  if (kve::MoviePlayerCreate() != kve::kHrOk) return false;
  kve::YCMFPlayer* player = kve::GetMoviePlayer();
  if (time) player->SetTimeSourceForTesting(time);
  const bool opened = kve::MoviePlayerOpenFile(path) == kve::kHrOk;
  std::vector<platform::WindowMessage> messages;
  while (opened && player->GetState() != kve::kPlayerClosed) {
    platform::WaitForWindowMessage(5);
    messages.clear();
    pass(messages);
    for (const platform::WindowMessage& message : messages) {
      if (message.message == kve::kMoviePlayerMessage) {
        kve::OnMoviePlayerMessage(message.wparam, message.lparam);
      }
    }
  }
  kve::SetMoviePlayer(nullptr);
  return opened;
}

void PeekAll(std::vector<platform::WindowMessage>& messages) {
  platform::WindowMessage message;
  while (platform::PeekWindowMessage(message)) messages.push_back(message);
}

void BM_FfmpegDecodeConvert(benchmark::State& state) {
  const std::string command = std::string("ffmpeg -v error -nostdin -threads 0 -i '") + kMovie +
                              "' -pix_fmt bgr0 -f null - >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg did not run");
      return;
    }
  }
}

void BM_PlayerDecodeConvertPresent(benchmark::State& state) {
  MovieWindow window;
  if (!window.Ready()) {
    state.SkipWithError("no window");
    return;
  }
  const platform::MovieTimeSource late_clock = [] {
    return static_cast<std::int64_t>(platform::GetMonotonicNanoseconds() / 100) * 1000;
  };
  for (auto _ : state) {
    if (!PlayToEnd(late_clock, PeekAll)) {
      state.SkipWithError("the movie did not open");
      return;
    }
  }
}

// The sound card: pulls the device's mixer in real time and notes the instants (monotonic
// nanoseconds) at which the ticks are heard.
class SoundCard {
 public:
  explicit SoundCard(platform::AudioDevice* device) : device_(device) {
    device_->PauseOutput(true);
    thread_.Start([this] { Run(); }, platform::ThreadPriority::kTimeCritical);
  }
  ~SoundCard() { Stop(); }
  SoundCard(const SoundCard&) = delete;
  SoundCard& operator=(const SoundCard&) = delete;

  const std::vector<std::uint64_t>& Stop() {
    stop_.store(true);
    thread_.Join();
    device_->PauseOutput(false);
    return ticks_;
  }

 private:
  void Run() {
    std::vector<float> block(2 * kBlockFrames);
    const std::uint64_t start = platform::GetMonotonicNanoseconds();
    std::uint64_t pulled = 0;
    std::uint64_t quiet = kQuietBeforeTick;
    const auto heard_at = [&](std::uint64_t frame) {
      return start + frame * 1'000'000'000ull / platform::kAudioDeviceRate;
    };
    while (!stop_.load()) {
      device_->Render(block.data(), kBlockFrames);
      for (std::uint32_t i = 0; i < kBlockFrames; ++i) {
        if (std::fabs(block[2 * i]) < kTickLevel) {
          ++quiet;
          continue;
        }
        if (quiet >= kQuietBeforeTick) ticks_.push_back(heard_at(pulled + i));
        quiet = 0;
      }
      pulled += kBlockFrames;
      const std::uint64_t due = heard_at(pulled);
      const std::uint64_t now = platform::GetMonotonicNanoseconds();
      if (due > now) platform::SleepNanoseconds(due - now);
    }
  }

  platform::AudioDevice* const device_;
  std::atomic<bool> stop_{false};
  std::vector<std::uint64_t> ticks_;
  platform::Thread thread_;
};

// The pattern frame the movie texture holds: its index, kWhiteFrame, or -1 without one (the
// texture is black before the first frame, and frame 0 is white). The index's bits are blocks of
// grey (1) or black (0) in two rows of eight, lowest bit first.
int FrameInMovieTexture() {
  platform::StagingSurface texture;
  if (!platform::LockMovieTexture(texture)) return -1;
  int index = 0;
  bool white = true;
  for (int bit = 0; bit < 16; ++bit) {
    const int x = (2 * (bit % 8) + 1) * texture.width / 16;
    const int y = (2 * (bit / 8) + 1) * texture.height / 4;
    const std::uint8_t green =
        texture.pixels[static_cast<std::ptrdiff_t>(y) * texture.pitch + x * 4 + 1];
    if (green < 0xC0) white = false;
    if (green >= 0x40) index |= 1 << bit;
  }
  platform::UnlockMovieTexture();
  return white ? kWhiteFrame : index == 0 ? -1 : index;
}

void BM_PlayerAtItsRate(benchmark::State& state) {
  MovieWindow window;
  if (!window.Ready()) {
    state.SkipWithError("no window");
    return;
  }
  kve::wavelib::CDSSpeakerModel::SetSilentOutputWhenAbsent(true);
  const kve::wavelib::CDSStaticSpeaker speaker;  // holds the sound device open
  platform::AudioDevice* device = kve::wavelib::CDSSpeakerModel::GetAudioDevice();
  if (device == nullptr) {
    state.SkipWithError("no sound device");
    return;
  }
  for (auto _ : state) {
    // The first instant each frame was presented.
    std::map<int, std::uint64_t> presented;
    int last_shown = -1;
    int last_index = -1;
    SoundCard card(device);
    // The main thread presents under the presenter lock, and the movie's threads write the
    // texture under it: while it is held, the texture shows what any present shows.
    const auto pass = [&](std::vector<platform::WindowMessage>& messages) {
      platform::LockPresenter();
      platform::RunPendingVideoPresent();
      const std::uint64_t now = platform::GetMonotonicNanoseconds();
      const int shown = FrameInMovieTexture();
      PeekAll(messages);
      platform::UnlockPresenter();
      if (shown == last_shown || shown == -1) return;
      last_shown = shown;
      // A white frame is the first of the second that the frame before it ends.
      const int frame = shown == kWhiteFrame
                            ? (last_index + 1 + kFrameRate / 2) / kFrameRate * kFrameRate
                            : shown;
      last_index = frame;
      presented.emplace(frame, now);
    };
    if (!PlayToEnd(nullptr, pass)) {
      state.SkipWithError("the movie did not open");
      return;
    }
    const std::vector<std::uint64_t> ticks = card.Stop();
    if (ticks.size() < static_cast<std::size_t>(kSeconds)) {
      state.SkipWithError("the ticks were not heard");
      return;
    }
    int late = 0;
    double worst_late_ms = 0;
    double white_sum_ms = 0;
    double white_worst_ms = 0;
    int whites = 0;
    for (const auto& [frame, at] : presented) {
      if (frame < 0 || frame >= kFrames) continue;
      const int second = frame / kFrameRate;
      const double played_ms =
          static_cast<double>(ticks[second]) / 1e6 + (frame % kFrameRate) * kFramePeriodMs;
      const double late_ms = static_cast<double>(at) / 1e6 - played_ms;
      worst_late_ms = std::max(worst_late_ms, late_ms);
      if (late_ms > kFramePeriodMs) ++late;
      if (frame % kFrameRate == 0) {
        white_sum_ms += late_ms;
        white_worst_ms = std::max(white_worst_ms, std::fabs(late_ms));
        ++whites;
      }
    }
    const auto shown = std::count_if(presented.begin(), presented.end(), [](const auto& entry) {
      return entry.first >= 0 && entry.first < kFrames;
    });
    state.counters["late"] = late;
    state.counters["never_shown"] = static_cast<double>(kFrames - shown);
    state.counters["latest_ms"] = worst_late_ms;
    state.counters["white_mean_ms"] = whites > 0 ? white_sum_ms / whites : 0;
    state.counters["white_worst_ms"] = whites > 0 ? white_worst_ms : 0;
    state.counters["whites"] = whites;
    state.counters["ticks"] = static_cast<double>(ticks.size());
    state.counters["period_ms"] = kFramePeriodMs;
  }
}

// Frames of the 30 frames a second movie counted against the wall clock. The graph's clock
// starts once the first frame is decoded, and that frame, of time 0, is delivered at once: the
// other frames' times count from its delivery.
struct PacedFrames {
  std::chrono::steady_clock::time_point start;
  std::atomic<int> frames{0};
  std::atomic<int> late{0};
};

std::uint32_t CountPacedFrame(void* context) {
  auto* paced = static_cast<PacedFrames*>(context);
  const auto now = std::chrono::steady_clock::now();
  const int index = paced->frames.fetch_add(1);
  if (index == 0) paced->start = now;
  const auto due = paced->start + std::chrono::microseconds(index * 1000000LL / 30);
  if (now - due > std::chrono::microseconds(1000000 / 30)) paced->late.fetch_add(1);
  return 1;
}

void BM_BitmapMovieAtItsRate(benchmark::State& state) {
  kve::DCGraphicMngr manager;
  const std::u16string path = kve::platform::ToUtf16Lossy(kve::platform::CodePage::kUtf8,
                                                          kve::platform::PosixToEnginePath(kMovie));
  for (auto _ : state) {
    PacedFrames paced;
    kve::MovieGraph graph;
    auto sender = std::make_unique<kve::DCVideoImageSender>(
        &manager, 1, kve::MovieFrameCallback{CountPacedFrame, &paced});
    kve::DCVideoImageSender* image_sender = sender.get();
    graph.AddRenderer(std::move(sender));
    if (graph.RenderFile(path) != kve::kHrOk || image_sender->CreateTargetBitmap() != kve::kHrOk) {
      state.SkipWithError("the movie did not open");
      return;
    }
    graph.Run();
    std::int32_t code = 0;
    for (int i = 0; i < 4000 && !(graph.GetEvent(&code) && code == kve::kEventComplete); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Named as the first benchmark's counters, which make the CSV output's header.
    state.counters["late"] = paced.late.load();
    state.counters["never_shown"] = std::max(0, kFrames - paced.frames.load());
  }
}

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;

struct FrameKind {
  kve::MediaSubtype subtype;
  kve::VideoPixelKind kind;
  AVPixelFormat format;
};
constexpr FrameKind kFrameKinds[] = {
    {kve::MediaSubtype::kRgb32, kve::VideoPixelKind::kRgb32, AV_PIX_FMT_BGR0},
    {kve::MediaSubtype::kRgb24, kve::VideoPixelKind::kRgb24, AV_PIX_FMT_BGR24},
    {kve::MediaSubtype::kRgb555, kve::VideoPixelKind::kRgb555, AV_PIX_FMT_RGB555LE},
    {kve::MediaSubtype::kRgb565, kve::VideoPixelKind::kRgb565, AV_PIX_FMT_RGB565LE},
};

class CopyingRenderer final : public kve::DCVideoRenderer {
 public:
  kve::HResult DoRenderSample(const kve::VideoSample*) override { return kve::kHrOk; }
};

std::vector<std::uint8_t> SourceFrame(const FrameKind& kind) {
  std::vector<std::uint8_t> frame(
      static_cast<std::size_t>(kve::VideoSourcePitch(kind.kind, kFrameWidth)) * kFrameHeight);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 37);
  return frame;
}

void BM_CopySample(benchmark::State& state) {
  const FrameKind& kind = kFrameKinds[state.range(0)];
  CopyingRenderer renderer;
  kve::VideoMediaType type;
  type.subtype = kind.subtype;
  type.width = kFrameWidth;
  type.height = -kFrameHeight;
  renderer.CheckMediaType(&type);
  renderer.SetMediaType(type);
  const std::vector<std::uint8_t> frame = SourceFrame(kind);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kFrameWidth) * kFrameHeight * 4);
  const kve::ImageDescriptor destination{pixels.data(), kFrameWidth * 4, kFrameWidth,
                                         kFrameHeight,  kve::kPixel24,   4};
  const kve::VideoSample sample{frame.data()};
  for (auto _ : state) {
    renderer.CopySample(destination, sample);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_SwscaleConvert(benchmark::State& state) {
  const FrameKind& kind = kFrameKinds[state.range(0)];
  SwsContext* context =
      sws_getContext(kFrameWidth, kFrameHeight, kind.format, kFrameWidth, kFrameHeight,
                     AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
  if (context == nullptr) {
    state.SkipWithError("no conversion");
    return;
  }
  const std::vector<std::uint8_t> frame = SourceFrame(kind);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kFrameWidth) * kFrameHeight * 4);
  const std::uint8_t* source[4] = {frame.data(), nullptr, nullptr, nullptr};
  const int source_pitch[4] = {static_cast<int>(kve::VideoSourcePitch(kind.kind, kFrameWidth)), 0,
                               0, 0};
  std::uint8_t* destination[4] = {pixels.data(), nullptr, nullptr, nullptr};
  const int destination_pitch[4] = {kFrameWidth * 4, 0, 0, 0};
  for (auto _ : state) {
    sws_scale(context, source, source_pitch, 0, kFrameHeight, destination, destination_pitch);
    benchmark::DoNotOptimize(pixels.data());
  }
  sws_freeContext(context);
}

// The benchmark with counters comes first: the CSV output's header takes the first run's counters.
BENCHMARK(BM_PlayerAtItsRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BitmapMovieAtItsRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FfmpegDecodeConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PlayerDecodeConvertPresent)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_CopySample)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwscaleConvert)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return kve::bench::RunWithRatios(
      argc, argv,
      {{"movie 1080p H.264 + AAC, decode, convert, present",
        "BM_PlayerDecodeConvertPresent/iterations:2/real_time",
        "BM_FfmpegDecodeConvert/iterations:2/real_time"},
       {"frame copy 1080p RGB32", "BM_CopySample/0", "BM_SwscaleConvert/0"},
       {"frame copy 1080p RGB24", "BM_CopySample/1", "BM_SwscaleConvert/1"},
       {"frame copy 1080p RGB555", "BM_CopySample/2", "BM_SwscaleConvert/2"},
       {"frame copy 1080p RGB565", "BM_CopySample/3", "BM_SwscaleConvert/3"}});
}
