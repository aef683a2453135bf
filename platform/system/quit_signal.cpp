/*
 * The handler and the rest of the engine share one atomic flag: the first signal sets it, then
 * ends open message boxes and wakes the message wait.
 */
#include "platform/system/quit_signal.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

#include "platform/system/forked_children.h"
#include "platform/window/message_wake.h"

namespace kve::platform {
namespace {

std::atomic<bool> quit_signalled{false};

void OnQuitSignal(int number) {
  // The interrupted code may be about to read errno.
  const int saved_errno = errno;
  if (quit_signalled.exchange(true)) {
    // The raised signal stays blocked until this handler returns; its default action then ends the
    // process.
    signal(number, SIG_DFL);
    raise(number);
  }
  EndMessageBoxChildren();
  WakeMessageWait();
  errno = saved_errno;
}

}  // namespace

void InstallQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // Keeps either signal from interrupting the handler of the other.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigset_t both;
  sigemptyset(&both);
  sigaddset(&both, SIGINT);
  sigaddset(&both, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
}

bool IsQuitSignalled() { return quit_signalled.load(); }

const std::atomic<bool>& QuitSignalFlag() { return quit_signalled; }

}  // namespace kve::platform
