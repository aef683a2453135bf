/*
 * Explains where a data file was looked for and why it could not be used, by repeating the search
 * step by step. TraceDataFile checks the data folder, then the plain file, then the archive, and
 * stops at the first answer. For an archive that exists, ArchiveCause reads the index and compares
 * the entry's extent with the file size. An empty cause means that these checks found no problem.
 */
#include "foundation/files/data_file_trace.h"

#include <vector>

#include "foundation/archives/archive_chain.h"
#include "foundation/archives/lookup_key.h"
#include "foundation/files/engine_folders.h"
#include "platform/files/file_system.h"
#include "platform/files/path.h"

namespace kve {
namespace {

std::string Shown(const std::string& engine_path) {
  platform::FileResult<std::string> path = platform::EngineToPosixPath(engine_path);
  return path ? path.value() : engine_path;
}

// Why the archive cannot give the entry; empty when it can.
std::string ArchiveCause(const std::string& archive_path, const std::string& name) {
  platform::FileResult<platform::FileInfo> info = platform::GetFileInfo(archive_path);
  // Asked first, since an empty file has no index either and would get the vaguer message below.
  if (info && info.value().size == 0) return "damaged archive: the file is empty";
  CArchive chain;
  std::vector<ArchiveEntryRecord> records;
  if (chain.ChainCopyIndex(&records, archive_path.c_str()) != kResultOk) {
    return "damaged archive: its index is not one the engine reads";
  }
  std::uint32_t data_base = 0;
  (void)chain.ChainGetDataBase(&data_base, archive_path.c_str());
  const std::uint64_t file_size = info ? info.value().size : 0;
  const std::string key = Utf8LookupKey(name.c_str());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ArchiveEntryRecord& record = records[i];
    if (Utf8LookupKey(record.name) != key) continue;
    // Widened to 64 bits so that the sum does not wrap at 4 GB. With a data base of 4096, offset
    // 1000 and size 500 the entry ends at byte 5596, so a file of 5500 bytes is reported as
    // damaged.
    const std::uint64_t start = std::uint64_t{data_base} + record.offset;
    if (start + record.size > file_size) {
      return "damaged archive: entry " + std::to_string(i + 1) + " (" + record.name + ") claims " +
             std::to_string(record.size) + " bytes at byte " + std::to_string(start) +
             ", past the end of the file at byte " + std::to_string(file_size);
    }
    return "";
  }
  return "the archive has no entry " + name;
}

}  // namespace

DataFileTrace TraceDataFile(const char* archive, const char* name) {
  const EngineFolders folders = GetEngineFolders();
  const std::string file = name != nullptr ? name : "";
  if (!platform::FolderExists(folders.data_folder)) {
    return {Shown(folders.data_folder), "no such folder"};
  }
  const std::string plain = folders.data_folder + file;
  // A plain file settles the answer even when an archive is given, so the archive is not looked
  // at.
  if (platform::FileExists(plain)) {
    platform::FileResult<platform::FileInfo> info = platform::GetFileInfo(plain);
    return {Shown(plain), info && info.value().size == 0 ? "an empty file" : ""};
  }
  if (archive == nullptr) return {Shown(plain), "no such file"};
  const std::string archive_path = folders.data_folder + archive;
  if (!platform::FileExists(archive_path)) {
    return {Shown(archive_path), "no such file or folder, and no plain file " + Shown(plain)};
  }
  return {Shown(archive_path), ArchiveCause(archive_path, file)};
}

}  // namespace kve
