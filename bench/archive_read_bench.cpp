// Reading every entry of a 200 MiB archive of 20,000 entries through DCArchive, against plain
// pread of the same byte ranges from one open file. Both read from the page cache (the archive
// has just been written), so the comparison shows what the reader adds per entry: the name
// lookup, the index check against the file's last-write time, and opening the file for each
// read. Afterwards prints the ratio of the two times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/archives/dc_archive.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"

namespace {

constexpr int kEntryCount = 20000;
constexpr std::uint64_t kArchiveBytes = 200ull << 20;

struct Entry {
  std::u16string name;
  std::uint64_t position;  // in the file
  std::uint32_t size;
};

struct Archive {
  kve::testing::TempFolder folder;
  std::string path;
  std::vector<Entry> entries;
  std::uint32_t largest = 0;

  Archive() {
    kve::tools::ArchiveWriter writer(kve::tools::ArchiveFormat::kArc20);
    // Sizes spread around the mean so that reads do not all line up with pages.
    const std::uint32_t mean = static_cast<std::uint32_t>(kArchiveBytes / kEntryCount);
    std::vector<std::uint8_t> data;
    std::uint64_t offset = 0;
    for (int i = 0; i < kEntryCount; ++i) {
      const std::uint32_t size = mean - 1000 + static_cast<std::uint32_t>((i * 7919) % 2001);
      data.resize(size);
      for (std::uint32_t b = 0; b < size; ++b) data[b] = static_cast<std::uint8_t>(i + b * 31);
      char name[32];
      std::snprintf(name, sizeof name, "data\\entry%05d.bin", i);
      if (!writer.Add(name, data)) throw std::runtime_error("the writer refused an entry");
      entries.push_back(
          Entry{std::u16string(name, name + std::char_traits<char>::length(name)), offset, size});
      offset += size;
      largest = std::max(largest, size);
    }
    for (Entry& entry : entries) entry.position += writer.data_base();
    path = folder.EnginePath() + "bench.arc";
    if (!writer.WriteFile(path)) throw std::runtime_error("cannot write the archive");
  }
};

const Archive& GetArchive() {
  static const Archive archive;
  return archive;
}

void BM_DCArchiveReadEveryEntry(benchmark::State& state) {
  const Archive& archive = GetArchive();
  kve::DCArchive reader;
  std::u16string path(archive.path.begin(), archive.path.end());
  if (reader.LoadIndex(path.c_str()) != kve::kResultOk) state.SkipWithError("no index");
  std::vector<std::uint8_t> buffer(archive.largest);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    for (const Entry& entry : archive.entries) {
      if (reader.Read(buffer.data(), entry.name.c_str(), 0, 0) != kve::kResultOk) {
        state.SkipWithError("read failed");
        return;
      }
      bytes += entry.size;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DCArchiveReadEveryEntry)->Unit(benchmark::kMillisecond);

void BM_PreadEveryEntry(benchmark::State& state) {
  const Archive& archive = GetArchive();
  std::string posix_path = archive.folder.path().string() + "/bench.arc";
  int descriptor = open(posix_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) state.SkipWithError("cannot open");
  std::vector<std::uint8_t> buffer(archive.largest);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    for (const Entry& entry : archive.entries) {
      if (pread(descriptor, buffer.data(), entry.size, static_cast<off_t>(entry.position)) !=
          static_cast<ssize_t>(entry.size)) {
        state.SkipWithError("read failed");
        break;
      }
      bytes += entry.size;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  close(descriptor);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_PreadEveryEntry)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the closing comparison.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      times[run.run_name.function_name] = run.GetAdjustedRealTime();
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
  const double archive = reporter.times["BM_DCArchiveReadEveryEntry"];
  const double plain = reporter.times["BM_PreadEveryEntry"];
  if (archive > 0 && plain > 0) {
    std::printf("\n%d entries, %.0f MiB: DCArchive %.1f ms, pread %.1f ms, ratio %.2f\n",
                kEntryCount, kArchiveBytes / 1048576.0, archive, plain, archive / plain);
  }
  return 0;
}
