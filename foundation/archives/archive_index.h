// The index of one archive as a node of the archive chain keeps it: every entry as a 128-byte
// record whose name is UTF-8 with the ASCII letters lowered, whichever index form the archive
// has. An index never changes once read; nodes share it with the threads that are reading
// through it, so that unloading a node never pulls it away from under a read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/archives/archive_format.h"
#include "foundation/archives/name_table.h"
#include "foundation/engine/result_code.h"
#include "foundation/files/file_dx.h"

namespace kve {

struct ArchiveIndex {
  std::string open_path;          // the archive's path as given, UTF-8, for opening the file
  std::u16string open_path_wide;  // the same as UTF-16
  std::uint32_t data_base = 0;    // file offset of the data area
  std::vector<ArchiveEntryRecord> records;
  // The first record of each whole name key (Utf8LookupKey). A record's name field holds the
  // same key, cut at a character boundary when its UTF-8 form does not fit 95 bytes; lookups use
  // these.
  Utf8NameTable first_by_key;

  // The first record whose name has this key, or null.
  const ArchiveEntryRecord* Find(std::string_view key) const;
};

// Reads and checks the index of the archive at a multibyte path (the codes are those of the
// archive chain): 0x80000001 when the file does not open; 0x80000002 for a short header, an
// unknown signature, an index that runs past the end of the file or whose data area would
// start beyond 32 bits, or a name without its NUL.
// When asked, also hands back the file the index was read from, still open.
ResultCode ReadArchiveIndex(const char* path, std::shared_ptr<const ArchiveIndex>* index,
                            std::shared_ptr<CFileDX>* file = nullptr);
// The same from a file already opened at that path and not yet read from.
ResultCode ReadArchiveIndexFrom(CFileDX& file, const char* path,
                                std::shared_ptr<const ArchiveIndex>* index);

}  // namespace kve
