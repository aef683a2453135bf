/*
 * Keeps the main thread's id for the whole process, while the bar is thread_local, so barring one
 * thread leaves the others untouched.
 */
#include "foundation/threads/main_thread.h"

#include <atomic>

#include "platform/system/thread.h"

namespace kve {
namespace {

std::atomic<platform::ThreadId> main_thread{0};
std::atomic<bool> main_thread_set{false};
constinit thread_local bool barred = false;

}  // namespace

void SetMainThread() {
  main_thread.store(platform::CurrentThreadId());
  // Set after the id, so a reader that sees true also finds an id stored.
  main_thread_set.store(true);
}

bool IsMainThread() {
  return main_thread_set.load() && main_thread.load() == platform::CurrentThreadId();
}

void BarMainThreadServices(bool on) { barred = on; }

void RequireMainThreadServices() {
  if (barred) throw MainThreadServicesBarred{};
}

}  // namespace kve
