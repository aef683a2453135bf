/*
 * Tries an open again while access is denied, sleeping between tries unless
 * SetAccessRetryWaitForTesting has installed another wait.
 */
#include "foundation/files/access_retry.h"

#include <atomic>

#include "foundation/threads/dc_sleep.h"

namespace kve {
namespace {

std::atomic<AccessRetryWait*> g_test_wait{nullptr};

void WaitBeforeRetry() {
  if (AccessRetryWait* wait = g_test_wait.load(std::memory_order_acquire)) {
    wait->Wait();
    return;
  }
  DCSleep().Sleep(1);
}

}  // namespace

RetryOpenResult OpenReadWithRetry(DCFile& file, const char16_t* path, std::uint32_t max_retries) {
  for (std::uint32_t retries = 0;; ++retries) {
    if (file.OpenRead(path)) return RetryOpenResult::kOpened;
    if (file.GetLastError() != kFileErrorAccessDenied) return RetryOpenResult::kFailed;
    // Checked after the failed try, so a max_retries of 3 allows four opens with three waits, and
    // 0 allows one open.
    if (retries == max_retries) return RetryOpenResult::kStillDenied;
    WaitBeforeRetry();
  }
}

void SetAccessRetryWaitForTesting(AccessRetryWait* wait) {
  g_test_wait.store(wait, std::memory_order_release);
}

}  // namespace kve
