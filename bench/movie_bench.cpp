// The movie player against FFmpeg's own command on a 1920 x 1080, 30 frames a second, 10 s
// H.264 and AAC movie made at build time by `movie make --pattern --ticks`: `ffmpeg -threads 0
// -i FILE -pix_fmt bgr0 -f null -` decodes and converts it (the yardstick); the player decodes,
// converts and presents it in an offscreen window (or the display SDL_VIDEODRIVER names) on a
// clock that runs a thousand times too fast, so that every frame is late and presented at once.
// Prints the player's time as a ratio to ffmpeg's (goal: 1.10 or less).
// The same movie played into a bitmap on the movie graph at its own rate: the counter late_frames
// counts the frames delivered more than a frame period after their time (goal: 0).
// Also the video renderers' frame copy (CopySample) of 1920 x 1080 frames of each RGB kind into
// 32-bit pixels against libswscale doing the same conversion on one thread (goal: faster).
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "graphics/graphic_mngr.h"
#include "media/movies/dc_movie_graph.h"
#include "media/movies/dc_video_renderer.h"
#include "media/movies/yc_mf_player.h"
#include "platform/files/path.h"
#include "platform/presentation/presenter.h"
#include "platform/system/text.h"
#include "platform/system/time.h"
#include "platform/window/window.h"

namespace {

const char* kMovie = KVE_BENCH_MOVIE;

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
  if (!kve::platform::InitVideo()) {
    state.SkipWithError("no video");
    return;
  }
  const kve::platform::WindowId window = kve::platform::CreateTopWindow("movie", 0, 0, 640, 360);
  kve::platform::OpenPresenter(window, false);
  kve::SetMoviePlayerWindow(window);
  const std::u16string path = kve::platform::ToUtf16Lossy(kve::platform::CodePage::kUtf8,
                                                          kve::platform::PosixToEnginePath(kMovie));
  for (auto _ : state) {
    if (kve::MoviePlayerCreate() != kve::kHrOk) break;
    kve::YCMFPlayer* player = kve::GetMoviePlayer();
    player->SetTimeSourceForTesting([] {
      return static_cast<std::int64_t>(kve::platform::GetMonotonicNanoseconds() / 100) * 1000;
    });
    if (kve::MoviePlayerOpenFile(path) != kve::kHrOk) {
      state.SkipWithError("the movie did not open");
      break;
    }
    while (player->GetState() != kve::kPlayerClosed) {
      kve::platform::WaitForWindowMessage(5);
      kve::platform::WindowMessage message;
      while (kve::platform::PeekWindowMessage(message)) {
        if (message.message == kve::kMoviePlayerMessage) {
          kve::OnMoviePlayerMessage(message.wparam, message.lparam);
        }
      }
    }
    kve::SetMoviePlayer(nullptr);
  }
  kve::SetMoviePlayerWindow(0);
  kve::platform::ReleaseMovieTexture();
  kve::platform::ClosePresenter();
  kve::platform::DestroyTopWindow(window);
  kve::platform::QuitVideo();
}

// Frames of the 30 frames a second movie counted against the wall clock from the graph's run.
struct PacedFrames {
  std::chrono::steady_clock::time_point start;
  std::atomic<int> frames{0};
  std::atomic<int> late{0};
};

std::uint32_t CountPacedFrame(void* context) {
  auto* paced = static_cast<PacedFrames*>(context);
  const int index = paced->frames.fetch_add(1);
  const auto due = paced->start + std::chrono::microseconds(index * 1000000LL / 30);
  if (std::chrono::steady_clock::now() - due > std::chrono::microseconds(1000000 / 30)) {
    paced->late.fetch_add(1);
  }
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
    paced.start = std::chrono::steady_clock::now();
    graph.Run();
    std::int32_t code = 0;
    for (int i = 0; i < 4000 && !(graph.GetEvent(&code) && code == kve::kEventComplete); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    state.counters["frames"] = paced.frames.load();
    state.counters["late_frames"] = paced.late.load();
  }
}

BENCHMARK(BM_BitmapMovieAtItsRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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

BENCHMARK(BM_CopySample)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwscaleConvert)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_FfmpegDecodeConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PlayerDecodeConvertPresent)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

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
