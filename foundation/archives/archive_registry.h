// The archive registry: the engine-wide map from a full archive path to the DCArchive that
// serves it, one reader per archive file. Paths are UTF-16 and compared with the ASCII letters
// folded; making them absolute is the caller's part. The registry owns its readers and deletes
// them when it is cleared (the sound library's shutdown) or goes (at engine shutdown, as an
// engine-wide object).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/archives/dc_archive.h"
#include "foundation/threads/dc_lock.h"

namespace kve {

class ArchiveRegistry {
 public:
  ArchiveRegistry() = default;
  ArchiveRegistry(const ArchiveRegistry&) = delete;
  ArchiveRegistry& operator=(const ArchiveRegistry&) = delete;

  // The reader registered for the path, or null.
  DCArchive* Find(std::u16string_view path);
  // Registers a reader for a path; returns the reader that serves the path afterwards: the
  // new one, or, when the path was taken meanwhile, the one already there (the new one is
  // deleted).
  DCArchive* Register(std::u16string_view path, std::unique_ptr<DCArchive> archive);
  // Has every reader close its archive file when that lies below a held folder.
  void ReleaseHeldFiles();
  // Deletes every reader; none may be in use.
  void Clear();

 private:
  DCLock lock_;
  std::map<std::u16string, std::unique_ptr<DCArchive>> archives_;
};

// The engine's registry (null outside the engine objects' life).
ArchiveRegistry* GetArchiveRegistry();
// The reader the engine's registry holds for the path, or null.
DCArchive* FindRegisteredArchive(const char16_t* path);

}  // namespace kve
