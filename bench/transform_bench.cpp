// The transforms on a 1920 x 1080 BGRA frame against yardsticks run in the same process:
// AffineBlit and AffineBlitOver (30 degrees, scale 1.3, nearest and bilinear) against pixman's
// transformed composite (PIXMAN_OP_SRC / PIXMAN_OP_OVER with PIXMAN_FILTER_NEAREST /
// PIXMAN_FILTER_BILINEAR); DrawQuad3D with perspective against pixman with a projective
// transform; the centred stretches (0.6x, 0.3x, 1.7x, single-threaded as they run) against
// pixman's scaled composite (nearest, box convolution, bilinear); BicubicStretch against
// libswscale's SWS_BICUBIC on BGRA and pixman's cubic separable convolution; the warps against
// memcpy of the same bytes. Ours runs on one thread and, where it can split, on every logical
// processor; the yardsticks on one. Prints ours / yardstick at the end.
#include <benchmark/benchmark.h>
#include <pixman.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "bench/image_bench_support.h"
#include "bench/ratio_reporter.h"
#include "graphics/geometry/affine_blit.h"
#include "graphics/geometry/quad_spans.h"
#include "graphics/resampling/bicubic_stretch.h"
#include "graphics/resampling/centred_stretch.h"
#include "graphics/warps/displacement_warps.h"

