// The block-transform codec against libjpeg-turbo: decoding and encoding a 1920 x 1080
// synthetic picture (gradients, a flat panel with sharp edges, a noisy band and, at 32 bits, a
// soft alpha ramp) at quality 75, at 24 and 32 bits per pixel, on one worker and on all workers of
// the engine's pool size, each side by side with libjpeg-turbo decoding and encoding the same
// picture as a 4:4:4 JPEG of quality 75 (its default, accurate integer transform). A 1280 x 720
// movie frame goes through the ZEL movie registry, at once and on its decoding thread, beside the
// direct decoder on the same pool and libjpeg-turbo (goal: both ways within 5% of the direct
// decoder). Afterwards prints each of our times as a ratio to its yardstick's, and the sizes.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/synthetic_picture.h"
#include "foundation/files/engine_folders.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/codec/dct_frame.h"
#include "graphics/graphic_mngr.h"
#include "graphics/movies/zel_movie.h"
#include "media/movies/zel_registry.h"
#include "tests/support/temp_folder.h"
#include "tools/zel_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWidth = kve::bench::kPictureWidth;
constexpr std::uint32_t kHeight = kve::bench::kPictureHeight;
constexpr std::uint32_t kQuality = 75;

kve::DCDstrbtdPrcssng* Pool(std::uint32_t workers) {
  static kve::DCDstrbtdPrcssng one(1);
  static kve::DCDstrbtdPrcssng all(kve::GetEngineWorkerCount());
  return workers == 1 ? &one : &all;
}

kve::DctSourcePicture Source(const Bytes& pixels, std::uint32_t channels) {
  return {pixels.data(), static_cast<std::ptrdiff_t>(kWidth * channels), kWidth, kHeight, channels};
}

// The frame's length in out, or 0.
std::size_t EncodeOurs(kve::YCXJMovie2& context, const Bytes& pixels, std::uint32_t channels,
                       Bytes& out) {
  std::size_t size = out.size();
  return kve::EncodeDctFrame(context, out.data(), &size, Source(pixels, channels)) == kve::kDctOk
             ? size
             : 0;
}

Bytes EncodeOurs(const Bytes& pixels, std::uint32_t channels) {
  kve::YCXJMovie2 context(Pool(0));
  kve::SetDctQuality(context, kQuality);
  Bytes frame(pixels.size() * 2 + 4096);
  frame.resize(EncodeOurs(context, pixels, channels, frame));
  return frame;
}

J_COLOR_SPACE JpegSpace(std::uint32_t channels) {
  return channels == 4 ? JCS_EXT_BGRA : JCS_EXT_BGR;
}

Bytes EncodeJpeg(const Bytes& pixels, std::uint32_t channels, std::uint32_t width = kWidth,
                 std::uint32_t height = kHeight) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = static_cast<int>(channels);
  info.in_color_space = JpegSpace(channels);
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kQuality, TRUE);
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(pixels.data() + std::size_t{info.next_scanline} * width * channels);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

bool DecodeJpeg(const Bytes& file, Bytes& pixels, std::uint32_t channels,
                std::uint32_t width = kWidth) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JpegSpace(channels);
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + std::size_t{info.output_scanline} * width * channels;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

struct Inputs {
  explicit Inputs(std::uint32_t c)
      : channels(c),
        pixels(kve::bench::SyntheticPicture(c)),
        frame(EncodeOurs(pixels, c)),
        jpeg(EncodeJpeg(pixels, c)) {}
  std::uint32_t channels;
  Bytes pixels;
  Bytes frame;
  Bytes jpeg;
};

const Inputs& GetInputs(std::int64_t bits) {
  static const Inputs in24(3);
  static const Inputs in32(4);
  return bits == 24 ? in24 : in32;
}

void Check(bool ok, benchmark::State& state) {
  if (!ok) state.SkipWithError("the codec failed");
}

