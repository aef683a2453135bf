// Reading a 64 MiB slice in the middle of a file in 64 KiB reads, as a movie demuxer does,
// through the archive stream and through the file-slice stream, each against plain pread of the
// same ranges from one open file. All read from the page cache (the file has just been written),
// so the comparison shows what the streams add per read. Afterwards prints each stream's time as
// a ratio to pread's (goal: 1.05 or less).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "media/movies/dc_file_slice_stream.h"
#include "media/movies/yc_archive_stream.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr std::int64_t kBase = 4096 + 17;
constexpr std::int64_t kSliceBytes = 64ll << 20;
constexpr std::uint32_t kReadBytes = 64 << 10;

struct SliceFile {
  SliceFile() {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(kBase + kSliceBytes + 4096));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 31);
    folder.Write("movies.arc", bytes);
    posix_path = (folder.path() / "movies.arc").string();
    const std::string engine = folder.EnginePath() + "movies.arc";
    engine_path.assign(engine.begin(), engine.end());
  }
  kve::testing::TempFolder folder;
  std::string posix_path;
  std::u16string engine_path;
};

const SliceFile& File() {
  static const SliceFile file;
  return file;
}

void Fail(benchmark::State& state) { state.SkipWithError("a read failed"); }

void BM_ArchiveStream(benchmark::State& state) {
  kve::YCArchiveStream* stream = nullptr;
  kve::YCArchiveStream::Create(&stream);
  if (stream->Open(File().engine_path, u"movie", kBase, kSliceBytes) != kve::kStreamOk) Fail(state);
  std::vector<std::uint8_t> buffer(kReadBytes);
  for (auto _ : state) {
    stream->Seek(0, 0, nullptr);
    std::uint32_t read = 0;
    do {
      if (stream->Read(buffer.data(), kReadBytes, &read) != kve::kStreamOk) Fail(state);
      benchmark::DoNotOptimize(buffer.data());
    } while (read != 0);
  }
  stream->Release();
  state.SetBytesProcessed(state.iterations() * kSliceBytes);
}

void BM_FileSliceStream(benchmark::State& state) {
  kve::DCFileSliceStream stream;
  if (stream.Open(File().engine_path, kSliceBytes, kBase) != 0) Fail(state);
  std::vector<std::uint8_t> buffer(kReadBytes);
  for (auto _ : state) {
    stream.SetPointer(0);
    std::uint32_t read = 0;
    do {
      if (stream.Read(buffer.data(), kReadBytes, false, &read) != 0) Fail(state);
      benchmark::DoNotOptimize(buffer.data());
    } while (read != 0);
  }
  state.SetBytesProcessed(state.iterations() * kSliceBytes);
}

void BM_Pread(benchmark::State& state) {
  const int file = open(File().posix_path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<std::uint8_t> buffer(kReadBytes);
  for (auto _ : state) {
    for (std::int64_t at = 0; at < kSliceBytes; at += kReadBytes) {
      if (pread(file, buffer.data(), kReadBytes, kBase + at) != kReadBytes) Fail(state);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  close(file);
  state.SetBytesProcessed(state.iterations() * kSliceBytes);
}

BENCHMARK(BM_ArchiveStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileSliceStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pread)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return kve::bench::RunWithRatios(
      argc, argv,
      {{"archive stream, 64 KiB reads", "BM_ArchiveStream", "BM_Pread"},
       {"file-slice stream, 64 KiB reads", "BM_FileSliceStream", "BM_Pread"}});
}
