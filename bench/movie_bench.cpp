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
// the worst under a frame period).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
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

// The benchmark with counters comes first: the CSV output's header takes the first run's counters.
BENCHMARK(BM_PlayerAtItsRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FfmpegDecodeConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PlayerDecodeConvertPresent)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  return kve::bench::RunWithRatios(argc, argv,
                                   {{"movie 1080p H.264 + AAC, decode, convert, present",
                                     "BM_PlayerDecodeConvertPresent/iterations:2/real_time",
                                     "BM_FfmpegDecodeConvert/iterations:2/real_time"}});
}
