// The hash checker TNZC verifying a generated installation of about 512 MiB (six large archives,
// two thousand small files, all in its hash list), beside `md5sum` over the same files, both run
// as processes in the same run with the files warm in the page cache. Prints both best times and
// the ratio, TNZC time / md5sum time (goal: below 1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/best_time_reporter.h"
#include "platform/files/path.h"
#include "tests/support/child_program.h"
#include "tools/hash_list_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr char kMd5sum[] = "/usr/bin/md5sum";
constexpr int kLargeFiles = 6;
constexpr std::size_t kLargeSize = 64u << 20;
constexpr int kSmallFiles = 2000;
constexpr std::size_t kSmallSize = 64u << 10;
// Widened before multiplying: 384 MiB of large files plus 125 MiB of small ones make 509 MiB. The
// hash list itself is not counted.
constexpr std::uint64_t kTotalBytes =
    std::uint64_t{kLargeFiles} * kLargeSize + std::uint64_t{kSmallFiles} * kSmallSize;

// Has no destructor that cleans up; main removes the folder once the results are printed.
struct Installation {
  fs::path folder = fs::path(KVE_BENCH_WORK_FOLDER) / "hash_check";
  std::vector<std::string> files;  // Linux paths, for md5sum

  Installation() {
    // Clears what an interrupted run may have left, so the folder holds just the files made below.
    fs::remove_all(folder);
    fs::create_directories(folder / "small");
    std::vector<kve::tools::HashListEntry> listed;
    std::string bytes;
    auto add = [&](const std::string& name, std::size_t size, int seed) {
      bytes.resize(size);
      // Seeds 0 to 5 and 100 to 2099 do not overlap, so every file starts from a different state.
      // The arithmetic wraps modulo 2^32 and gives the same bytes on every run.
      std::uint32_t x = 2654435761u * static_cast<std::uint32_t>(seed + 1);
      for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte, since the low bits of such a generator repeat after short periods.
        c = static_cast<char>(x >> 24);
      }
      const fs::path path = folder / name;
      // The temporary stream closes at the end of the statement, so the file is flushed before any
      // child process reads it.
      std::ofstream(path, std::ios::binary) << bytes;
      kve::tools::HashListEntry entry{name, {}};
      // The digest comes from the bytes in memory, without reading the file back.
      kve::UpdateFileHash(entry.digest, bytes.data(), bytes.size());
      listed.push_back(entry);
      files.push_back(path.string());
    };
    for (int i = 0; i < kLargeFiles; ++i) add("data" + std::to_string(i) + ".arc", kLargeSize, i);
    for (int i = 0; i < kSmallFiles; ++i) {
      add("small/file" + std::to_string(i) + ".dat", kSmallSize, 100 + i);
    }
    // Written last, when every entry is known. It is not added to files, so md5sum does not read
    // it.
    if (!kve::tools::WriteHashList(kve::platform::PosixToEnginePath((folder / "KVE.hvl").string()),
                                   listed, kve::tools::HashListLayout::kVersion2)) {
      throw std::runtime_error("cannot write the hash list");
    }
  }
};

// Built on the first call and shared afterwards. main makes that call before any benchmark runs,
// which keeps the generation out of the timings.
const Installation& GetInstallation() {
  static const Installation installation;
  return installation;
}

void BM_TnzcChecksTheInstallation(benchmark::State& state) {
  const Installation& installation = GetInstallation();
  for (auto _ : state) {
    if (kve::testing::RunChildProgram({KVE_TNZC_PROGRAM, installation.folder.string()}) != 0) {
      state.SkipWithError("TNZC did not pass the installation");
      return;
    }
  }
  // The product is unsigned because kTotalBytes is, hence the cast back to the signed type the
  // call takes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

void BM_Md5sumReadsTheInstallation(benchmark::State& state) {
  const Installation& installation = GetInstallation();
  std::vector<std::string> arguments = {kMd5sum};
  // All 2006 paths go to a single md5sum process, so its start-up is paid once per iteration, as
  // it is for TNZC.
  arguments.insert(arguments.end(), installation.files.begin(), installation.files.end());
  for (auto _ : state) {
    if (kve::testing::RunChildProgram(arguments) != 0) {
      state.SkipWithError("md5sum failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

constexpr int kRounds = 3;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Checked before the files are generated, so a mistyped option ends the run without writing 509
  // MiB.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GetInstallation();
  // A first read of both brings the files into the page cache.
  kve::testing::RunChildProgram({kMd5sum, GetInstallation().files.front()});
  // Registering the pair once per round makes the two programs alternate, so a slow spell of the
  // machine is less likely to hit only one of them.
  for (int round = 0; round < kRounds; ++round) {
    benchmark::RegisterBenchmark("BM_TnzcChecksTheInstallation", BM_TnzcChecksTheInstallation)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("BM_Md5sumReadsTheInstallation", BM_Md5sumReadsTheInstallation)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
  }
  kve::bench::BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ours = reporter.Best("BM_TnzcChecksTheInstallation");
  const double md5sum = reporter.Best("BM_Md5sumReadsTheInstallation");
  // Guards the division: if either time is zero, no ratio is printed.
  if (ours > 0 && md5sum > 0) {
    std::printf(
        "\n%d large and %d small files, %.0f MiB (best of %d rounds): TNZC %.1f ms, md5sum "
        "%.1f ms, ratio %.2f (goal below 1)\n",
        kLargeFiles, kSmallFiles, static_cast<double>(kTotalBytes) / (1 << 20), kRounds, ours,
        md5sum, ours / md5sum);
  }
  // With an error code remove_all reports failure without throwing, so a failed clean-up does not
  // change the exit status.
  std::error_code ignored;
  fs::remove_all(GetInstallation().folder, ignored);
  return 0;
}
