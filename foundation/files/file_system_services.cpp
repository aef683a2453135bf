/*
 * Gives scripts and the installer file operations that take multibyte names and answer with plain
 * numbers. Each entry point first turns its path into UTF-8 and then works through the platform
 * layer, whose error results become return codes here. Both listings gather names into a vector
 * and share one packing step, which also serves callers that only measure. Writing a data file is
 * confined to a set of allowed folders, checked before the file is opened.
 */
#include "foundation/files/file_system_services.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/compose_utf8_path.h"
#include "foundation/files/created_folders.h"
#include "foundation/files/drive_services.h"
#include "foundation/files/engine_folders.h"
#include "foundation/files/path_confinement.h"
#include "platform/files/file.h"
#include "platform/files/file_system.h"
#include "platform/files/unbuffered_read.h"

namespace kve {
namespace {

std::string Utf8(const char* text) { return ComposeUtf8Path(text, false, nullptr).value_or(""); }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A recursive listing goes at most this many folders down. It never descends through a symbolic
// link, so a link back up cannot make it loop.
constexpr std::uint32_t kMaxListingDepth = 64;

// Collects prefix + name for the matching files below the folder of the pattern.
void CollectFiles(std::vector<std::string>* names, const std::string& folder,
                  const std::string& file_pattern, bool recurse, const std::string& prefix,
                  std::uint32_t max_count, std::uint32_t depth = 0) {
  // A max_count of 0 means no limit, so it must be ruled out before the sizes are compared.
  auto full = [&] { return max_count != 0 && names->size() >= max_count; };
  if (full()) return;
  platform::FileResult<std::vector<platform::FolderEntry>> files =
      platform::ListFolder(folder + file_pattern);
  if (files) {
    for (const platform::FolderEntry& entry : *files) {
      if (full()) return;
      if (entry.info.kind == platform::EntryKind::kFile) names->push_back(prefix + entry.name);
    }
  }
  // The starting folder has depth 0, so folders down to depth 64 are searched and nothing below
  // them.
  if (!recurse || depth >= kMaxListingDepth) return;
  // Listed again with "*", because a child folder's name need not match the file pattern: "*.txt"
  // would miss a folder "a".
  platform::FileResult<std::vector<platform::FolderEntry>> children =
      platform::ListFolder(folder + "*");
  if (!children) return;
  for (const platform::FolderEntry& entry : *children) {
    if (entry.info.kind != platform::EntryKind::kFolder || entry.info.link) continue;
    // For the pattern "data\*.txt" and a child "a", this searches "data\a\*.txt" and reports a
    // match as "a\x.txt" after the caller's prefix. All levels share one names vector, so
    // max_count limits the whole listing.
    CollectFiles(names, folder + entry.name + "\\", file_pattern, true, prefix + entry.name + "\\",
                 max_count, depth + 1);
  }
}

// Scripts write data files only into the game folder, the save folder and the user's special
// folders that scripts are told of.
bool IsWritableForScripts(const std::string& path) {
  const EngineFolders folders = GetEngineFolders();
  for (const std::string* folder : {&folders.game_folder, &folders.save_folder}) {
    // A folder that is not set is skipped, so an empty string is never used as an allowed folder.
    if (!folder->empty() && IsInsideFolder(path, *folder)) return true;
  }
  for (std::uint32_t kind = 0; kind <= kLastSpecialFolderKind; ++kind) {
    std::string folder;
    if (GetSpecialFolderPathForUser(&folder, kind) != 0 && IsInsideFolder(path, folder)) {
      return true;
    }
  }
  return false;
}

// Writes the names NUL-separated; -1 when they do not fit.
std::int32_t PackNames(const std::vector<std::string>& names, char* out, std::uint32_t* bytes,
                       std::uint32_t size) {
  // Summed in 64 bits so that the comparison with size cannot wrap. The names "a.txt" and "b" need
  // 6 + 2 = 8 bytes with their NULs.
  std::uint64_t needed = 0;
  for (const std::string& name : names) needed += name.size() + 1;
  // Set before the fit test, so a caller that gets -1 still learns how large a buffer to bring.
  if (bytes != nullptr) *bytes = static_cast<std::uint32_t>(needed);
  if (out == nullptr) return static_cast<std::int32_t>(names.size());
  if (needed > size) return -1;
  for (const std::string& name : names) {
    std::memcpy(out, name.c_str(), name.size() + 1);
    out += name.size() + 1;
  }
  return static_cast<std::int32_t>(names.size());
}

}  // namespace

bool IsAbsolutePath(const char* path) {
  // The test for an empty string keeps path[1] from being read past the NUL. Only the second byte
  // is compared with ":", so "C:x" counts as absolute too.
  return path != nullptr && (path[0] == '\\' || (path[0] != '\0' && path[1] == ':'));
}

std::uint32_t WriteDataFile(const char* name, const void* data, std::uint32_t size) {
  std::string path = Utf8(name);
  if (!IsAbsolutePath(path.c_str())) path = GetEngineFolders().data_folder + path;
  // Must come after the data folder is prepended, so that the full path is judged, and before the
  // open, which would already empty an existing file.
  if (!IsWritableForScripts(path)) return 0;
  platform::FileResult<platform::File> file =
      platform::File::Open(path, platform::OpenMode::kCreateAlways);
  if (!file) return 0;
  platform::FileResult<std::size_t> written = file->Write(data, size);
  // A result of 0 can mean a refused path, a failed open, a failed write or simply a size of 0.
  return written ? static_cast<std::uint32_t>(*written) : 0;
}

std::uint32_t GetFileTimesByName(const char* path, platform::FileTime* creation,
                                 platform::FileTime* last_access, platform::FileTime* last_write) {
  platform::FileResult<platform::FileTimes> times = platform::GetFileTimes(Utf8(path));
  if (!times) return 0;
  if (creation != nullptr) *creation = times->creation;
  if (last_access != nullptr) *last_access = times->last_access;
  if (last_write != nullptr) *last_write = times->last_write;
  return 1;
}

std::uint32_t SetFileTimesByName(const char* path, const platform::FileTime*,
                                 const platform::FileTime* last_access,
                                 const platform::FileTime* last_write) {
  std::optional<platform::FileTime> access;
  std::optional<platform::FileTime> write;
  if (last_access != nullptr) access = *last_access;
  if (last_write != nullptr) write = *last_write;
  std::string file_path = Utf8(path);
  // The file must be one that may be written.
  if (!platform::File::Open(file_path, platform::OpenMode::kReadWrite)) return 0;
  return platform::SetFileTimes(file_path, access, write) ? 1 : 0;
}

std::int32_t EnumerateFileNames(char* out, std::uint32_t* bytes, std::uint32_t size,
                                const char* pattern, bool recurse, const char* prefix,
                                std::uint32_t max_count) {
  std::string pattern_text = Utf8(pattern);
  std::string folder = FolderPart(pattern_text);
  std::vector<std::string> names;
  // The rest of the pattern after its folder part is the file pattern, which is applied unchanged
  // at every level of the recursion.
  CollectFiles(&names, folder, pattern_text.substr(folder.size()), recurse, Utf8(prefix),
               max_count);
  return PackNames(names, out, bytes, size);
}

std::int32_t ListChildFolders(char* out, std::uint32_t size, const char* pattern,
                              std::uint32_t max_count) {
  platform::FileResult<std::vector<platform::FolderEntry>> entries =
      platform::ListFolder(Utf8(pattern));
  std::vector<std::string> names;
  // A listing that fails counts as an empty one, so the result is then 0, not an error.
  if (entries) {
    for (const platform::FolderEntry& entry : *entries) {
      if (max_count != 0 && names.size() >= max_count) break;
      if (entry.info.kind == platform::EntryKind::kFolder) names.push_back(entry.name);
    }
  }
  std::uint32_t bytes = 0;
  std::int32_t count = PackNames(names, out, &bytes, size);
  // The return value changes its meaning with out: for the folders "bg" and "se" it is 6 bytes
  // when measuring and 2 names when filling.
  return out == nullptr ? static_cast<std::int32_t>(bytes) : count;
}

std::uint32_t IsFolderWritable(const char* folder) {
  std::string path = Utf8(folder);
  CreatedFolderRecord record;
  bool writable = CreateFolderPath(&record, path.c_str()) != 0;
  if (writable) {
    // Reset to false, so that having the folder is not enough: only a completed write and
    // read-back set it again.
    writable = false;
    platform::FileResult<std::string> temp = platform::CreateTempFile(path, "KVE");
    if (temp) {
      static constexpr char kProbe[] = "KVE";
      {
        platform::FileResult<platform::File> file =
            platform::File::Open(*temp, platform::OpenMode::kReadWrite);
        // Close is part of the test, so an error reported only when closing also counts as not
        // writable. The inner block ends the file object's life before the file is opened again
        // for reading.
        writable = file && file->Write(kProbe, sizeof kProbe) && file->Close();
      }
      if (writable) {
        char back[sizeof kProbe] = {};
        platform::FileResult<platform::File> file =
            platform::File::Open(*temp, platform::OpenMode::kRead);
        platform::FileResult<std::size_t> got =
            file ? file->Read(back, sizeof back) : platform::FileResult<std::size_t>(file.error());
        // The length is compared as well as the content, so a write that stored only part of the 4
        // probe bytes, NUL included, is caught here.
        writable = got && *got == sizeof back && std::memcmp(back, kProbe, sizeof back) == 0;
      }
      (void)platform::RemoveFile(*temp);
    }
  }
  // Runs whatever the outcome, and after the temporary file is removed, since a folder that still
  // held it would not be empty.
  RemoveCreatedFolders(&record);
  FreeInstallRecord(&record);
  return writable ? 1 : 0;
}

std::int32_t ReadFileUnbuffered(std::vector<std::uint8_t>& data, const char* path,
                                std::uint32_t size) {
  std::string file_path = Utf8(path);
  // Stricter than IsAbsolutePath for drives, as a letter must precede the colon. A single leading
  // "\" or "/" counts as a path from the root, while two leading separators give 8.
  bool drive_path = file_path.size() >= 2 && IsLetter(file_path[0]) && file_path[1] == ':';
  bool root_path = !file_path.empty() && (file_path[0] == '\\' || file_path[0] == '/') &&
                   !(file_path.size() >= 2 && (file_path[1] == '\\' || file_path[1] == '/'));
  if (!drive_path && !root_path) return 8;
  platform::FileResult<std::vector<std::uint8_t>> read = platform::ReadUnbuffered(file_path, size);
  if (!read) {
    // Not found, access denied and a folder in place of a file all give 1; other errors give -1.
    // In either case data keeps its old contents.
    return read.error().kind == platform::FileErrorKind::kNotFound ||
                   read.error().kind == platform::FileErrorKind::kAccessDenied ||
                   read.error().kind == platform::FileErrorKind::kIsFolder
               ? 1
               : -1;
  }
  data = std::move(*read);
  return 0;
}

}  // namespace kve
