#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/archives/archive_chain.h"
#include "foundation/archives/dc_archive.h"
#include "foundation/files/access_retry.h"
#include "platform/files/file_watch.h"
#include "tests/foundation/archive_test_support.h"

namespace kve {
namespace {

using testing::EngineFile;
using testing::TempFolder;
using testing::WriteTestArchive;
using tools::ArchiveFormat;

constexpr uid_t kNobody = 65534;

// Counts the waits instead of sleeping, and can run a step at a given wait.
class CountingWait : public AccessRetryWait {
 public:
  CountingWait() { SetAccessRetryWaitForTesting(this); }
  ~CountingWait() override { SetAccessRetryWaitForTesting(nullptr); }
  void Wait() override {
    ++count;
    if (count == at && step) step();
  }
  int count = 0;
  int at = -1;
  std::function<void()> step;
};

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Permissions do not stop root, so the body runs in a child that has become "nobody"; the files
// it needs belong to nobody so that it can change their permissions. The body's result is the
// child's verdict.
void RunAsNobody(const TempFolder& temp, const std::function<bool()>& body) {
  if (geteuid() != 0) {
    EXPECT_TRUE(body());
    return;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
    ASSERT_EQ(chown(entry.path().c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chown(temp.path().c_str(), kNobody, kNobody), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(AccessRetry, DeniedOpensAreRetriedUpToTheLimitAndMissingFilesAreNot) {
  TempFolder temp;
  temp.Write("locked.bin", "x");
  const std::u16string locked = Wide(EngineFile(temp, "locked.bin"));
  const std::u16string missing = Wide(EngineFile(temp, "missing.bin"));
  RunAsNobody(temp, [&] {
    CountingWait wait;
    DCFile file;
    if (OpenReadWithRetry(file, missing.c_str(), 5000) != RetryOpenResult::kFailed) return false;
    if (wait.count != 0) return false;
    chmod((temp.path() / "locked.bin").c_str(), 0);
    if (OpenReadWithRetry(file, locked.c_str(), 5000) != RetryOpenResult::kStillDenied) {
      return false;
    }
    if (wait.count != 5000) return false;
    // Released after the third wait: the fourth try opens it.
    wait.count = 0;
    wait.at = 3;
    wait.step = [&] { chmod((temp.path() / "locked.bin").c_str(), 0644); };
    if (OpenReadWithRetry(file, locked.c_str(), 5000) != RetryOpenResult::kOpened) return false;
    return wait.count == 3;
  });
}

TEST(AccessRetry, ArchiveReadsWaitForADeniedArchive) {
  TempFolder temp;
  std::string chain_path =
      WriteTestArchive(temp, "chain.arc", ArchiveFormat::kArc20, {{"a", "chain"}});
  std::string reader_path =
      WriteTestArchive(temp, "reader.arc", ArchiveFormat::kArc20, {{"a", "reader"}});
  RunAsNobody(temp, [&] {
    CountingWait wait;
    CArchive chain;
    DCArchive reader;
    if (!chain.ChainExists(chain_path.c_str(), "a")) return false;
    if (reader.LoadIndex(Wide(reader_path).c_str()) != kResultOk) return false;
    // Both readers keep their archives open and learn of a change from the watch thread: the
    // reads below come once that thread has seen both changes.
    platform::FileWatch chain_change;
    platform::FileWatch reader_change;
    if (!chain_change.Watch(chain_path) || !reader_change.Watch(reader_path)) return false;
    chain_change.TakeChange();
    reader_change.TakeChange();
    chmod((temp.path() / "chain.arc").c_str(), 0);
    chmod((temp.path() / "reader.arc").c_str(), 0);
    for (int tries = 0; tries < 5000 && !chain_change.TakeChange(); ++tries) usleep(1000);
    for (int tries = 0; tries < 5000 && !reader_change.TakeChange(); ++tries) usleep(1000);
    char buffer[8] = {};
    if (chain.ChainRead(buffer, chain_path.c_str(), "a", 0, 0) != kArchiveNotInChain) return false;
    if (wait.count != static_cast<int>(kArchiveChainOpenRetries)) return false;
    // The reader's index check opens the file once, without waiting.
    wait.count = 0;
    if (reader.Read(buffer, u"a", 0, 0) != kDCArchiveNotFound || wait.count != 0) return false;
    wait.at = 2;
    wait.step = [&] { chmod((temp.path() / "chain.arc").c_str(), 0644); };
    if (chain.ChainRead(buffer, chain_path.c_str(), "a", 0, 0) != 5) return false;
    return std::string(buffer) == "chain" && wait.count == 2;
  });
}

}  // namespace
}  // namespace kve
