// DCSleep: the engine's precise sleep of whole milliseconds, used wherever it polls or waits
// briefly (archive retries, the background loader, the engine-wide sleep).
#pragma once

#include <cstdint>

namespace kve {

class DCSleep {
 public:
  DCSleep() = default;
  virtual ~DCSleep() = default;

  // 0 only gives the rest of the time slice to another ready thread. 1 waits half a millisecond,
  // which lets a loop that sleeps 1 ms per turn keep close to one turn per millisecond. Any
  // other value waits that many milliseconds.
  void Sleep(std::uint32_t ms);
};

}  // namespace kve
