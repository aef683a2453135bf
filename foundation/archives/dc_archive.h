// DCArchive: the reader of one "TALVEN ARC20" archive (also signed "DORAPGGEFA10") with UTF-16
// names. It keeps the index in a hash table and the archive file open, and every call first makes
// sure that both are current: when the file or its name has changed since the last look (a
// notice of the system's file watch, or every time where no watch can be had), the archive is
// opened afresh and its index reloaded if the last-write time differs. An unchanged archive
// costs one positioned read per Read. The sound library and the movie player open their
// archive entries through it.
//
// Threads: the check and the lookups run under the object's lock; file reads run outside it,
// on the open file of the last check (a later check swaps in a new one without disturbing them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/archives/name_table.h"
#include "foundation/engine/result_code.h"
#include "foundation/files/dc_file.h"
#include "foundation/threads/dc_lock.h"
#include "platform/files/file_time.h"
#include "platform/files/file_watch.h"

namespace kve {

inline constexpr ResultCode kDCArchiveOpenFailed = 0x80000000;  // not access denied; or no time
inline constexpr ResultCode kDCArchiveNotFound = 0x80000001;    // index file or entry
inline constexpr ResultCode kDCArchiveBadHeader = 0x80000002;   // header, count or a name
inline constexpr ResultCode kDCArchiveShortRead = 0x80000003;   // index or data
inline constexpr ResultCode kDCArchiveRangePastEntry = 0x80000004;
inline constexpr ResultCode kDCArchiveSizePastEntry = 0x80000005;

inline constexpr std::uint32_t kDCArchiveMaxEntries = 65536;

class DCArchive {
 public:
  DCArchive() = default;
  virtual ~DCArchive() = default;
  DCArchive(const DCArchive&) = delete;
  DCArchive& operator=(const DCArchive&) = delete;

  // Each operation first brings the index up to date (LoadIndex on the archive's path) and
  // returns its error, if any. Names are compared with the ASCII letters folded.

  // 0 when the entry exists, else 0x80000001.
  virtual ResultCode Exists(const char16_t* name);
  // As Exists; on success hands back this object, through which the caller then reads.
  virtual ResultCode Open(DCArchive** archive, const char16_t* name);
  // The entry's offset (low half) and size (high half).
  virtual ResultCode GetEntry(std::uint64_t* entry, const char16_t* name);
  virtual ResultCode GetSize(std::uint32_t* size, const char16_t* name);
  // Reads size bytes (0: the whole entry) starting offset bytes into the entry; 0 when all were
  // read. 0x80000005 size beyond the entry, 0x80000004 offset + size beyond it (so size 0 with
  // an offset is refused), 0x80000003 a short read.
  virtual ResultCode Read(void* buffer, const char16_t* name, std::uint32_t offset,
                          std::uint32_t size);

  // Loads the index of the archive at the path, unless it is already loaded from that path
  // (letter case aside) and the file's last-write time has not changed; the file is opened
  // afresh either way, so this call sees every change made before it. 0x80000001 the file
  // does not open, 0x80000000 its time cannot be read, 0x80000002 a short header, an unknown
  // signature, a count outside 1..65536 or a name without its NUL, 0x80000003 a short index.
  // A failed load keeps nothing of the new file.
  ResultCode LoadIndex(const char16_t* path);

  // Closes the archive file and stops watching it when it lies below a held folder
  // (ArchiveFolderHold); until the hold goes, every call answers 0x80000001.
  void ReleaseIfHeld();

  // True when the header's signature is one of the two and its count lies in 1..65536.
  static bool CheckSignature(const std::uint8_t* header);

 private:
  ResultCode LoadIndexLocked(const std::u16string& path);
  // The entry (offset low, size high) or kDCArchiveNotFound, after bringing the index up to date.
  ResultCode FindLocked(const char16_t* name, std::uint64_t* entry);
  void CloseFile();

  DCLock lock_;
  std::u16string open_path_;  // as given, for opening
  std::u16string path_key_;
  platform::FileTime last_write_ = 0;
  std::uint64_t data_base_ = 0;
  NameTable names_;  // entry (offset low, size high) by name
  // The archive as opened by the last check, shared with the reads still going on.
  std::shared_ptr<const DCFile> file_;
  platform::FileWatch watch_;
};

}  // namespace kve
