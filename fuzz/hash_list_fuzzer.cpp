// Feeds arbitrary bytes as the hash list "KVE.hvl" of an installation: the list is read or
// refused, and a table it gives holds only names ended inside their field. The hash checker then
// checks an installed folder against it, and no name it lists opens anything outside that
// folder: not through "..", an absolute name, or links to a folder and a file outside, which the
// kernel would report as opened (inotify).
#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "companions/checker/hash_checker.h"
#include "foundation/containers/hash_list.h"
#include "platform/files/path.h"

namespace {

namespace fs = std::filesystem;

// An installed folder with links out, beside a folder whose opening the kernel reports.
struct Installation {
  fs::path root = fs::temp_directory_path() / ("kve-hash-check-fuzz-" + std::to_string(getpid()));
  fs::path game = root / "game";
  fs::path outside = root / "outside";
  int watch = -1;

  Installation() {
    fs::remove_all(root);
    fs::create_directories(game / "sub");
    fs::create_directories(outside / "dir");
    std::ofstream(game / "data.arc") << "inside";
    std::ofstream(game / "sub" / "part.bin") << "inside";
    std::ofstream(outside / "secret") << "outside";
    std::ofstream(outside / "dir" / "secret") << "outside";
    fs::create_directory_symlink("../outside", game / "out");
    fs::create_directory_symlink("../../outside/dir", game / "sub" / "up");
    fs::create_directory_symlink(outside, game / "abs");
    fs::create_symlink("../outside/secret", game / "secret");
    watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, outside.c_str(), IN_OPEN | IN_ACCESS) < 0 ||
        inotify_add_watch(watch, (outside / "dir").c_str(), IN_OPEN | IN_ACCESS) < 0) {
      std::abort();
    }
  }

  ~Installation() {
    close(watch);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // True when something outside was opened or read since the last call.
  bool OutsideTouched() const {
    alignas(inotify_event) char events[4096];
    bool touched = false;
    while (read(watch, events, sizeof events) > 0) touched = true;
    return touched;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Installation installation;
  const fs::path list = installation.game / "KVE.hvl";
  {
    std::ofstream out(list, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kve::FreeHashList();
  const kve::ResultCode result =
      kve::ReadHashList(kve::platform::PosixToEnginePath(list.string()).c_str());
  const auto table = kve::GetHashList();
  if (result != 0 && !table.empty()) std::abort();
  for (const kve::HashListRecord& record : table) {
    if (std::memchr(record.name, 0, sizeof record.name) == nullptr) std::abort();
  }
  kve::FreeHashList();

  std::ostringstream report;
  const int code = kve::CheckInstalledFiles(installation.game.string(), false, report);
  if (code < kve::kCheckFileDamaged || code > kve::kCheckPassed) std::abort();
  if (installation.OutsideTouched()) std::abort();
  return 0;
}
