/*
 * Repeats getrandom until the buffer is full, because one call may deliver fewer bytes or be
 * interrupted by a signal.
 */
#include "platform/system/random.h"

#include <sys/random.h>

#include <cerrno>

namespace kve::platform {

bool FillSecureRandom(void* data, std::size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  while (size > 0) {
    ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace kve::platform