void BM_OursDecode(benchmark::State& state) {
  const Inputs& in = GetInputs(state.range(0));
  Bytes out(std::size_t{kWidth} * kHeight * 4);
  const kve::ImageDescriptor target{
      out.data(), static_cast<std::int32_t>(kWidth * 4), kWidth, kHeight, kve::kPixel32, 4};
  const kve::ZelHeader header =
      kve::MakeZelHeader(kve::kZelDct, kWidth, kHeight, in.channels * 8, 2, 0, 1);
  kve::YCXJMovie2 tables(nullptr);
  kve::SetDctQuality(tables, kQuality);
  std::uint8_t quantisation[128];
  std::copy_n(tables.LumaTable(), 64, quantisation);
  std::copy_n(tables.ChromaTable(), 64, quantisation + 64);
  kve::YCXJMovie2 context(Pool(static_cast<std::uint32_t>(state.range(1))));
  for (auto _ : state) {
    Check(kve::DecodeDctFrame(context, target, header, quantisation, in.frame) == kve::kDctOk,
          state);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.pixels.size()));
}

void BM_JpegDecode(benchmark::State& state) {
  const Inputs& in = GetInputs(state.range(0));
  Bytes out(in.pixels.size());
  for (auto _ : state) {
    Check(DecodeJpeg(in.jpeg, out, in.channels), state);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.pixels.size()));
}

// The output area and the context are the caller's and stay from frame to frame.
void BM_OursEncode(benchmark::State& state) {
  const Inputs& in = GetInputs(state.range(0));
  kve::YCXJMovie2 context(Pool(static_cast<std::uint32_t>(state.range(1))));
  kve::SetDctQuality(context, kQuality);
  Bytes frame(in.pixels.size() * 2 + 4096);
  for (auto _ : state) {
    Check(EncodeOurs(context, in.pixels, in.channels, frame) != 0, state);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.pixels.size()));
}

void BM_JpegEncode(benchmark::State& state) {
  const Inputs& in = GetInputs(state.range(0));
  for (auto _ : state) {
    const Bytes file = EncodeJpeg(in.pixels, in.channels);
    Check(!file.empty(), state);
    benchmark::DoNotOptimize(file.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.pixels.size()));
}

// A 1280 x 720 movie frame (the top left of the 24-bit picture) registered with the ZEL movie
// registry by its header and frame index, the frame read from the file in the data folder.
constexpr std::uint32_t kMovieWidth = 1280;
constexpr std::uint32_t kMovieHeight = 720;
constexpr std::int32_t kMovieBitmap = 1;

struct MovieInputs {
  MovieInputs() {
    const Bytes& picture = GetInputs(24).pixels;
    for (std::uint32_t y = 0; y < kMovieHeight; ++y) {
      const auto row = picture.begin() + std::ptrdiff_t{y} * kWidth * 3;
      pixels.insert(pixels.end(), row, row + kMovieWidth * 3);
    }
    kve::tools::MoviePicture source{kMovieWidth, kMovieHeight, 3, pixels};
    frame = kve::tools::EncodeDctMovieFrame(source, kQuality, kve::kZelDct);
    quantisation = kve::tools::QuantisationBlock(kQuality);
    header = kve::MakeZelHeader(kve::kZelDct, kMovieWidth, kMovieHeight, 24, 1, 0, 1);
    movie = kve::tools::MakeZelFile(header, quantisation, {frame});
    jpeg = EncodeJpeg(pixels, 3, kMovieWidth, kMovieHeight);
    folder.Write("movie.zel", std::string(movie.begin(), movie.end()));
    kve::SetDataFolder(folder.EnginePath().c_str());
    kve::CreateEngineWorkerPool();
    kve::SetGraphicMngr(new kve::DCGraphicMngr());
    kve::GetGraphicMngr()->CreateBitmap(kMovieBitmap, kMovieWidth, kMovieHeight, 1);
    kve::zel::InitZelRegistry(kve::GetEngineWorkerCount());
    const kve::ZelFileSource file{std::nullopt, "movie.zel", movie.size()};
    kve::ZelMovieValues values;
    kve::zel::RegisterZelMovie(&id, &values,
                               std::span(movie).first(kve::kZelDctFrameTableOffset + 4), &file);
  }
  Bytes pixels;
  Bytes frame;
  Bytes quantisation;
  kve::ZelHeader header;
  Bytes movie;
  Bytes jpeg;
  kve::testing::TempFolder folder;
  std::uint32_t id = 0;
};

