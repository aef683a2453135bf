// CArchive: the archive chain. Each node serves the index of one archive file and reads of its
// entries; nodes are chained so that one chain answers for every archive the game names, by
// (archive path, entry name). A node is free (no path), loaded (its index in memory), or
// unloaded (path kept, index dropped: it reloads the same archive when next asked for it and is
// skipped for any other). The chain only grows behind loaded nodes.
//
// Archive paths and entry names are multibyte (Shift-JIS or UTF-8) in the engine's Windows path
// form. Both are compared as lookup keys: converted to UTF-8 with the ASCII letters lowered. A
// node opens its file by the path as it was asked for, since the file system may not fold case.
//
// A loaded node keeps its archive file open and reads each entry with one positioned read. It
// watches the file: when the file or its name may have changed (a notice of the system's file
// watch, or every time where no watch can be had), the next selection opens the file afresh and
// reloads the index if the last-write time differs, so a replaced archive is never read through
// the old index. When the file no longer opens, or its new index is refused, the node keeps its
// index and its reads answer 0x80000010 until the file serves again. While its folder is held
// (ArchiveFolderHold) the node keeps the file closed and its reads answer 0x80000010 too.
//
// Threads: the main thread and the background loader share the global chain. A node's
// selection, node creation, linking and unloading hold the node's lock; a selection hands the
// loaded index to the operation that follows as shared ownership, so an unload on one thread
// never frees an index that another thread is reading through. Nodes themselves live until the
// chain is deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/archives/archive_format.h"
#include "foundation/archives/archive_index.h"
#include "foundation/engine/result_code.h"
#include "foundation/threads/dc_lock.h"
#include "platform/files/file_time.h"
#include "platform/files/file_watch.h"

namespace kve {

inline constexpr ResultCode kArchiveIndexNotOpened = 0x80000001;
inline constexpr ResultCode kArchiveBadIndex = 0x80000002;    // short, unknown or hostile index
inline constexpr ResultCode kArchiveNotInChain = 0x80000010;  // or its file did not open for a read
inline constexpr ResultCode kArchiveNoEntry = 0x80000020;
inline constexpr ResultCode kArchiveRangePastEntry = 0x80000030;
inline constexpr ResultCode kArchiveSizePastEntry = 0x80000040;

// Opens tried while another process holds the archive file, 1 ms apart.
inline constexpr std::uint32_t kArchiveChainOpenRetries = 4000;

// What a node's selection hands to the operation that follows it on the same node.
struct ArchiveSelection {
  std::shared_ptr<const ArchiveIndex> index;  // a plain node: its loaded index
  std::shared_ptr<const DCFile> file;         // and its archive file, null when it did not open
  std::string folder;  // a virtual archive: the folder part of the request, UTF-8
};

class CArchive {
 public:
  CArchive() = default;
  // Unloads and deletes this node and every node behind it.
  virtual ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  // Node operations. The operations after SelectArchive work on what it selected.

  // Unloads the node that takes the path (a free node loads it first), walking on along the
  // chain otherwise: 0, or 0x80000010 when the chain ends.
  virtual ResultCode Unload(const char* archive_path);
  virtual std::uint32_t GetDataBase(const ArchiveSelection& selection);
  // 1 when the entry exists, copying its record when asked; 0 otherwise.
  virtual std::uint32_t FindEntry(const ArchiveSelection& selection, ArchiveEntryRecord* record,
                                  const char* name);
  virtual std::uint32_t Exists(const ArchiveSelection& selection, const char* name);
  // As Exists; when found and asked, also the path of the archive file that holds the entry.
  virtual std::uint32_t ExistsWithPath(const ArchiveSelection& selection, std::string* path,
                                       const char* name);
  // Reads size bytes (0: up to the end of the entry) at offset inside the entry into buffer.
  // Returns the bytes read, or 0x80000020 no such entry, 0x80000010 the file did not open,
  // 0x80000040 size (or offset, when size is 0) beyond the entry, 0x80000030 offset + size
  // beyond the entry.
  virtual std::uint32_t ReadArchiveEntry(const ArchiveSelection& selection, void* buffer,
                                         const char* name, std::uint32_t offset,
                                         std::uint32_t size);
  // The entry's size, or 0x80000020.
  virtual std::uint32_t GetEntrySize(const ArchiveSelection& selection, const char* name);
  // 1 with the entry's value at 104, 0 when there is no such entry.
  virtual std::uint32_t GetEntryField104(const ArchiveSelection& selection, std::uint64_t* value,
                                         const char* name);
  // 1 when this node serves the archive: a loaded node serves its own path; a free node, or an
  // unloaded one asked for its own path, loads the index and serves it when that succeeds.
  virtual std::uint32_t SelectArchive(const char* archive_path, ArchiveSelection* selection);

