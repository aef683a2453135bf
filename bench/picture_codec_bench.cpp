// The lossless compressed picture format against PNG: decoding and encoding a 1920 x 1080
// synthetic picture (gradients, flat areas and noise) at 24 and 32 bits per pixel, each side by
// side with libpng decoding and encoding the same picture (default compression). Afterwards
// prints each of our times as a ratio to libpng's, and the file sizes.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graphics/pictures/compressed_picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

// The picture's plain pixels (blue, green, red and, at 32 bits, alpha): diagonal gradients,
// flat panels, a noisy band and a soft alpha ramp.
Bytes SyntheticPixels(std::uint32_t channels) {
  // The fixed seed makes the noise, and so the pixels and file sizes, the same on every run.
  std::mt19937 random(1080);
  Bytes pixels(std::size_t{kWidth} * kHeight * channels);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = pixels.data() + (std::size_t{y} * kWidth + x) * channels;
      // Without noise all three stay within a byte: b ends at (1919 + 1079) / 12 = 249, g at 1919
      // / 8 = 239, and r falls to 255 - 1079 / 5 = 40.
      std::uint32_t b = (x + y) / 12, g = x / 8, r = 255 - y / 5;
      if (x > 1200 && y < 500) b = g = r = 40;  // flat panel
      // The panel ends above row 500 and the noise starts at row 701, so the two never overlap.
      // Noise can push a channel past 255, and the casts below then keep the low byte: g = 239 +
      // 47 = 286 is stored as 30.
      if (y > 700 && y < 900) {                 // noisy band
        b += random() % 48;
        g += random() % 48;
        r += random() % 48;
      }
      p[0] = static_cast<std::uint8_t>(b);
      p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(r);
      // Opaque up to x = 959, then falling by one every four pixels to 255 - 959 / 4 = 16 at the
      // right edge.
      if (channels == 4) p[3] = static_cast<std::uint8_t>(x < 960 ? 255 : 255 - (x - 960) / 4);
    }
  }
  return pixels;
}

// Puts the header directly in front of the pixels, whose rows follow each other without padding.
// This is the input the compressed encoder takes, while libpng gets the bare pixels.
Bytes RawPicture(const Bytes& pixels, std::uint32_t channels) {
  kve::RawPictureHeader header;
  header.width = kWidth;
  header.height = kHeight;
  header.bits_per_pixel = static_cast<std::uint16_t>(channels * 8);
  header.subtype = channels == 4 ? 2 : 0;
  Bytes picture(kve::kRawPictureHeaderSize);
  kve::WriteRawPictureHeader(picture.data(), header);
  picture.insert(picture.end(), pixels.begin(), pixels.end());
  return picture;
}

png_image PngImage(std::uint32_t channels) {
  // libpng's simplified interface expects the structure zeroed, with the version set, before its
  // first call. The BGR formats match the byte order of SyntheticPixels, so neither side needs a
  // conversion here.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = channels == 4 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  return image;
}

// Returns the whole PNG file, or an empty vector on failure, which BM_PngEncode tests for. The row
// stride of 0 tells libpng that the rows are tightly packed.
Bytes EncodePng(const Bytes& pixels, std::uint32_t channels) {
  png_image image = PngImage(channels);
  png_alloc_size_t size = 0;
  // With a null buffer this call stores nothing and just reports the needed size, which the second
  // call then takes as the buffer's capacity. BM_PngEncode times both calls.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
    return {};
  }
  out.resize(size);
  return out;
}

