// The movie player against FFmpeg's own command on a 1920 x 1080, 30 frames a second, 10 s
// H.264 and AAC movie made at build time by `movie make --pattern --ticks`: `ffmpeg -threads 0
// -i FILE -pix_fmt bgr0 -f null -` decodes and converts it (the yardstick); the player decodes,
// converts and presents it in an offscreen window (or the display SDL_VIDEODRIVER names) on a
// clock that runs a thousand times too fast, so that every frame is late and presented at once.
// Prints the player's time as a ratio to ffmpeg's (goal: 1.10 or less).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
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
