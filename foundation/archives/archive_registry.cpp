/*
 * Maps folded archive paths to the readers it owns, with one lock around each access to the map.
 * The lock covers the lookup and not the use of the reader handed out, so a returned pointer is
 * good until Clear or the registry's end.
 */
#include "foundation/archives/archive_registry.h"

#include "foundation/archives/lookup_key.h"
#include "foundation/engine/engine_objects.h"

namespace kve {

DCArchive* ArchiveRegistry::Find(std::u16string_view path) {
  DCLock guard(&lock_);
  auto found = archives_.find(WideLookupKey(path));
  return found == archives_.end() ? nullptr : found->second.get();
}

DCArchive* ArchiveRegistry::Register(std::u16string_view path, std::unique_ptr<DCArchive> archive) {
  DCLock guard(&lock_);
  // try_emplace leaves the new reader alone when the key is taken; it is deleted on return.
  auto result = archives_.try_emplace(WideLookupKey(path), std::move(archive));
  return result.first->second.get();
}

void ArchiveRegistry::ReleaseHeldFiles() {
  DCLock guard(&lock_);
  for (auto& [path, archive] : archives_) archive->ReleaseIfHeld();
}

// The readers are moved to a local map that outlives the guard, so they are destroyed after the
// lock is released and other threads find the registry already empty.
void ArchiveRegistry::Clear() {
  std::map<std::u16string, std::unique_ptr<DCArchive>> gone;
  {
    DCLock guard(&lock_);
    gone.swap(archives_);
  }
}

ArchiveRegistry* GetArchiveRegistry() {
  return EngineObjects::Instance().Get<ArchiveRegistry>(EngineObject::kArchiveRegistry);
}

DCArchive* FindRegisteredArchive(const char16_t* path) {
  ArchiveRegistry* registry = GetArchiveRegistry();
  return registry && path ? registry->Find(path) : nullptr;
}

}  // namespace kve