// The caller must size pixels for the full picture beforehand, since nothing here resizes it.
bool DecodePng(const Bytes& file, Bytes& pixels, std::uint32_t channels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  // The format has to be set between the two calls: beginning the read fills it in from the file,
  // and finishing it converts to whatever is set here.
  image.format = channels == 4 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

struct Inputs {
  // The members are initialised in declaration order, so pixels is complete before the body
  // derives the raw, compressed and PNG forms from it.
  explicit Inputs(std::uint32_t c) : channels(c), pixels(SyntheticPixels(c)) {
    raw = RawPicture(pixels, channels);
    kve::EncodeCompressedBG(&compressed, raw, 1);
    png = EncodePng(pixels, channels);
  }
  std::uint32_t channels;
  Bytes pixels;
  Bytes raw;
  Bytes compressed;
  Bytes png;
};

// Both depths are built on the first call, whichever is asked for. The benchmarks call this before
// their loops, which keeps the preparation out of the measured time. Any value other than 24
// selects the 32-bit inputs.
const Inputs& GetInputs(std::uint32_t bits) {
  static const Inputs in24(3);
  static const Inputs in32(4);
  return bits == 24 ? in24 : in32;
}

void Check(bool ok, benchmark::State& state) {
  if (!ok) state.SkipWithError("the codec failed");
}

void BM_CompressedDecode(benchmark::State& state) {
  const Inputs& in = GetInputs(static_cast<std::uint32_t>(state.range(0)));
  // Allocated once before the loop, at the size read from the compressed data, so the loop times
  // decoding without this allocation.
  Bytes out(*kve::CompressedBGDecodedSize(in.compressed));
  for (auto _ : state) {
    Check(kve::DecodeCompressedBG(out, in.compressed) == 0, state);
    benchmark::DoNotOptimize(out.data());
  }
  // All four benchmarks count the plain pixel bytes, 1920 * 1080 * 3 = 6220800 at 24 bits, so
  // their throughputs compare directly whatever the file sizes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.pixels.size()));
}

void BM_PngDecode(benchmark::State& state) {
  const Inputs& in = GetInputs(static_cast<std::uint32_t>(state.range(0)));
  Bytes out(in.pixels.size());
  for (auto _ : state) {
    Check(DecodePng(in.png, out, in.channels), state);
    benchmark::DoNotOptimize(out.data());
  }
  // Compares the last decoded picture with the source after the loop, so the check costs no
  // measured time.
  Check(out == in.pixels, state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.pixels.size()));
}

void BM_CompressedEncode(benchmark::State& state) {
  const Inputs& in = GetInputs(static_cast<std::uint32_t>(state.range(0)));
  Bytes out;
  for (auto _ : state) {
    Check(kve::EncodeCompressedBG(&out, in.raw, 1) == 0, state);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.pixels.size()));
}

void BM_PngEncode(benchmark::State& state) {
  const Inputs& in = GetInputs(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    Bytes out = EncodePng(in.pixels, in.channels);
    Check(!out.empty(), state);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.pixels.size()));
}

// The arguments become part of the recorded names, such as BM_PngDecode/24, which main puts
// together again to find the times. A shared unit keeps the ratios meaningful.
BENCHMARK(BM_CompressedDecode)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressedEncode)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the closing comparison.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the mean arrives after the single runs and replaces them under the same
      // key. Other aggregates, such as the deviation, would overwrite it with something that is
      // not a typical time.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      std::string name = run.run_name.function_name;
      name += '/';
      name += run.run_name.args;
      times[name] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (int bits : {24, 32}) {
    auto time = [&](const char* benchmark) {
      std::string name = benchmark;
      name += '/';
      name += std::to_string(bits);
      // A benchmark left out by a filter has no entry, so the lookup inserts 0 and ratio prints
      // 0.00 instead of dividing by it. Times of 3 and 12 ms give 0.25.
      return reporter.times[name];
    };
    auto ratio = [&](const char* ours, const char* theirs) {
      const double a = time(ours);
      const double b = time(theirs);
      return a > 0 && b > 0 ? a / b : 0.0;
    };
    const Inputs& in = GetInputs(static_cast<std::uint32_t>(bits));
    std::printf(
        "\n%d bits: decode %.2f x libpng's time, encode %.2f x; sizes %zu (ours) and "
        "%zu (PNG) bytes of %zu\n",
        bits, ratio("BM_CompressedDecode", "BM_PngDecode"),
        ratio("BM_CompressedEncode", "BM_PngEncode"), in.compressed.size(), in.png.size(),
        in.pixels.size());
  }
  return 0;
}
