// DCCache: the engine's file cache. Decoded file images are kept in memory by (archive name,
// file name), most recently used first, within a byte budget that a script sets; no one item
// may take more than half the budget, so one large file never flushes the whole cache. Data is
// copied in and out: callers own their copies. Every operation runs under the cache's lock.
//
// The engine has at most one cache, the file cache, reached through the free functions below.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "foundation/files/data_holder.h"
#include "foundation/threads/dc_lock.h"

namespace kve {

class DCCache {
 public:
  explicit DCCache(std::uint32_t capacity);
  virtual ~DCCache() = default;
  DCCache(const DCCache&) = delete;
  DCCache& operator=(const DCCache&) = delete;

  // Names are multibyte, compared as UTF-16 with the ASCII letters folded; either may be null
  // (absent), and absent matches only absent.

  // Keeps a copy of the data at the front. 0 for size 0, a size above half the capacity, or a
  // name that does not convert; else evicts the least recently used items until the new one
  // fits and returns 1. An item already cached under the same names stays; the new one is
  // found first.
  std::uint32_t Store(const char* archive, const char* file, const void* data, std::uint32_t size);
  // Copies the item into a new block of the holder (freeing the block it owned) and moves it
  // to the front; 1 with its size, 0 when it is not cached or memory runs out.
  std::uint32_t Fetch(DataHolder* holder, std::uint32_t* size, const char* archive,
                      const char* file);

  std::uint32_t GetCapacity() const { return capacity_; }
  std::uint32_t GetUsed();

 private:
  struct Entry {
    std::optional<std::u16string> archive;
    std::optional<std::u16string> file;
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t size = 0;
  };

  // The matching item moved to the front, or null (lock held).
  Entry* Lookup(const std::optional<std::u16string>& archive,
                const std::optional<std::u16string>& file);
  void EvictOldest();

  DCLock lock_;
  const std::uint32_t capacity_;
  const std::uint32_t largest_item_;
  std::uint32_t used_ = 0;
  std::list<Entry> entries_;  // most recently used first
};

// Replaces the file cache, dropping everything in it; capacity 0 leaves no cache.
void CreateFileCache(std::uint32_t capacity);
void DestroyFileCache();
// DCCache::Store and DCCache::Fetch on the file cache; 0 while there is none.
std::uint32_t StoreInFileCache(const char* archive, const char* file, const void* data,
                               std::uint32_t size);
std::uint32_t FetchFromFileCache(DataHolder* holder, std::uint32_t* size, const char* archive,
                                 const char* file);

}  // namespace kve
