// Opening an archive file for reading while another process may hold it: as long as the open
// fails with access denied, it waits 1 ms and tries again, up to a number of retries. Any other
// failure (a missing file above all) ends the attempt at once.
#pragma once

#include <cstdint>

#include "foundation/files/dc_file.h"

namespace kve {

enum class RetryOpenResult {
  kOpened,
  kStillDenied,  // every retry was refused with access denied
  kFailed,       // failed for another reason
};

RetryOpenResult OpenReadWithRetry(DCFile& file, const char16_t* path, std::uint32_t max_retries);

// The wait between two tries. Tests install their own to count the tries without waiting.
class AccessRetryWait {
 public:
  virtual ~AccessRetryWait() = default;
  virtual void Wait() = 0;
};

// Installs a wait in place of the 1-ms sleep; null restores the sleep. The wait must stay alive
// until it is replaced or removed. Meant for tests, which install it before the code under test
// runs.
void SetAccessRetryWaitForTesting(AccessRetryWait* wait);

}  // namespace kve
