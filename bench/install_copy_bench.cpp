// The copy threads installing a tree of parts (four large ones and many small ones, all in the
// hash list) into a folder of the build tree on disk, beside `cp -r` of the same tree followed
// by `sync -f` of the copy, in the same run. Each round starts from an empty target; the two
// alternate for a few rounds and the best times give the ratio, installer time / cp time (goal:
// 1.1 or less). The installer checks every part's digest, which cp does not; it writes its new
// files out to the disk with one sync of the file system before the installation counts as
// done, as sync does after cp.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/best_time_reporter.h"
#include "foundation/files/engine_folders.h"
#include "installer/copy_thread.h"
#include "installer/install_context.h"
#include "installer/installation.h"
#include "platform/files/open_folder.h"
#include "platform/files/path.h"
#include "tools/hash_list_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLargeParts = 4;
constexpr std::size_t kLargeSize = 48u << 20;
constexpr int kSmallParts = 400;
constexpr std::size_t kSmallSize = 24u << 10;

struct Tree {
  fs::path work = fs::path(KVE_BENCH_WORK_FOLDER) / "install_copy";
  fs::path source = work / "source";
  std::vector<std::string> parts;

  Tree() {
    fs::remove_all(work);
    fs::create_directories(source / "small");
    std::vector<kve::tools::HashListEntry> listed;
    std::string bytes;
    auto add = [&](const std::string& name, std::size_t size, int seed) {
      bytes.resize(size);
      std::uint32_t x = 2654435761u * static_cast<std::uint32_t>(seed + 1);
      for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
      }
      std::string relative = name;
      for (char& c : relative) c = c == '\\' ? '/' : c;
      std::ofstream(source / relative, std::ios::binary) << bytes;
      kve::tools::HashListEntry entry{name, {}};
      kve::UpdateFileHash(entry.digest, bytes.data(), bytes.size());
      listed.push_back(entry);
      parts.push_back(name);
    };
    for (int i = 0; i < kLargeParts; ++i) add("data" + std::to_string(i) + ".arc", kLargeSize, i);
    for (int i = 0; i < kSmallParts; ++i) {
      add("small\\file" + std::to_string(i) + ".dat", kSmallSize, 100 + i);
    }
    if (!kve::tools::WriteHashList(kve::platform::PosixToEnginePath((source / "KVE.hvl").string()),
                                   listed, kve::tools::HashListLayout::kVersion2)) {
      throw std::runtime_error("cannot write the hash list");
    }
    // On the disk before the first round, so that neither side's sync writes the source out.
    kve::platform::FileResult<kve::platform::OpenFolder> folder =
        kve::platform::OpenFolder::Open(kve::platform::PosixToEngineFolder(source.string()), "");
    if (!folder || !folder->SyncFileSystem()) throw std::runtime_error("cannot sync the source");
    kve::SetDataFolder(kve::platform::PosixToEngineFolder(source.string()).c_str());
  }
};

const Tree& GetTree() {
  static const Tree tree;
  return tree;
}

void BM_InstallerCopiesTheTree(benchmark::State& state) {
  const Tree& tree = GetTree();
  const fs::path target = tree.work / "installed";
  kve::InstallationRequest request;
  request.target_folder = kve::platform::PosixToEnginePath(target.string());
  request.folder_names = std::vector<std::string>{"small"};
  request.part_names = tree.parts;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
    kve::CreatedFolderRecord folders;
    if (kve::PrepareInstallation(request, folders) != kve::InstallationSetup::kReady) {
      state.SkipWithError("the folders cannot be made");
      return;
    }
    kve::InstallContext& context = kve::GetInstallContext();
    kve::SetInstallRunning(true);
    for (std::size_t part = 0; part < tree.parts.size(); ++part) {
      kve::InstallThreadStart start = kve::StartInstallThread(part, context);
      if (start.outcome != kve::InstallThreadStart::kStarted) {
        state.SkipWithError("no copy thread");
        return;
      }
      start.copy->Join();
    }
    kve::SetInstallRunning(false);
    if (kve::RegisterInstallation(request) == 0) {
      state.SkipWithError("not written out");
      return;
    }
    kve::EndInstallation(true, folders);
  }
  if (fs::file_size(target / "data0.arc") != kLargeSize) state.SkipWithError("not installed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          (kLargeParts * kLargeSize + kSmallParts * kSmallSize));
}

void BM_CpAndSyncTheTree(benchmark::State& state) {
  const Tree& tree = GetTree();
  const fs::path target = tree.work / "copied";
  const std::string command = "cp -r '" + tree.source.string() + "' '" + target.string() +
                              "' && sync -f '" + target.string() + "'";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cp failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          (kLargeParts * kLargeSize + kSmallParts * kSmallSize));
}

constexpr int kRounds = 5;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (int round = 0; round < kRounds; ++round) {
    benchmark::RegisterBenchmark("BM_InstallerCopiesTheTree", BM_InstallerCopiesTheTree)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("BM_CpAndSyncTheTree", BM_CpAndSyncTheTree)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
  }
  kve::bench::BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ours = reporter.Best("BM_InstallerCopiesTheTree");
  const double cp = reporter.Best("BM_CpAndSyncTheTree");
  if (ours > 0 && cp > 0) {
    std::printf(
        "\n%d large and %d small parts (best of %d rounds): installer %.1f ms, "
        "cp -r and sync %.1f ms, ratio %.2f (goal 1.1 or less)\n",
        kLargeParts, kSmallParts, kRounds, ours, cp, ours / cp);
  }
  std::error_code ignored;
  fs::remove_all(GetTree().work, ignored);
  return 0;
}