  // Chain operations: the first node that takes the archive answers; the last answer in each
  // comment is the one when no node takes it.
  std::uint32_t ChainFindEntry(ArchiveEntryRecord* record, const char* archive_path,
                               const char* name);                         // 0
  std::uint32_t ChainExists(const char* archive_path, const char* name);  // 0
  std::uint32_t LocateEntryInChain(std::string* path, const char* archive_path,
                                   const char* name);                           // 0
  std::uint32_t ChainGetEntrySize(const char* archive_path, const char* name);  // 0x80000010
  std::uint32_t ChainGetEntryField104(std::uint64_t* value, const char* archive_path,
                                      const char* name);                               // 0
  std::uint32_t ChainGetDataBase(std::uint32_t* data_base, const char* archive_path);  // 0
  std::uint32_t ChainRead(void* buffer, const char* archive_path, const char* name,
                          std::uint32_t offset, std::uint32_t size);  // 0x80000010
  // Every record of the archive's index, in index order; 0 or 0x80000010.
  ResultCode ChainCopyIndex(std::vector<ArchiveEntryRecord>* records, const char* archive_path);

  // The next node; a loaded node without one gets a new free node behind it; null at the end
  // of the chain behind a node that is not loaded.
  CArchive* GetOrCreateNext();
  // Links a node at the end of the chain, which then owns it; false (the node is deleted) when
  // a node of the chain already has its path.
  bool AppendNode(std::unique_ptr<CArchive> node);
  // Drops the index and keeps the path. The recursive form also deletes every node behind this
  // one; only while no other thread uses the chain.
  void UnloadNode(bool recursive);
  // Closes the archive files that this node and every node behind it have open below a held
  // folder (ArchiveFolderHold), and stops watching them.
  void ReleaseHeldFiles();

  bool IsLoaded() const;
  // The node's path key; empty for a free node.
  std::string GetPath() const;

 protected:
  // ReleaseHeldFiles for this node alone; a virtual archive releases its inner chain.
  virtual void ReleaseHeldFile();
  // For nodes that stand for an archive of their own making: sets the path key and marks the
  // node loaded without an index.
  void SetLoadedPath(std::string key);

 private:
  // Reads the archive's index into this node (lock held); the path is stored only on success,
  // so a refused index leaves a free node free.
  ResultCode LoadArchiveIndex(const char* archive_path, std::string key);
  // Opens the loaded archive afresh (lock held), reloading the index when the file's last-write
  // time has changed.
  void RefreshFile();
  // Closes the archive file and stops watching it (lock held).
  void CloseFile();
  template <typename Operation>
  std::uint32_t ForArchive(const char* archive_path, std::uint32_t none, Operation operation);

  mutable DCLock lock_;
  bool loaded_ = false;
  std::string path_;  // key of the archive's path; empty while the node is free
  std::shared_ptr<const ArchiveIndex> index_;
  // The archive as opened by the last check, shared with the reads still going on.
  std::shared_ptr<const DCFile> file_;
  platform::FileTime last_write_ = 0;
  platform::FileWatch watch_;
  std::unique_ptr<CArchive> next_;
};

// The engine's archive chain: an empty head made at start-up and deleted with all its nodes at
// shutdown, on the main thread.
void CreateGlobalArchiveChain();
void DestroyGlobalArchiveChain();
CArchive* GetGlobalArchiveChain();

// A whole entry read through the global chain (0x80000010 when there is none).
std::uint32_t ReadArchiveFile(void* buffer, const char* archive_path, const char* name);

}  // namespace kve
