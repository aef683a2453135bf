/*
 * Keeps copies of file bytes in a singly linked list in which each entry owns the next. Every
 * search ends in Lookup, which turns the names into keys first, so callers pass them raw. Adding
 * uses that search to refuse duplicates, while taking and removing go through Link, which yields
 * the owning pointer to overwrite.
 */
#include "foundation/loader/preloaded_data.h"

#include <cstring>

#include "foundation/archives/lookup_key.h"
#include "foundation/engine/engine_objects.h"

namespace kve {
namespace {

// An empty optional equals only another empty one, so a null archive and an archive named ""
// remain different keys.
std::optional<std::string> ArchiveKey(const char* archive) {
  if (archive == nullptr) return std::nullopt;
  return Utf8LookupKey(archive);
}

}  // namespace

const DCPrlddDtMngr::Entry* DCPrlddDtMngr::Lookup(const char* archive, const char* file) const {
  const std::optional<std::string> archive_key = ArchiveKey(archive);
  const std::string file_key = Utf8LookupKey(file);
  for (const Entry* entry = head_.get(); entry != nullptr; entry = entry->next.get()) {
    if (entry->archive == archive_key && entry->file == file_key) return entry;
  }
  return nullptr;
}

std::unique_ptr<DCPrlddDtMngr::Entry>* DCPrlddDtMngr::Link(const char* archive, const char* file) {
  const Entry* match = Lookup(archive, file);
  if (match == nullptr) return nullptr;
  // The second walk compares addresses and needs no end check, because Lookup has just found match
  // in this same list.
  std::unique_ptr<Entry>* link = &head_;
  while (link->get() != match) link = &(*link)->next;
  return link;
}

bool DCPrlddDtMngr::Find(const char* archive, const char* file) const {
  return Lookup(archive, file) != nullptr;
}

std::uint32_t DCPrlddDtMngr::AddPreloadedData(const char* archive, const char* file,
                                              const void* data, std::uint32_t size) {
  if (Find(archive, file)) return 0;
  auto entry = std::make_unique<Entry>();
  entry->archive = ArchiveKey(archive);
  entry->file = Utf8LookupKey(file);
  entry->data = std::make_unique<std::uint8_t[]>(size);
  if (size > 0) std::memcpy(entry->data.get(), data, size);
  entry->size = size;
  // Linking comes after every allocation, so one that throws leaves the list as it was.
  entry->next = std::move(head_);
  head_ = std::move(entry);
  return 1;
}

bool DCPrlddDtMngr::TakePreloadedData(DataHolder* holder, std::uint32_t* size, const char* archive,
                                      const char* file, bool remove) {
  std::unique_ptr<Entry>* link = Link(archive, file);
  if (link == nullptr) return false;
  const Entry& entry = **link;
  // Allocated before the size is written or the entry unlinked, so a failure leaves both alone.
  if (!holder->Allocate(entry.size)) return false;
  if (entry.size > 0) std::memcpy(holder->buffer, entry.data.get(), entry.size);
  *size = entry.size;
  // The successor is released from the entry before the entry is destroyed; the reference above
  // dangles from here on.
  if (remove) *link = std::move((*link)->next);
  return true;
}

void DCPrlddDtMngr::Remove(const char* archive, const char* file) {
  if (std::unique_ptr<Entry>* link = Link(archive, file)) *link = std::move((*link)->next);
}

void DCPrlddDtMngr::Clear() {
  // Unlinked one by one, so that a long list never recurses through its destructors.
  while (head_) head_ = std::move(head_->next);
}

DCPrlddDtMngr* GetPreloadedDataManager() {
  return EngineObjects::Instance().Get<DCPrlddDtMngr>(EngineObject::kPreloadedDataManager);
}

void FlushPreloadedData() {
  if (DCPrlddDtMngr* manager = GetPreloadedDataManager()) manager->Clear();
}

}  // namespace kve
