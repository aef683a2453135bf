#include "interpreter/services/named_mutexes.h"

#include <list>
#include <memory>
#include <string>

#include "platform/system/named_objects.h"

namespace kve {
namespace {

struct NamedMutex {
  std::uint32_t id;
  std::string name;
  std::unique_ptr<platform::NamedLock> lock;
};

struct Registry {
  std::uint32_t last_id = 0;
  std::list<NamedMutex> mutexes;  // newest first
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

std::uint32_t CreateNamedMutex(std::string_view name) {
  Registry& registry = TheRegistry();
  // A lock this process holds need not refuse a second holder in the same process: the names
  // the engine holds are refused here.
  for (const NamedMutex& mutex : registry.mutexes) {
    if (mutex.name == name) return 0;
  }
  if (registry.mutexes.size() >= kMaxNamedMutexes) return 0;
  std::unique_ptr<platform::NamedLock> lock;
  if (platform::NamedLock::TryCreate(name, lock) != platform::NamedLock::Attempt::kCreated) {
    return 0;
  }
  registry.mutexes.push_front({++registry.last_id, std::string(name), std::move(lock)});
  return registry.last_id;
}

std::uint32_t ReleaseNamedMutex(std::uint32_t id) {
  std::list<NamedMutex>& mutexes = TheRegistry().mutexes;
  for (auto it = mutexes.begin(); it != mutexes.end(); ++it) {
    if (it->id == id) {
      mutexes.erase(it);
      return 1;
    }
  }
  return 0;
}

void ReleaseAllNamedMutexes() { TheRegistry().mutexes.clear(); }

}  // namespace kve
