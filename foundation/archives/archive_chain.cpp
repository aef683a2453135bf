/*
 * Loads archive indexes on demand, looks entries up in them and reads entry bytes from the archive
 * files. A chain call walks the nodes through ForArchive: each is asked to select the path, and
 * the first that accepts runs the operation on the selection it filled in. Selecting is where a
 * node loads, notices a changed file or reopens it, all under its lock. The operation then runs
 * without that lock, so it must work on the selection's shared index and file and not on the
 * node's own members, which another thread may change meanwhile.
 */
#include "foundation/archives/archive_chain.h"

#include <optional>
#include <utility>

#include "foundation/archives/archive_hold.h"
#include "foundation/archives/lookup_key.h"
#include "foundation/files/access_retry.h"
#include "foundation/files/file_dx.h"
#include "foundation/text/text_conversion.h"

namespace kve {
namespace {

// Callers use the returned record only while their selection is alive, since the selection's share
// keeps an unload from freeing the index.
const ArchiveEntryRecord* Lookup(const ArchiveSelection& selection, const char* name) {
  if (!selection.index || !name) return nullptr;
  return selection.index->Find(Utf8LookupKeyBuffer(name).view());
}

std::unique_ptr<CArchive> g_global_chain;

// Watches the archive at a UTF-8 path; without a watch every check examines the file again. The
// watch goes first, so that a change made while the file is examined is noticed too.
void WatchArchive(platform::FileWatch& watch, const std::string& utf8_path) {
  if (!watch.Watch(utf8_path)) watch.Stop();
}

}  // namespace

CArchive::~CArchive() { UnloadNode(true); }

// The chain grows here: if the head serves A and B is asked for, the head refuses, GetOrCreateNext
// puts a free node behind it, and that node tries to load B. If the load fails, the node stays
// free, gets no successor, and the walk ends with none.
template <typename Operation>
std::uint32_t CArchive::ForArchive(const char* archive_path, std::uint32_t none,
                                   Operation operation) {
  for (CArchive* node = this; node != nullptr; node = node->GetOrCreateNext()) {
    ArchiveSelection selection;
    if (node->SelectArchive(archive_path, &selection)) return operation(*node, selection);
  }
  return none;
}

ResultCode CArchive::LoadArchiveIndex(const char* archive_path, std::string key) {
  std::optional<std::string> utf8 =
      archive_path ? ConvertToCodePage(archive_path, kEncodingUtf8) : std::nullopt;
  if (utf8 && IsArchivePathHeld(*utf8)) return kArchiveIndexNotOpened;
  if (utf8) WatchArchive(watch_, *utf8);
  std::shared_ptr<const ArchiveIndex> index;
  std::shared_ptr<CFileDX> file;
  ResultCode code = ReadArchiveIndex(archive_path, &index, &file);
  if (code != kResultOk) {
    // A free node may be asked for a different path next, so it must not go on watching this one.
    watch_.Stop();
    return code;
  }
  // Without a last-write time a later change cannot be judged, so the watch is given up and the
  // next selection examines the file again.
  if (!file->GetFileTime(nullptr, nullptr, &last_write_)) watch_.Stop();
  path_ = std::move(key);
  index_ = std::move(index);
  file_ = std::move(file);
  loaded_ = true;
  return kResultOk;
}

// Results are gathered in locals and stored only when every step succeeds, so a failure leaves the
// old index paired with its own last_write_ for the next attempt to compare with. Waiting for a
// file that another process holds can keep the node locked for about four seconds (4000 tries, 1
// ms apart).
void CArchive::RefreshFile() {
  WatchArchive(watch_, index_->open_path);
  auto file = std::make_shared<CFileDX>();
  platform::FileTime last_write = 0;
  std::shared_ptr<const ArchiveIndex> index;
  // The index is read again only when the time differs, and from the file just opened, so that
  // index and entry data come from the same file.
  if (OpenReadWithRetry(*file, index_->open_path_wide.c_str(), kArchiveChainOpenRetries) !=
          RetryOpenResult::kOpened ||
      !file->GetFileTime(nullptr, nullptr, &last_write) ||
      (last_write != last_write_ &&
       ReadArchiveIndexFrom(*file, index_->open_path.c_str(), &index) != kResultOk)) {
    CloseFile();
    return;
  }
  if (index) index_ = std::move(index);
  last_write_ = last_write;
  file_ = std::move(file);
}

std::uint32_t CArchive::SelectArchive(const char* archive_path, ArchiveSelection* selection) {
  const Utf8LookupKeyBuffer key(archive_path);
  DCLock guard(&lock_);
  if (loaded_) {
    if (key.view() != path_) return 0;
    // A null file_ calls for a new attempt whatever the watch says. A node marked loaded by
    // SetLoadedPath has no index and skips the check.
    if (index_ && (file_ == nullptr || watch_.TakeChange())) {
      if (IsArchivePathHeld(index_->open_path)) {
        CloseFile();
      } else {
        RefreshFile();
      }
    }
  } else {
    if (!path_.empty() && key.view() != path_) return 0;
    if (LoadArchiveIndex(archive_path, std::string(key.view())) != kResultOk) return 0;
  }
  // The file may be null here and the node still answers 1: lookups and sizes need only the index,
  // while ReadArchiveEntry returns kArchiveNotInChain.
  selection->index = index_;
  selection->file = file_;
  return 1;
}

ResultCode CArchive::Unload(const char* archive_path) {
  ArchiveSelection selection;
  if (SelectArchive(archive_path, &selection)) {
    UnloadNode(false);
    return kResultOk;
  }
  CArchive* next = GetOrCreateNext();
  return next ? next->Unload(archive_path) : kArchiveNotInChain;
}

std::uint32_t CArchive::GetDataBase(const ArchiveSelection& selection) {
  return selection.index ? selection.index->data_base : 0;
}

std::uint32_t CArchive::FindEntry(const ArchiveSelection& selection, ArchiveEntryRecord* record,
                                  const char* name) {
  const ArchiveEntryRecord* found = Lookup(selection, name);
  if (!found) return 0;
  if (record) *record = *found;
  return 1;
}

std::uint32_t CArchive::Exists(const ArchiveSelection& selection, const char* name) {
  return FindEntry(selection, nullptr, name);
}

std::uint32_t CArchive::ExistsWithPath(const ArchiveSelection& selection, std::string* path,
                                       const char* name) {
  if (!Exists(selection, name)) return 0;
  if (path) *path = selection.index->open_path;
  return 1;
}

std::uint32_t CArchive::ReadArchiveEntry(const ArchiveSelection& selection, void* buffer,
                                         const char* name, std::uint32_t offset,
                                         std::uint32_t size) {
  const ArchiveEntryRecord* entry = Lookup(selection, name);
  if (!entry) return kArchiveNoEntry;
  if (!selection.file) return kArchiveNotInChain;
  // Offsets come from scripts: the range is checked in 64 bits so that it cannot wrap.
  if (size == 0) {
    // In an entry of 100 bytes, offset 100 with size 0 leaves 0 bytes and passes; offset 101 is
    // refused, as the subtraction below would wrap.
    if (offset > entry->size) return kArchiveSizePastEntry;
    size = entry->size - offset;
  }
  if (size > entry->size) return kArchiveSizePastEntry;
  // In an entry of 100 bytes, offset 60 with size 50 ends at 110 and is refused here; size 101 has
  // already failed above at any offset.
  if (std::uint64_t{offset} + size > entry->size) return kArchiveRangePastEntry;
  const std::uint64_t position = std::uint64_t{GetDataBase(selection)} + entry->offset + offset;
  return selection.file->ReadAt(position, buffer, size);
}

std::uint32_t CArchive::GetEntrySize(const ArchiveSelection& selection, const char* name) {
  const ArchiveEntryRecord* entry = Lookup(selection, name);
  return entry ? entry->size : kArchiveNoEntry;
}

std::uint32_t CArchive::GetEntryField104(const ArchiveSelection& selection, std::uint64_t* value,
                                         const char* name) {
  const ArchiveEntryRecord* entry = Lookup(selection, name);
  if (!entry) return 0;
  if (value) *value = entry->field104;
  return 1;
}

std::uint32_t CArchive::ChainFindEntry(ArchiveEntryRecord* record, const char* archive_path,
                                       const char* name) {
  return ForArchive(archive_path, 0, [&](CArchive& node, const ArchiveSelection& selection) {
    return node.FindEntry(selection, record, name);
  });
}

std::uint32_t CArchive::ChainExists(const char* archive_path, const char* name) {
  return ForArchive(archive_path, 0, [&](CArchive& node, const ArchiveSelection& selection) {
    return node.Exists(selection, name);
  });
}

std::uint32_t CArchive::LocateEntryInChain(std::string* path, const char* archive_path,
                                           const char* name) {
  if (!path) return ChainExists(archive_path, name);
  return ForArchive(archive_path, 0, [&](CArchive& node, const ArchiveSelection& selection) {
    return node.ExistsWithPath(selection, path, name);
  });
}

std::uint32_t CArchive::ChainGetEntrySize(const char* archive_path, const char* name) {
  return ForArchive(archive_path, kArchiveNotInChain,
                    [&](CArchive& node, const ArchiveSelection& selection) {
                      return node.GetEntrySize(selection, name);
                    });
}

std::uint32_t CArchive::ChainGetEntryField104(std::uint64_t* value, const char* archive_path,
                                              const char* name) {
  return ForArchive(archive_path, 0, [&](CArchive& node, const ArchiveSelection& selection) {
    return node.GetEntryField104(selection, value, name);
  });
}

std::uint32_t CArchive::ChainGetDataBase(std::uint32_t* data_base, const char* archive_path) {
  return ForArchive(archive_path, 0, [&](CArchive& node, const ArchiveSelection& selection) {
    *data_base = node.GetDataBase(selection);
    return 1u;
  });
}

std::uint32_t CArchive::ChainRead(void* buffer, const char* archive_path, const char* name,
                                  std::uint32_t offset, std::uint32_t size) {
  return ForArchive(archive_path, kArchiveNotInChain,
                    [&](CArchive& node, const ArchiveSelection& selection) {
                      return node.ReadArchiveEntry(selection, buffer, name, offset, size);
                    });
}

ResultCode CArchive::ChainCopyIndex(std::vector<ArchiveEntryRecord>* records,
                                    const char* archive_path) {
  return ForArchive(archive_path, kArchiveNotInChain,
                    [&](CArchive&, const ArchiveSelection& selection) {
                      if (selection.index) {
                        *records = selection.index->records;
                      } else {
                        // A virtual archive selects without an index, so its list comes back empty
                        // with success.
                        records->clear();
                      }
                      return kResultOk;
                    });
}

// The test and the creation share one lock, so two threads cannot both add a node. An existing
// next node is returned even behind an unloaded one, so unloading a node does not cut off those
// behind it.
CArchive* CArchive::GetOrCreateNext() {
  DCLock guard(&lock_);
  if (!next_ && loaded_) next_ = std::make_unique<CArchive>();
  return next_.get();
}

bool CArchive::AppendNode(std::unique_ptr<CArchive> node) {
  const std::string key = node->GetPath();
  CArchive* last = this;
  for (;;) {
    DCLock guard(&last->lock_);
    if (last->path_ == key) return false;
    // Tested and linked under one lock, so a node that another thread has just added is walked
    // past and not overwritten.
    if (!last->next_) {
      last->next_ = std::move(node);
      return true;
    }
    last = last->next_.get();
  }
}

void CArchive::UnloadNode(bool recursive) {
  std::unique_ptr<CArchive> behind;
  {
    DCLock guard(&lock_);
    loaded_ = false;
    index_.reset();
    file_.reset();
    watch_.Stop();
    if (recursive) behind = std::move(next_);
  }
  // Deleted one after another rather than nested, however long the chain.
  while (behind) {
    // Taking the rest off first leaves the node being deleted without a next_, so the
    // UnloadNode(true) in its destructor goes no deeper. With B, C and D behind this node, B is
    // deleted, then C, then D.
    std::unique_ptr<CArchive> rest;
    {
      DCLock guard(&behind->lock_);
      rest = std::move(behind->next_);
    }
    behind.reset();
    behind = std::move(rest);
  }
}

// Gives up only the node's share of the file; a read in progress keeps its own through its
// selection. The index stays, and the null file_ makes a later selection call RefreshFile once the
// folder is no longer held.
void CArchive::CloseFile() {
  watch_.Stop();
  file_.reset();
}

// Follows next_ directly, because GetOrCreateNext would add a free node behind a loaded last one.
void CArchive::ReleaseHeldFiles() {
  for (CArchive* node = this; node != nullptr;) {
    node->ReleaseHeldFile();
    DCLock guard(&node->lock_);
    node = node->next_.get();
  }
}

void CArchive::ReleaseHeldFile() {
  DCLock guard(&lock_);
  if (index_ && IsArchivePathHeld(index_->open_path)) CloseFile();
}

bool CArchive::IsLoaded() const {
  DCLock guard(&lock_);
  return loaded_;
}

std::string CArchive::GetPath() const {
  DCLock guard(&lock_);
  return path_;
}

// Being loaded, the node lets GetOrCreateNext grow the chain behind it.
void CArchive::SetLoadedPath(std::string key) {
  DCLock guard(&lock_);
  path_ = std::move(key);
  loaded_ = true;
}

void CreateGlobalArchiveChain() { g_global_chain = std::make_unique<CArchive>(); }

void DestroyGlobalArchiveChain() { g_global_chain.reset(); }

CArchive* GetGlobalArchiveChain() { return g_global_chain.get(); }

// Offset 0 with size 0 asks for the whole entry, so the buffer must have room for the size that
// ChainGetEntrySize gives.
std::uint32_t ReadArchiveFile(void* buffer, const char* archive_path, const char* name) {
  CArchive* chain = GetGlobalArchiveChain();
  return chain ? chain->ChainRead(buffer, archive_path, name, 0, 0) : kArchiveNotInChain;
}

}  // namespace kve