const MovieInputs& GetMovieInputs() {
  static const MovieInputs inputs;
  return inputs;
}

// The yardstick of both registry rows decodes the frame from memory, so their figures include
// reading its bytes from the file (one positioned read of the file the registry keeps open) and,
// on the decoding thread, handing the decode over and waking the asker.
void BM_MovieDirect(benchmark::State& state) {
  const MovieInputs& in = GetMovieInputs();
  kve::ImageDescriptor target;
  kve::GetGraphicMngr()->GetBitmapDescriptor(&target, kMovieBitmap);
  kve::YCXJMovie2 context(kve::GetEngineWorkerPool());
  for (auto _ : state) {
    Check(kve::DecodeDctFrameData(context, target, in.header, in.quantisation.data(), in.frame) ==
              kve::kDctOk,
          state);
  }
}

void BM_MovieRegistry(benchmark::State& state) {
  const MovieInputs& in = GetMovieInputs();
  for (auto _ : state) Check(kve::zel::DecodeZelFrame(kMovieBitmap, in.id, 0) == 0, state);
}

// The asking thread sleeps until the frame is in: spinning would take a processor from the
// decoding pool, which the engine's main thread, busy with its own frame meanwhile, does not.
void BM_MovieBackground(benchmark::State& state) {
  const MovieInputs& in = GetMovieInputs();
  for (auto _ : state) {
    std::shared_ptr<kve::ZelFrameJob> job;
    Check(kve::zel::StartZelFrameDecode(&job, kMovieBitmap, in.id, 0) == 0, state);
    if (job) job->finished.wait(false, std::memory_order_acquire);
    Check(job && job->decoded.load(), state);
  }
}

void BM_MovieJpeg(benchmark::State& state) {
  const MovieInputs& in = GetMovieInputs();
  Bytes out(in.pixels.size());
  for (auto _ : state) Check(DecodeJpeg(in.jpeg, out, 3, kMovieWidth), state);
}

BENCHMARK(BM_MovieDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovieRegistry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovieBackground)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovieJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: bits per pixel, then 1 worker or 0 for all of the engine's pool size.
BENCHMARK(BM_OursDecode)->ArgsProduct({{24, 32}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursEncode)->ArgsProduct({{24, 32}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  using kve::bench::Join;
  std::vector<kve::bench::Comparison> comparisons;
  for (const char* bits : {"24", "32"}) {
    for (const auto& [workers, label] :
         {std::pair{"1", "one worker"}, std::pair{"0", "all workers"}}) {
      for (const char* what : {"Decode", "Encode"}) {
        comparisons.push_back({Join({what, " ", bits, " bits, ", label}),
                               Join({"BM_Ours", what, "/", bits, "/", workers}),
                               Join({"BM_Jpeg", what, "/", bits})});
      }
    }
  }
  comparisons.push_back({"1280 x 720 movie frame, registry / direct", "BM_MovieRegistry/real_time",
                         "BM_MovieDirect/real_time"});
  comparisons.push_back({"1280 x 720 movie frame, background / direct",
                         "BM_MovieBackground/real_time", "BM_MovieDirect/real_time"});
  comparisons.push_back(
      {"1280 x 720 movie frame, direct", "BM_MovieDirect/real_time", "BM_MovieJpeg/real_time"});
  comparisons.push_back(
      {"1280 x 720 movie frame, registry", "BM_MovieRegistry/real_time", "BM_MovieJpeg/real_time"});
  const int result = kve::bench::RunWithRatios(argc, argv, comparisons);
  for (const std::int64_t bits : {24, 32}) {
    const Inputs& in = GetInputs(bits);
    std::printf("%lld bits: frame %zu bytes, JPEG %zu bytes, of %zu pixel bytes; %u workers\n",
                static_cast<long long>(bits), in.frame.size(), in.jpeg.size(), in.pixels.size(),
                kve::GetEngineWorkerCount());
  }
  return result;
}
