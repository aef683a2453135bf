// Recomposing a message window: the whole surface of a 1280 x 320 window with a back layer, a
// translucent text layer and two parts (a wait mark and a cursor mark), on one thread, with the
// parts drawn over the text and merged into it; beside it, memcpy of the same number of bytes,
// the yardstick of the memory bandwidth. Afterwards it prints our time / memcpy time: what a
// recomposition costs as a number of plain copies of the window.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "display/objects/window/dsp_obj_window.h"
#include "graphics/image_library.h"

namespace kve {
namespace {

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 320;
constexpr std::size_t kBytes = std::size_t{kWidth} * kHeight * 4;

// An image with a pattern of varied colours and alpha.
void Paint(const ImageDescriptor& image, std::uint32_t seed) {
  for (std::uint32_t y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.Row(y));
    for (std::uint32_t x = 0; x < image.width; ++x) {
      row[x] = ((x * 7 + y * 3 + seed) & 0xFF) | ((x * 5 + seed) & 0xFF) << 8 |
               ((y * 11 + seed) & 0xFF) << 16 | ((x + y * 13 + seed) % 256) << 24;
    }
  }
}

class WindowScene {
 public:
  explicit WindowScene(std::uint32_t merged) : window_(0) {
    SetScreenPixelFormat(kPixel24);
    BuildImageTables();
    window_.Create(kWidth, kHeight);
    window_.FillBack(0xFF203040);
    window_.SetBackVisible(1);
    Paint(window_.GetTextLayer(), 1);
    window_.SetTextLayerVisible(1);
    window_.SetTextLayerLevel(32);
    const std::uint32_t sizes[2] = {48, 24};
    for (std::uint32_t part = 0; part < 2; ++part) {
      AllocImage(&parts_[part].image, sizes[part], sizes[part], kPixel32);
      Paint(parts_[part].image, 50 + part);
      window_.SetPartImage(part, parts_[part].image);
      window_.SetPartPlacement(part, 1200 - static_cast<std::int32_t>(part) * 600, 260, 0);
      window_.SetPartVisible(part, 1);
    }
    window_.SetPartsMerged(merged);
  }
  void Recompose() { window_.RecomposeRect({0, 0, kWidth - 1, kHeight - 1}); }
  const ImageDescriptor& Surface() const { return window_.GetSurface(); }

 private:
  CDspObjWindow window_;
  ScratchImage parts_[2];
};

void BM_WindowRecomposeRect(benchmark::State& state) {
  WindowScene scene(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    scene.Recompose();
    benchmark::DoNotOptimize(scene.Surface().pixels);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_WindowRecomposeRect)->ArgName("merged")->Arg(0)->Arg(1)->UseRealTime();

void BM_MemcpyWindowBytes(benchmark::State& state) {
  std::vector<std::uint8_t> from(kBytes, 0x5A), to(kBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_MemcpyWindowBytes)->UseRealTime();

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  using kve::bench::Comparison;
  return kve::bench::RunWithRatios(
      argc, argv,
      {Comparison{"recompose 1280 x 320, parts over the text / memcpy",
                  "BM_WindowRecomposeRect/merged:0/real_time", "BM_MemcpyWindowBytes/real_time"},
       Comparison{"recompose 1280 x 320, parts merged / memcpy",
                  "BM_WindowRecomposeRect/merged:1/real_time", "BM_MemcpyWindowBytes/real_time"}});
}
