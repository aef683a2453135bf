// DCPrlddDtMngr: the preloaded picture files. A script may load a picture file ahead of time;
// its bytes are kept here under the file's (archive, file) names until a bitmap load takes them,
// the entry is removed, or the engine resets. Names are compared as lookup keys (ASCII letters
// folded); an entry without an archive matches only a lookup without one. The newest entry
// comes first. Main thread only: the manager has no lock.
//
// The one manager lives at EngineObject::kPreloadedDataManager, where the graphics core's
// picture loaders and the interpreter's load procedures reach it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/files/data_holder.h"

namespace kve {

class DCPrlddDtMngr {
 public:
  DCPrlddDtMngr() = default;
  ~DCPrlddDtMngr() { Clear(); }
  DCPrlddDtMngr(const DCPrlddDtMngr&) = delete;
  DCPrlddDtMngr& operator=(const DCPrlddDtMngr&) = delete;

  // Whether an entry of these names is held. A null archive means none.
  bool Find(const char* archive, const char* file) const;
  // Keeps a copy of the names and the data: 1 added, 0 when an entry of these names is held
  // already (it stays as it was). Throws std::bad_alloc when memory runs out.
  std::uint32_t AddPreloadedData(const char* archive, const char* file, const void* data,
                                 std::uint32_t size);
  // Copies the entry's data into a new block of the holder (freeing the block it owned) and
  // gives its size; with remove, the entry then leaves the manager. False when no entry of
  // these names is held or memory runs out (nothing changes then).
  bool TakePreloadedData(DataHolder* holder, std::uint32_t* size, const char* archive,
                         const char* file, bool remove);
  void Remove(const char* archive, const char* file);
  void Clear();

 private:
  struct Entry {
    std::optional<std::string> archive;  // lookup key
    std::string file;                    // lookup key
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t size = 0;
    std::unique_ptr<Entry> next;
  };

  // The link that points at the matching entry (the head or an entry's next), or null.
  std::unique_ptr<Entry>* Link(const char* archive, const char* file);
  const Entry* Lookup(const char* archive, const char* file) const;

  std::unique_ptr<Entry> head_;
};

// The manager at its engine-object place; null while the engine objects are not built.
DCPrlddDtMngr* GetPreloadedDataManager();
// Empties the manager (at each script restart and at shutdown); nothing without one.
void FlushPreloadedData();

}  // namespace kve
