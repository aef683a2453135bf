// One drawable effector of each kind over a 1920 x 1080 frame, on one thread and on every
// logical processor, beside OpenCV on the same frame: cv::remap for the vector maps (kind 0) and
// the ripple (kind 2), cv::blur for the gradation (1), cv::warpAffine for the stretch (3) and
// cv::addWeighted for the afterimage (4); and a full-screen colour filter beside pixman (a solid
// source composed with ADD for the additive filter, OVER at the level for the mix). Prints ours /
// yardstick at the end.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <array>
#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/image_bench_support.h"
#include "bench/ratio_reporter.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_effector.h"
#include "display/objects/dsp_obj_filter.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "graphics/waves/wave_tables.h"

namespace kve {
namespace {

using bench::kFrameHeight;
using bench::kFrameWidth;
// Signed copies of the frame size, since OpenCV and pixman take their sizes as int.
constexpr std::int32_t kW = static_cast<std::int32_t>(kFrameWidth);
constexpr std::int32_t kH = static_cast<std::int32_t>(kFrameHeight);
constexpr std::int32_t kVectorMap = 1;
constexpr std::int32_t kDistanceMap = 2;

// A screen of the frame's size with the maps the effectors read, published for the objects.
class EffectorScene {
 public:
  // The graphics manager is published first, then the display manager, and only then do the Attach
  // calls run; the maps come last because they are created in graphics_. All of this happens once
  // per benchmark run, before its timed loop.
  EffectorScene() {
    BuildImageTables();
    SetGraphicMngr(&graphics_);
    manager_ = std::make_unique<DCDspObjMngr>(0, 0xFFFFFFFF, nullptr);
    SetDspObjMngr(manager_.get());
    DCDspObjMngr::AttachBitmapTable();
    CDspObj::AttachManager();
    CDspObj::AttachBitmapTable();
    manager_->SetScreenFormat(kFrameWidth, kFrameHeight, kPixel24, 0xFFFFFFFF);
    graphics_.CreateBitmap(kVectorMap, kW, kH, kPixelVector);
    graphics_.CreateBitmap(kDistanceMap, kW, kH, kPixelVectorDistance);
    ImageDescriptor map;
    graphics_.GetBitmapDescriptor(&map, kVectorMap);
    for (std::uint32_t y = 0; y < kFrameHeight; ++y) {
      auto* row = reinterpret_cast<std::int16_t*>(map.Row(y));
      for (std::uint32_t x = 0; x < kFrameWidth; ++x) {
        // Two shorts per pixel, side by side. The amplitude is 16 times the 10 pixels that
        // BM_OpenCv uses for the same waves: at y = 10 the sine gives 76 here and a shift of about
        // 4.79 pixels there.
        row[2 * x] = static_cast<std::int16_t>(std::sin(y * 0.05) * 160);
        row[2 * x + 1] = static_cast<std::int16_t>(std::cos(x * 0.05) * 160);
      }
    }
    graphics_.GetBitmapDescriptor(&map, kDistanceMap);
    for (std::uint32_t y = 0; y < kFrameHeight; ++y) {
      auto* row = reinterpret_cast<std::uint16_t*>(map.Row(y));
      for (std::uint32_t x = 0; x < kFrameWidth; ++x) {
        // kW / 2.0 is a double, so the subtraction goes negative left of the centre instead of
        // wrapping as unsigned. The + 1 keeps d above zero at the centre pixel (960, 540), where
        // dx and dy are both 0.
        const double dx = x - kW / 2.0, dy = y - kH / 2.0, d = std::sqrt(dx * dx + dy * dy) + 1;
        // The quotient stays between -1 and 1, so the product fits a signed short. It must pass
        // through int16_t, because converting a negative double straight to an unsigned type is
        // undefined. At x = 0, y = 540: dx = -960, d = 961, the value is -29968 and is stored as
        // 35568.
        row[3 * x] = static_cast<std::uint16_t>(static_cast<std::int16_t>(dx / d * 30000));
        row[3 * x + 1] = static_cast<std::uint16_t>(static_cast<std::int16_t>(dy / d * 30000));
        // The third short is the distance in whole pixels, wrapped to 0..63: 961 gives 1.
        row[3 * x + 2] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(d) % 64);
      }
    }
    GenerateWaveTable(0, 16, 6000, 1, 8);
  }
  // The manager is destroyed while the graphics manager is still published. Each pointer is set to
  // null before the Attach call that follows it, and graphics_ itself goes only after this body,
  // as a member.
  ~EffectorScene() {
    manager_.reset();
    SetDspObjMngr(nullptr);
    CDspObj::AttachManager();
    SetGraphicMngr(nullptr);
    CDspObj::AttachBitmapTable();
  }
  EffectorScene(const EffectorScene&) = delete;
  EffectorScene& operator=(const EffectorScene&) = delete;

