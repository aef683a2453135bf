// Reading every entry of a 200 MiB archive of 20,000 entries through DCArchive and through the
// archive chain, against plain pread of the same byte ranges from one open file. Both read from the
// page cache (the archive has just been written), so the comparison shows what the reader adds per
// entry: the name lookup and the check that the archive is unchanged. The two alternate for a few
// rounds, so that a change of load on the machine hits both; afterwards the best time of each gives
// the speed ratio, pread time / reader time (goal: 0.9 or more for both readers).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/best_time_reporter.h"
#include "foundation/archives/archive_chain.h"
#include "foundation/archives/dc_archive.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"

namespace {

constexpr int kEntryCount = 20000;
constexpr std::uint64_t kArchiveBytes = 200ull << 20;

struct Entry {
  std::u16string name;
  std::string chain_name;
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
      entries.push_back(Entry{std::u16string(name, name + std::char_traits<char>::length(name)),
                              name, offset, size});
      offset += size;
      largest = std::max(largest, size);
    }
    for (Entry& entry : entries) entry.position += writer.data_base();
    // The names were allocated between the writer's copies of the data, a page or more apart;
    // a reader's caller holds its name in memory it has just used, so they are gathered again.
    std::vector<Entry> gathered(entries.begin(), entries.end());
    entries = std::move(gathered);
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

void BM_ArchiveChainReadEveryEntry(benchmark::State& state) {
  const Archive& archive = GetArchive();
  kve::CArchive chain;
  std::vector<std::uint8_t> buffer(archive.largest);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    for (const Entry& entry : archive.entries) {
      if (chain.ChainRead(buffer.data(), archive.path.c_str(), entry.chain_name.c_str(), 0, 0) !=
          entry.size) {
        state.SkipWithError("read failed");
        return;
      }
      bytes += entry.size;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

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

constexpr int kRounds = 3;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (int round = 0; round < kRounds; ++round) {
    benchmark::RegisterBenchmark("BM_DCArchiveReadEveryEntry", BM_DCArchiveReadEveryEntry)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ArchiveChainReadEveryEntry", BM_ArchiveChainReadEveryEntry)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PreadEveryEntry", BM_PreadEveryEntry)
        ->Unit(benchmark::kMillisecond);
  }
  kve::bench::BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double archive = reporter.Best("BM_DCArchiveReadEveryEntry");
  const double chain = reporter.Best("BM_ArchiveChainReadEveryEntry");
  const double plain = reporter.Best("BM_PreadEveryEntry");
  if (archive > 0 && chain > 0 && plain > 0) {
    std::printf(
        "\n%d entries, %.0f MiB (best of %d rounds): DCArchive %.1f ms, archive chain %.1f ms, "
        "pread %.1f ms, speed ratios %.2f and %.2f (goal 0.9 or more)\n",
        kEntryCount, kArchiveBytes / 1048576.0, kRounds, archive, chain, plain, plain / archive,
        plain / chain);
  }
  return 0;
}