namespace kve {
namespace {

using bench::kFrameHeight;
using bench::kFrameWidth;

// Angles are 16.16 fixed point here, so 30 degrees is 30 * 65536 = 1966080.
constexpr std::int32_t kAngle = 30 * 65536;
// In 16.16 this is 85197 / 65536, about 1.300003.
constexpr std::uint32_t kScale = 0x14CCD;  // 1.3

// A picture of the given size with random bytes, seen in the given format.
struct Picture {
  // Owns the pixels that view points into. A copied Picture would carry a view into the original's
  // bytes, so the helpers below return a freshly built object, which is constructed in place.
  std::vector<std::uint8_t> bytes;
  ImageDescriptor view;
  Picture(std::uint32_t width, std::uint32_t height, std::uint32_t format, std::uint32_t seed)
      : bytes(std::size_t{width} * height * 4) {
    // A fixed seed gives the same bytes on each run, so timings of code that depends on pixel
    // values stay comparable.
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    // Rows are packed without padding: a frame 1920 wide has a pitch of 7680 bytes. Four bytes per
    // pixel are kept whatever the format.
    view = {bytes.data(), static_cast<std::int32_t>(width * 4), width, height, format, 4};
  }
  // Wraps the same memory without copying it. The caller must unref the result, and the Picture
  // must outlive it, since pixman does not own the bits it is handed.
  pixman_image_t* Pixman(pixman_format_code_t format) {
    return pixman_image_create_bits(format, static_cast<int>(view.width),
                                    static_cast<int>(view.height),
                                    reinterpret_cast<std::uint32_t*>(bytes.data()), view.pitch);
  }
};

// Every benchmark here makes its destination through this function, so both table builders have
// run before any timed loop, even when a filter selects a single benchmark.
Picture Frame(std::uint32_t format, std::uint32_t seed) {
  BuildImageTables();
  BuildWeightTable();
  return Picture(kFrameWidth, kFrameHeight, format, seed);
}

// pixman's transform for our mapping (destination pixel to source position, 16.16).
pixman_transform_t AffineTransform(const AffineMapping& m) {
  // pixman_fixed_t is 16.16 as well, so the mapping's terms are copied without conversion. The
  // last row stays 0, 0, 1 from the identity, which keeps the transform affine.
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = m.du_dx;
  t.matrix[0][1] = m.du_dy;
  t.matrix[0][2] = m.uo;
  t.matrix[1][0] = m.dv_dx;
  t.matrix[1][1] = m.dv_dy;
  t.matrix[1][2] = m.vo;
  return t;
}

// Shifting a size left by 15 gives half of it in 16.16: 1920 << 15 is 960 * 65536. Destination
// position and source anchor are therefore both the frame centre. The values must match those
// passed to AffineBlit in BM_AffineBlit, or the two sides would time different pictures.
AffineMapping FrameMapping() {
  AffineMapping m;
  BuildAffineMapping(&m, kFrameWidth << 15, kFrameHeight << 15, kFrameWidth << 15,
                     kFrameHeight << 15, kAngle, kScale, kScale);
  return m;
}

// range(0): 0 AffineBlit, 1 AffineBlitOver; range(1): bilinear; range(2): threads.
void BM_AffineBlit(benchmark::State& state) {
  const bool over = state.range(0) == 1;
  // The over form gets a source in the 32 format, the plain one in the 24 format; both occupy four
  // bytes per pixel.
  Picture source = Frame(over ? kPixel32 : kPixel24, 1);
  Picture destination = Frame(kPixel24, 2);
  const auto workers = static_cast<std::uint32_t>(state.range(2));
  // Constructed before the loop and kept in scope until after it, so setting up the pool is not
  // part of the measured time.
  const bench::ScopedImagePool pool(workers);
  // The destination is not refilled between passes, so the over form blends onto the result of the
  // pass before.
  for (auto _ : state) {
    (over ? AffineBlitOver : AffineBlit)(destination.view, kFrameWidth << 15, kFrameHeight << 15,
                                         source.view, kFrameWidth << 15, kFrameHeight << 15, kAngle,
                                         kScale, kScale, 0, state.range(1) != 0, workers > 1,
                                         KernelForm::kSse2);
    benchmark::DoNotOptimize(destination.bytes.data());
  }
  // Items are destination pixels, 1920 * 1080 = 2073600 per pass, including any that the rotated
  // source does not reach.
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void BM_PixmanAffine(benchmark::State& state) {
  const bool over = state.range(0) == 1;
  Picture source = Frame(kPixel32, 1);
  Picture destination = Frame(kPixel24, 2);
  // The pixman format decides how the random fourth byte is read: a8r8g8b8 takes it as alpha for
  // OVER, x8r8g8b8 ignores it so that SRC sees an opaque picture.
  pixman_image_t* s = source.Pixman(over ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8);
  pixman_image_t* d = destination.Pixman(PIXMAN_x8r8g8b8);
  const pixman_transform_t t = AffineTransform(FrameMapping());
  // No repeat mode is set, so pixman's default applies and samples outside the source are
  // transparent: SRC writes them as zero, OVER leaves the destination as it was.
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, state.range(1) != 0 ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                          nullptr, 0);
  for (auto _ : state) {
    // The six zeros are the source, mask and destination offsets; the transform alone places the
    // picture.
    pixman_image_composite32(over ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0,
                             kFrameWidth, kFrameHeight);
    benchmark::DoNotOptimize(destination.bytes.data());
  }
  // This releases only pixman's wrappers; the pixel memory goes with the two Picture objects.
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// Position and anchor are the frame centre in 16.16, as in FrameMapping, and the two angles use
// the same scale as kAngle. The distance is a plain integer, not shifted.
QuadTransform FrameQuad() {
  QuadTransform t;
  t.position_x = kFrameWidth << 15;
  t.position_y = kFrameHeight << 15;
  t.anchor_x = kFrameWidth << 15;
  t.anchor_y = kFrameHeight << 15;
  t.heading = 35 * 65536;
  t.bank = 10 * 65536;
  t.distance = 1500;
  return t;
}

// range(0): threads.
void BM_DrawQuad3D(benchmark::State& state) {
  Picture source = Frame(kPixel24, 1);
  Picture destination = Frame(kPixel24, 2);
  const auto workers = static_cast<std::uint32_t>(state.range(0));
  const bench::ScopedImagePool pool(workers);
  for (auto _ : state) {
    // Unlike AffineBlit, this call takes no threading flag; the requested worker count reaches it
    // only through the pool in scope.
    DrawQuad3D(destination.view, source.view, FrameQuad(), 0, 0);
    benchmark::DoNotOptimize(destination.bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// A projective transform of similar shape: a rotation about the vertical axis seen in
// perspective.
void BM_PixmanProjective(benchmark::State& state) {
  Picture source = Frame(kPixel32, 1);
  Picture destination = Frame(kPixel24, 2);
  pixman_image_t* s = source.Pixman(PIXMAN_x8r8g8b8);
  pixman_image_t* d = destination.Pixman(PIXMAN_x8r8g8b8);
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  // pixman divides by the third row, w = 0.0003 * x + 1, which makes the step through the source
  // change across a row. At y = 0 the left edge samples u = -200, outside the source, while x =
  // 1920 gives about 2104 / 1.557 = 1352.
  t.matrix[0][0] = pixman_double_to_fixed(1.2);
  t.matrix[0][1] = pixman_double_to_fixed(0.2);
  t.matrix[0][2] = pixman_double_to_fixed(-200);
  t.matrix[1][1] = pixman_double_to_fixed(1.1);
  // Conversion to 16.16 truncates: 0.0003 * 65536 is 19.66, stored as 19, so the effective term is
  // about 0.00029.
  t.matrix[2][0] = pixman_double_to_fixed(0.0003);
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kFrameWidth,
                             kFrameHeight);
    benchmark::DoNotOptimize(destination.bytes.data());
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// range(0): rate in 1/10; range(1): filtered.
void BM_StretchCentred(benchmark::State& state) {
  Picture source = Frame(kPixel32, 1);
  Picture destination = Frame(kPixel32, 2);
  // Tenths to 16.16 with integer truncation: 6 gives 39321, 3 gives 19660 and 17 gives 111411.
  const auto rate = static_cast<std::uint32_t>(state.range(0) * 65536 / 10);
  // No item count is set, because the area written depends on the rate; the comparison in main
  // rests on time alone.
  for (auto _ : state) {
    if (state.range(1) != 0) {
      StretchCentredFiltered(destination.view, source.view, rate, rate);
    } else {
      StretchCentredPoint(destination.view, source.view, rate, rate);
    }
    benchmark::DoNotOptimize(destination.bytes.data());
  }
}

// pixman scaling the frame by the same rate into the same centred area: nearest, box
// convolution when shrinking and bilinear when enlarging for the filtered form.
void BM_PixmanScaled(benchmark::State& state) {
  Picture source = Frame(kPixel32, 1);
  Picture destination = Frame(kPixel32, 2);
  const double rate = static_cast<double>(state.range(0)) / 10;
  pixman_image_t* s = source.Pixman(PIXMAN_a8r8g8b8);
  pixman_image_t* d = destination.Pixman(PIXMAN_a8r8g8b8);
  pixman_transform_t t;
  // pixman maps destination to source, so the scale is the reciprocal of the rate: 0.6x steps
  // about 1.667 source pixels per destination pixel.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(1 / rate),
                              pixman_double_to_fixed(1 / rate));
  pixman_image_set_transform(s, &t);
  std::vector<pixman_fixed_t> parameters;
  if (state.range(1) == 0) {
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
  } else if (rate < 1) {
    int count = 0;
    // The box is as wide as one destination pixel's footprint in the source, about 1.67 pixels at
    // 0.6x and 3.33 at 0.3x, so the result is an area average. One subsample bit per axis gives
    // two filter phases.
    pixman_fixed_t* p = pixman_filter_create_separable_convolution(
        &count, pixman_double_to_fixed(1 / rate), pixman_double_to_fixed(1 / rate),
        PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
    pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, p, count);
    // pixman_image_set_filter copies the parameters, so the allocated array can be released before
    // the first composite.
    free(p);
  } else {
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }
  // At 0.6x the area is 1152 x 648, placed at offset (384, 216). At 1.7x the scaled size, 3264 x
  // 1836, exceeds the frame, so the minimum holds it to 1920 x 1080 and the offsets become 0.
  const int width = std::min<int>(kFrameWidth, static_cast<int>(kFrameWidth * rate));
  const int height = std::min<int>(kFrameHeight, static_cast<int>(kFrameHeight * rate));
  for (auto _ : state) {
    // The source offset stays 0 while the destination offset moves, so the transform counts from
    // the corner of the centred area and not from the corner of the frame.
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, (kFrameWidth - width) / 2,
                             (kFrameHeight - height) / 2, width, height);
    benchmark::DoNotOptimize(destination.bytes.data());
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
}

// range(0): 0 enlarging from 1280 x 720, 1 shrinking from 3840 x 2160; range(1): threads.
Picture BicubicSource(std::int64_t shrink) {
  // Both sizes land exactly on the frame: 1280 x 720 times 1.5 and 3840 x 2160 times 0.5 are each
  // 1920 x 1080, so every scaler has the same number of pixels to produce.
  BuildImageTables();
  return shrink != 0 ? Picture(3840, 2160, kPixel32, 1) : Picture(1280, 720, kPixel32, 1);
}

void BM_BicubicStretch(benchmark::State& state) {
  Picture source = BicubicSource(state.range(0));
  Picture destination = Frame(kPixel32, 2);
  // Must agree with the sizes in BicubicSource and with the inverse in BM_PixmanCubic.
  const float scale = state.range(0) != 0 ? 0.5f : 1.5f;
  const auto workers = static_cast<std::uint32_t>(state.range(1));
  const bench::ScopedImagePool pool(workers);
  for (auto _ : state) {
    // Centres are float pixels here, not 16.16. The extra 0.3 moves the source centre off the
    // pixel grid; at 0.5x the step is a whole 2 pixels, so without a fraction each sample would
    // fall at the same unshifted phase.
    BicubicStretch(destination.view, kFrameWidth / 2.0f, kFrameHeight / 2.0f, source.view,
                   source.view.width / 2.0f + 0.3f, source.view.height / 2.0f + 0.3f, scale, scale,
                   workers > 1);
    benchmark::DoNotOptimize(destination.bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void BM_Swscale(benchmark::State& state) {
  Picture source = BicubicSource(state.range(0));
  Picture destination = Frame(kPixel32, 2);
  // The context, with its filter tables, is built once before the loop, so only the scaling itself
  // is timed. Source and destination share one pixel format.
  SwsContext* context = sws_getContext(
      static_cast<int>(source.view.width), static_cast<int>(source.view.height), AV_PIX_FMT_BGRA,
      kFrameWidth, kFrameHeight, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
  // BGRA is packed, so only the first of the four plane pointers and strides is used.
  const std::uint8_t* in[4] = {source.bytes.data(), nullptr, nullptr, nullptr};
  const int in_pitch[4] = {source.view.pitch, 0, 0, 0};
  std::uint8_t* out[4] = {destination.bytes.data(), nullptr, nullptr, nullptr};
  const int out_pitch[4] = {destination.view.pitch, 0, 0, 0};
  for (auto _ : state) {
    // The whole source is passed as a single slice starting at row 0, so each call produces a
    // complete frame.
    sws_scale(context, in, in_pitch, 0, static_cast<int>(source.view.height), out, out_pitch);
    benchmark::DoNotOptimize(destination.bytes.data());
  }
  sws_freeContext(context);
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void BM_PixmanCubic(benchmark::State& state) {
  Picture source = BicubicSource(state.range(0));
  Picture destination = Frame(kPixel32, 2);
  // Destination to source step: 2 when shrinking to 0.5x, about 0.667 when enlarging to 1.5x.
  const double inverse = state.range(0) != 0 ? 2.0 : 1 / 1.5;
  pixman_image_t* s = source.Pixman(PIXMAN_a8r8g8b8);
  pixman_image_t* d = destination.Pixman(PIXMAN_a8r8g8b8);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(inverse), pixman_double_to_fixed(inverse));
  pixman_image_set_transform(s, &t);
  int count = 0;
  // Here the cubic is the reconstruction kernel and the sampling kernel is an impulse, the reverse
  // of the box setup in BM_PixmanScaled. The scale passed is 2 when shrinking and held at 1 when
  // enlarging. Four subsample bits give 16 phases per axis.
  pixman_fixed_t* p = pixman_filter_create_separable_convolution(
      &count, pixman_double_to_fixed(std::max(inverse, 1.0)),
      pixman_double_to_fixed(std::max(inverse, 1.0)), PIXMAN_KERNEL_CUBIC, PIXMAN_KERNEL_CUBIC,
      PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, 4, 4);
  pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, p, count);
  free(p);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kFrameWidth,
                             kFrameHeight);
    benchmark::DoNotOptimize(destination.bytes.data());
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// range(0): 0 vector map point, 1 vector map interpolated, 2 distance map interpolated;
// range(1): threads (the distance map does not split).
void BM_Warp(benchmark::State& state) {
  Picture source = Frame(kPixel32, 1);
  Picture destination = Frame(kPixel32, 2);
  const int kind = static_cast<int>(state.range(0));
  // Gentle ripples: offsets of a few pixels.
  std::vector<std::uint8_t> map_bytes(std::size_t{kFrameWidth} * kFrameHeight *
                                      (kind == 2 ? 6 : 4));
  // The map is filled before the timed loop. An entry is two int16 offsets, x then y, and for the
  // distance map a uint16 index at byte 4, which makes it 6 bytes instead of 4.
  for (std::uint32_t y = 0; y < kFrameHeight; ++y) {
    for (std::uint32_t x = 0; x < kFrameWidth; ++x) {
      const auto vx = static_cast<std::int16_t>(40 * std::sin(x / 30.0));
      const auto vy = static_cast<std::int16_t>(40 * std::cos(y / 25.0));
      // The modulus keeps the index within 0 to 63, matching the 64 entries of factors below; the
      // two must change together.
      const std::uint16_t index = (x + y) % 64;
      std::uint8_t* p = map_bytes.data() + (std::size_t{y} * kFrameWidth + x) * (kind == 2 ? 6 : 4);
      std::memcpy(p, &vx, 2);
      std::memcpy(p + 2, &vy, 2);
      if (kind == 2) std::memcpy(p + 4, &index, 2);
    }
  }
  // The descriptor only points into map_bytes, which must stay alive and unresized through the
  // loop. Its pitch is 7680 bytes for 4-byte entries and 11520 for 6-byte ones.
  const ImageDescriptor map{map_bytes.data(),
                            static_cast<std::int32_t>(kFrameWidth * (kind == 2 ? 6 : 4)),
                            kFrameWidth,
                            kFrameHeight,
                            kind == 2 ? kPixelVectorDistance : kPixelVector,
                            kind == 2 ? 6u : 4u};
  // All entries are equal, so the index read from the map changes which entry is fetched but not
  // the factor applied.
  std::vector<std::uint32_t> factors(64, 0x20002000);
  const auto workers = static_cast<std::uint32_t>(state.range(1));
  const bench::ScopedImagePool pool(workers);
  for (auto _ : state) {
    if (kind == 2) {
      DisplaceThroughDistanceMap(destination.view, source.view, source.view, map, factors.data(),
                                 64, true);
    } else {
      DisplaceThroughVectorMaps(destination.view, source.view, map, nullptr, 256, kind == 1);
    }
    benchmark::DoNotOptimize(destination.bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

void BM_Memcpy(benchmark::State& state) {
  Picture source = Frame(kPixel32, 1);
  Picture destination = Frame(kPixel32, 2);
  for (auto _ : state) {
    // Copies 1920 * 1080 * 4 = 8294400 bytes per pass, the size of one destination frame of the
    // warps.
    std::memcpy(destination.bytes.data(), source.bytes.data(), source.bytes.size());
    benchmark::DoNotOptimize(destination.bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrameWidth * kFrameHeight);
}

// The argument order here fixes the benchmark's name, which main rebuilds as text: over, bilinear,
// threads. UseRealTime adds the "/real_time" suffix and measures wall time, which is needed
// because work done on pool threads does not show in the calling thread's CPU time.
BENCHMARK(BM_AffineBlit)
    ->ArgsProduct({{0, 1}, {0, 1}, {1, bench::kAllWorkers}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// No thread argument, so both thread counts of BM_AffineBlit are compared with the same four
// yardstick results.
BENCHMARK(BM_PixmanAffine)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DrawQuad3D)
    ->Arg(1)
    ->Arg(bench::kAllWorkers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PixmanProjective)->Unit(benchmark::kMillisecond)->UseRealTime();
// Rates are in tenths, and the list must match the one in main as well as that of BM_PixmanScaled.
BENCHMARK(BM_StretchCentred)
    ->ArgsProduct({{6, 3, 17}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PixmanScaled)
    ->ArgsProduct({{6, 3, 17}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BicubicStretch)
    ->ArgsProduct({{0, 1}, {1, bench::kAllWorkers}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Swscale)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixmanCubic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The distance map is registered for both thread counts too, since main looks up a result for each
// kind at each count.
BENCHMARK(BM_Warp)
    ->ArgsProduct({{0, 1, 2}, {1, bench::kAllWorkers}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kve

// Builds 30 comparisons, 12 for each of the two thread counts and 6 for the stretches. Each holds
// a label, the name of our benchmark and the name of its yardstick; the names must equal the
// registered ones character by character.
int main(int argc, char** argv) {
  using kve::bench::Join;
  std::vector<kve::bench::Comparison> c;
  const std::string all = std::to_string(kve::bench::kAllWorkers);
  for (const std::string& t : {std::string("1"), all}) {
    for (int over : {0, 1}) {
      for (int bilinear : {0, 1}) {
        const std::string pair = Join({"/", std::to_string(over), "/", std::to_string(bilinear)});
        // With over = 1, bilinear = 0 and one thread, the names become
        // "BM_AffineBlit/1/0/1/real_time" and "BM_PixmanAffine/1/0/real_time".
        c.push_back({Join({over ? "AffineBlitOver" : "AffineBlit",
                           bilinear ? " bilinear" : " nearest", ", ", t, " thread(s) / pixman"}),
                     Join({"BM_AffineBlit", pair, "/", t, "/real_time"}),
                     Join({"BM_PixmanAffine", pair, "/real_time"})});
      }
    }
    c.push_back({Join({"DrawQuad3D perspective, ", t, " thread(s) / pixman projective"}),
                 Join({"BM_DrawQuad3D/", t, "/real_time"}), "BM_PixmanProjective/real_time"});
    for (int shrink : {0, 1}) {
      const std::string s = std::to_string(shrink);
      const std::string what = shrink ? "BicubicStretch 0.5x, " : "BicubicStretch 1.5x, ";
      c.push_back({Join({what, t, " thread(s) / swscale"}),
                   Join({"BM_BicubicStretch/", s, "/", t, "/real_time"}),
                   Join({"BM_Swscale/", s, "/real_time"})});
      c.push_back({Join({what, t, " thread(s) / pixman cubic"}),
                   Join({"BM_BicubicStretch/", s, "/", t, "/real_time"}),
                   Join({"BM_PixmanCubic/", s, "/real_time"})});
    }
    for (int kind : {0, 1, 2}) {
      const char* names[] = {"vector warp point", "vector warp bilinear", "distance warp bilinear"};
      c.push_back({Join({names[kind], ", ", t, " thread(s) / memcpy"}),
                   Join({"BM_Warp/", std::to_string(kind), "/", t, "/real_time"}),
                   "BM_Memcpy/real_time"});
    }
  }
  // This stands outside the thread loop because the stretches take no thread argument.
  for (int rate : {6, 3, 17}) {
    for (int filtered : {0, 1}) {
      const std::string pair = Join({"/", std::to_string(rate), "/", std::to_string(filtered)});
      // std::to_string prints six decimals, so 0.6 becomes "0.600000" and the first three
      // characters give "0.6". A rate of 100 tenths or more would lose its decimal.
      c.push_back({Join({filtered ? "StretchCentredFiltered " : "StretchCentredPoint ",
                         std::to_string(rate / 10.0).substr(0, 3), "x / pixman"}),
                   Join({"BM_StretchCentred", pair, "/real_time"}),
                   Join({"BM_PixmanScaled", pair, "/real_time"})});
    }
  }
  return kve::bench::RunWithRatios(argc, argv, c);
}
