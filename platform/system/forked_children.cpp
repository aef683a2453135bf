#include "platform/system/forked_children.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

namespace kve::platform {
namespace {

// Each slot holds a descriptor plus one, so that the zero-filled start means empty before any
// other code runs.
constexpr std::size_t kDescriptorSlots = 64;
std::atomic<int> inherited_descriptors[kDescriptorSlots];

// Seen by the engine and by its message-box children alike: each child enters its pid into the
// slot its scope reserved, and the quit marks every slot as ending.
constexpr int kBoxSlots = 4;
constexpr pid_t kFreeSlot = 0;
constexpr pid_t kReservedSlot = -1;
struct SharedBoxState {
  std::atomic<pid_t> children[kBoxSlots];
  std::atomic<int> ending;
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
std::atomic<SharedBoxState*> box_state{nullptr};

thread_local int box_slot = -1;
thread_local pid_t box_parent = 0;

void InChildAfterFork() {
  for (auto& slot : inherited_descriptors) {
    const int held = slot.load(std::memory_order_relaxed);
    if (held != 0) close(held - 1);
  }
  // The child is no engine: a quit signal ends it as it would any program.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  SharedBoxState* state = box_state.load();
  if (box_slot < 0 || state == nullptr) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The engine may have died before the line above took effect.
  if (getppid() != box_parent) _exit(1);
  state->children[box_slot].store(getpid());
  if (state->ending.load() != 0) _exit(1);
}

void InstallForkHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* page = mmap(nullptr, sizeof(SharedBoxState), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) box_state.store(new (page) SharedBoxState{});
    pthread_atfork(nullptr, nullptr, InChildAfterFork);
  });
}

}  // namespace

void CloseInForkedChildren(int fd) {
  InstallForkHandler();
  if (fd < 0) return;
  for (auto& slot : inherited_descriptors) {
    int free = 0;
    if (slot.compare_exchange_strong(free, fd + 1)) return;
  }
}

void ForgetInForkedChildren(int fd) {
  if (fd < 0) return;
  for (auto& slot : inherited_descriptors) {
    int held = fd + 1;
    if (slot.compare_exchange_strong(held, 0)) return;
  }
}

MessageBoxChildScope::MessageBoxChildScope() : slot_(-1) {
  InstallForkHandler();
  SharedBoxState* state = box_state.load();
  if (state == nullptr) return;
  for (int i = 0; i < kBoxSlots && slot_ < 0; ++i) {
    pid_t free = kFreeSlot;
    if (state->children[i].compare_exchange_strong(free, kReservedSlot)) slot_ = i;
  }
  box_slot = slot_;
  box_parent = getpid();
}

MessageBoxChildScope::~MessageBoxChildScope() {
  box_slot = -1;
  if (slot_ >= 0) box_state.load()->children[slot_].store(kFreeSlot);
}

void EndMessageBoxChildren() {
  SharedBoxState* state = box_state.load();
  if (state == nullptr) return;
  state->ending.store(1);
  for (auto& child : state->children) {
    const pid_t pid = child.load();
    if (pid > 0) kill(pid, SIGKILL);
  }
}

}  // namespace kve::platform