 private:
  DCGraphicMngr graphics_;
  std::unique_ptr<DCDspObjMngr> manager_;
};

// range(0): the kind; range(1): the threads.
void BM_Effector(benchmark::State& state) {
  // Declared before the effector, so it is destroyed after it, and the setup stays outside the
  // timing.
  const EffectorScene scene;
  bench::FramePair frame(kPixel24, kPixel24);
  const bench::ScopedImagePool pool(static_cast<std::uint32_t>(state.range(1)));
  CDspObjEffector effector(0);
  effector.SetDisplayState(1);
  switch (state.range(0)) {
    case 0:
      effector.SetVectorMapKind(kVectorMap, -1, 256, 1, 0);
      break;
    case 1:
      effector.SetGradientKind(5, 8, 0);
      break;
    case 2:
      effector.SetRippleKind(kDistanceMap, 16, 0, 256, 0);
      break;
    case 3:
      // The centre is half the frame with 16 fraction bits: 1920 << 15 is 960 * 65536. In the same
      // way 0x14000 is 1.25, and 0x1800 is 33.75 degrees when 65536 makes a full turn, matching
      // the matrix in BM_OpenCv.
      effector.SetStretchKind(kW << 15, kH << 15, 0x1800, 0x14000, 0x14000, 1, 256, 0);
      break;
    default:
      effector.SetAfterimageKind(128, 0);
      break;
  }
  const PixelRect whole{0, 0, kW - 1, kH - 1};
  for (auto _ : state) {
    // Only the destination is handed over, so an iteration starts from the picture the one before
    // left there.
    effector.Render(frame.destination, whole, 0);
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
  // An item is a pixel. The iteration count is 64-bit and comes first, so the product is not cut
  // to 32 bits.
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// What OpenCV does for the same kind: the maps as float coordinates for the warps.
void BM_OpenCv(benchmark::State& state) {
  bench::FramePair frame(kPixel24, kPixel24);
  cv::setNumThreads(static_cast<int>(state.range(1)));
  // Both Mats wrap the frame's memory without copying it, so the frame must outlive them. The
  // destination already has the right size and type, so OpenCV writes into it and allocates
  // nothing new.
  const cv::Mat source(kH, kW, CV_8UC4, frame.source_bytes.data());
  cv::Mat destination(kH, kW, CV_8UC4, frame.destination_bytes.data());
  cv::Mat map_x(kH, kW, CV_32FC1), map_y(kH, kW, CV_32FC1);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // cv::remap wants absolute source coordinates, so the pixel's own position is added; the
      // effector's vector map holds the shift alone. The maps are filled before the timed loop.
      map_x.at<float>(y, x) = static_cast<float>(x + std::sin(y * 0.05) * 10);
      map_y.at<float>(y, x) = static_cast<float>(y + std::cos(x * 0.05) * 10);
    }
  }
  const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(kW / 2.0f, kH / 2.0f), 33.75, 1.25);
  // A deep copy, so that the afterimage case reads two separate buffers.
  const cv::Mat previous = source.clone();
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        cv::remap(source, destination, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        break;
      case 1:
        // 17 is 2 * 8 + 1, the window for the 8 that BM_Effector passes to SetGradientKind.
        cv::blur(source, destination, cv::Size(17, 17), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        break;
      case 2:
        // This reuses the sine maps, not the ripple's distance map, so the two sides draw
        // different pictures and only their cost can be compared.
        cv::remap(source, destination, map_x, map_y, cv::INTER_NEAREST, cv::BORDER_CONSTANT);
        break;
      case 3:
        cv::warpAffine(source, destination, turn, destination.size(), cv::INTER_LINEAR);
        break;
      default:
        cv::addWeighted(source, 0.5, previous, 0.5, 0, destination);
        break;
    }
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// range(0): 0 the additive filter, 1 the mix at level 128.
void BM_Filter(benchmark::State& state) {
  const EffectorScene scene;
  bench::FramePair frame(kPixel24, kPixel24);
  CDspObjFilter filter(0);
  filter.SetDisplayState(1);
  // The filter's own numbers run opposite to the argument: argument 0 selects 1, the additive
  // filter, and argument 1 selects 0, the mix.
  filter.Setup(state.range(0) == 0 ? 1 : 0, 0x203040, 128, 0);
  const PixelRect whole{0, 0, kW - 1, kH - 1};
  for (auto _ : state) {
    filter.Render(frame.destination, whole, 0);
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void BM_PixmanSolid(benchmark::State& state) {
  bench::FramePair frame(kPixel24, kPixel24);
  // pixman draws into the frame's buffer without owning it; the unrefs below release only the
  // image objects. The last argument is the row stride in bytes, 7680.
  pixman_image_t* destination = pixman_image_create_bits(
      PIXMAN_x8r8g8b8, kW, kH, reinterpret_cast<std::uint32_t*>(frame.destination_bytes.data()),
      kW * 4);
  const bool add = state.range(0) == 0;
  // pixman channels have 16 bits, so each byte of 0x203040 is doubled: 0x20 becomes 0x2020. Level
  // 128 becomes alpha 0x8080, with which OVER keeps 127 / 255 of the destination.
  const pixman_color_t colour = {0x2020, 0x3030, 0x4040,
                                 static_cast<std::uint16_t>(add ? 0xFFFF : 0x8080)};
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  for (auto _ : state) {
    pixman_image_composite32(add ? PIXMAN_OP_ADD : PIXMAN_OP_OVER, solid, nullptr, destination, 0,
                             0, 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(frame.destination_bytes.data());
  }
  pixman_image_unref(solid);
  pixman_image_unref(destination);
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// The order {kind, threads} fixes both what range(0) and range(1) mean and the names that main
// looks up. Wall time is used because CPU time would count the calling thread alone and miss the
// pool's work.
void KindArguments(benchmark::internal::Benchmark* benchmark) {
  for (int threads : {1, bench::kAllWorkers}) {
    for (int kind = 0; kind <= 4; ++kind) benchmark->Args({kind, threads});
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_Effector)->Apply(KindArguments);
BENCHMARK(BM_OpenCv)->Apply(KindArguments);
BENCHMARK(BM_Filter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanSolid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  using kve::bench::Join;
  std::vector<kve::bench::Comparison> comparisons;
  // Indexed by kind, so the order must follow the switch in BM_OpenCv.
  constexpr std::array<const char*, 5> kYardsticks = {"cv::remap", "cv::blur", "cv::remap",
                                                      "cv::warpAffine", "cv::addWeighted"};
  for (int threads : {1, kve::bench::kAllWorkers}) {
    for (int kind = 0; kind <= 4; ++kind) {
      const std::string k = std::to_string(kind);
      const std::string t = std::to_string(threads);
      // This must spell the name exactly as Google Benchmark builds it: kind 3 on one thread is
      // BM_Effector/3/1/real_time, where the last part comes from UseRealTime. A change to
      // KindArguments has to be repeated here.
      const std::string args = Join({"/", k, "/", t, "/real_time"});
      comparisons.push_back(
          {Join({"effector kind ", k, " / ", kYardsticks[kind], ", ", t, " thread(s)"}),
           Join({"BM_Effector", args}), Join({"BM_OpenCv", args})});
    }
  }
  comparisons.push_back(
      {"additive filter / pixman ADD", "BM_Filter/0/real_time", "BM_PixmanSolid/0/real_time"});
  comparisons.push_back(
      {"mix filter / pixman OVER", "BM_Filter/1/real_time", "BM_PixmanSolid/1/real_time"});
  return kve::bench::RunWithRatios(argc, argv, comparisons);
}
