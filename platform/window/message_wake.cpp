#include "platform/window/message_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/system/forked_children.h"

namespace kve::platform {
namespace {

// Made before any thread or signal handler can ask for it (see MessageWakeDescriptor).
const int wake_fd = [] {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd >= 0) CloseInForkedChildren(fd);
  return fd;
}();

}  // namespace

void WakeMessageWait() {
  if (wake_fd < 0) return;
  const std::uint64_t one = 1;
  // A full counter already wakes the waiter; nothing else can fail here.
  [[maybe_unused]] ssize_t written = write(wake_fd, &one, sizeof(one));
}

int MessageWakeDescriptor() { return wake_fd; }

void DrainMessageWake() {
  if (wake_fd < 0) return;
  std::uint64_t count = 0;
  [[maybe_unused]] ssize_t taken = read(wake_fd, &count, sizeof(count));
}

}  // namespace kve::platform
