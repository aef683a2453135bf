/*
 * Keeps copies of loaded files in memory, bounded by a byte capacity, and drops the least recently
 * used ones when room is needed. The list order is the age: stores and hits put an entry in front,
 * eviction takes from the back. The free functions work on one shared cache, which may be absent;
 * they then return 0. One mutex guards the pointer to that cache, and each cache has its own lock
 * for its entries.
 */
#include "foundation/files/file_cache.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "foundation/archives/lookup_key.h"

namespace kve {
namespace {

// A name as a key: absent stays absent; false when a given name does not convert.
bool KeyOf(const char* name, std::optional<std::u16string>* key) {
  if (!name) return true;
  *key = WideLookupKey(name);
  return key->has_value();
}

// Loads on other threads may still be using a cache that the main thread replaces; each user
// holds it for the length of its call.
std::mutex g_file_cache_mutex;
std::shared_ptr<DCCache> g_file_cache;

std::shared_ptr<DCCache> CurrentFileCache() {
  std::lock_guard<std::mutex> guard(g_file_cache_mutex);
  return g_file_cache;
}

}  // namespace

// Half the capacity is the limit for one item, so a single file cannot claim the whole cache: with
// 1000 bytes, 500 are accepted and 501 refused.
DCCache::DCCache(std::uint32_t capacity) : capacity_(capacity), largest_item_(capacity / 2) {}

std::uint32_t DCCache::GetUsed() {
  DCLock guard(&lock_);
  return used_;
}

// The caller holds lock_, and the returned pointer is good only that long. An absent name matches
// only an absent name.
DCCache::Entry* DCCache::Lookup(const std::optional<std::u16string>& archive,
                                const std::optional<std::u16string>& file) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->archive == archive && it->file == file) {
      // Relinks the entry in front without copying its data.
      entries_.splice(entries_.begin(), entries_, it);
      return &entries_.front();
    }
  }
  return nullptr;
}

void DCCache::EvictOldest() {
  // Needs a non-empty list; used_ must drop before the entry and its size are gone.
  used_ -= entries_.back().size;
  entries_.pop_back();
}

std::uint32_t DCCache::Store(const char* archive, const char* file, const void* data,
                             std::uint32_t size) {
  if (size == 0 || size > largest_item_) return 0;
  Entry entry;
  if (!KeyOf(archive, &entry.archive) || !KeyOf(file, &entry.file)) return 0;
  // Allocation and copy are done before locking, so other threads are not held up by them.
  entry.data.reset(new (std::nothrow) std::uint8_t[size]);
  if (!entry.data) return 0;
  std::memcpy(entry.data.get(), data, size);
  entry.size = size;
  // With capacity 1000, 900 used and 200 to add, entries go until at most 800 are used. The sum is
  // taken in 64 bits so that it cannot wrap.
  DCLock guard(&lock_);
  while (!entries_.empty() && std::uint64_t{used_} + size > capacity_) EvictOldest();
  entries_.push_front(std::move(entry));
  used_ += size;
  return 1;
}

std::uint32_t DCCache::Fetch(DataHolder* holder, std::uint32_t* size, const char* archive,
                             const char* file) {
  std::optional<std::u16string> archive_key, file_key;
  if (!KeyOf(archive, &archive_key) || !KeyOf(file, &file_key)) return 0;
  DCLock guard(&lock_);
  Entry* entry = Lookup(archive_key, file_key);
  // Allocate gives the holder a new block even if its buffer pointed at the caller's memory. The
  // copy follows under the lock, so the entry cannot be evicted meanwhile.
  if (!entry || !holder->Allocate(entry->size)) return 0;
  std::memcpy(holder->buffer, entry->data.get(), entry->size);
  if (size) *size = entry->size;
  return 1;
}

void CreateFileCache(std::uint32_t capacity) {
  std::shared_ptr<DCCache> cache;
  // Capacity 0 leaves the pointer null, which is how DestroyFileCache removes the cache.
  if (capacity != 0) cache = std::make_shared<DCCache>(capacity);
  std::lock_guard<std::mutex> guard(g_file_cache_mutex);
  g_file_cache = std::move(cache);
}

void DestroyFileCache() { CreateFileCache(0); }

std::uint32_t StoreInFileCache(const char* archive, const char* file, const void* data,
                               std::uint32_t size) {
  // If the cache is replaced during the call, the data goes into the old one and is lost with it.
  std::shared_ptr<DCCache> cache = CurrentFileCache();
  return cache ? cache->Store(archive, file, data, size) : 0;
}

std::uint32_t FetchFromFileCache(DataHolder* holder, std::uint32_t* size, const char* archive,
                                 const char* file) {
  std::shared_ptr<DCCache> cache = CurrentFileCache();
  return cache ? cache->Fetch(holder, size, archive, file) : 0;
}

}  // namespace kve
