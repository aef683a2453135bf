#include "platform/files/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/files/path.h"
#include "platform/files/posix_handles.h"
#include "platform/system/random.h"

namespace kve::platform {
namespace {

FileError LastError() { return FileError::FromErrno(errno); }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

FileInfo InfoFromStat(const struct stat& status) {
  FileInfo info;
  info.kind = KindOf(status.st_mode);
  info.size = info.kind == EntryKind::kFolder ? 0 : static_cast<std::uint64_t>(status.st_size);
  info.last_write = MakeFileTime(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
  info.read_only = (status.st_mode & 0222) == 0;
  return info;
}

// stat that falls back to the link itself when a symbolic link leads nowhere.
FileResult<struct stat> StatFollowing(const std::string& posix_path) {
  struct stat status;
  if (stat(posix_path.c_str(), &status) == 0) return status;
  int error = errno;
  if (error == ENOENT && lstat(posix_path.c_str(), &status) == 0) return status;
  return FileError::FromErrno(error);
}

// The facts of the name, its target's for a symbolic link.
FileResult<FileInfo> InfoOfName(const std::string& posix_path) {
  FileResult<struct stat> status = StatFollowing(posix_path);
  if (!status) return status.error();
  FileInfo info = InfoFromStat(*status);
  struct stat own;
  info.link = lstat(posix_path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  return info;
}

timespec ToTimespec(FileTime time) {
  constexpr std::int64_t kBillion = 1'000'000'000;
  timespec result;
  std::int64_t seconds = time / kBillion;
  std::int64_t nanoseconds = time % kBillion;
  if (nanoseconds < 0) {
    nanoseconds += kBillion;
    --seconds;
  }
  result.tv_sec = static_cast<time_t>(seconds);
  result.tv_nsec = static_cast<long>(nanoseconds);
  return result;
}

std::string ParentOf(const std::string& posix_path) {
  std::size_t slash = posix_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : posix_path.substr(0, slash);
}

std::string LastComponent(const std::string& posix_path) {
  std::size_t slash = posix_path.rfind('/');
  return slash == std::string::npos ? posix_path : posix_path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileResult<void> CopyContents(int in, int out) {
  bool ranged = true;
  std::vector<char> buffer;
  for (;;) {
    if (ranged) {
      ssize_t moved = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (moved > 0) continue;
      if (moved == 0) return {};
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return LastError();
      }
      ranged = false;  // the file systems cannot do it: copy through memory
      buffer.resize(1 << 18);
    }
    ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (got == 0) return {};
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      done += put;
    }
  }
}

FileResult<void> CopyPosixFile(const std::string& from, const std::string& to, bool replace) {
  Descriptor in(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (in.get() < 0) return LastError();
  struct stat source;
  if (fstat(in.get(), &source) != 0) return LastError();
  if (S_ISDIR(source.st_mode)) return FileError{FileErrorKind::kIsFolder, EISDIR};
  if (!S_ISREG(source.st_mode)) return FileError{FileErrorKind::kOther, ENXIO};
  if (fcntl(in.get(), F_SETFL, fcntl(in.get(), F_GETFL) & ~O_NONBLOCK) != 0) return LastError();

  const mode_t mode = source.st_mode & 07777;
  int out_fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out_fd < 0 && errno == EEXIST && replace) out_fd = open(to.c_str(), O_WRONLY | O_CLOEXEC);
  if (out_fd < 0) return LastError();
  Descriptor out(out_fd);
  struct stat target;
  if (fstat(out.get(), &target) != 0) return LastError();
  if (SameFile(source, target)) return FileError{FileErrorKind::kOther, EINVAL};

  auto fail = [&](FileError error) -> FileResult<void> {
    unlink(to.c_str());
    return error;
  };
  if (ftruncate(out.get(), 0) != 0) return fail(LastError());
  if (FileResult<void> copied = CopyContents(in.get(), out.get()); !copied) {
    return fail(copied.error());
  }
  const timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
  if (fchmod(out.get(), mode) != 0 || futimens(out.get(), times) != 0) return fail(LastError());
  if (!out.Close()) return fail(LastError());
  return {};
}

// The folder part of a listing pattern (up to its last separator) and the name pattern.
std::pair<std::string_view, std::string_view> SplitPattern(std::string_view pattern) {
  std::size_t cut = std::string_view::npos;
  for (std::size_t i = pattern.size(); i > 0; --i) {
    if (IsSeparator(pattern[i - 1]) || (i == 2 && pattern[1] == ':')) {
      cut = i;
      break;
    }
  }
  if (cut == std::string_view::npos) return {".", pattern};
  return {pattern.substr(0, cut), pattern.substr(cut)};
}

// Splits UTF-8 into characters; a byte that starts no valid sequence stands alone.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x06 ? 2
                         : (lead >> 4) == 0x0E ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 1;
    if (i + length > text.size()) length = 1;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        length = 1;
        break;
      }
    }
    result.push_back(text.substr(i, length));
    i += length;
  }
  return result;
}

bool SameCharacter(std::string_view a, std::string_view b) {
  if (a.size() == 1 && b.size() == 1) return FoldAscii(a[0]) == FoldAscii(b[0]);
  return a == b;
}

bool MatchCharacters(const std::vector<std::string_view>& pattern,
                     const std::vector<std::string_view>& name) {
  // Greedy matching that backs up to the last "*" on a mismatch: linear in practice and never
  // exponential.
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == "*") {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() && (pattern[p] == "?" || SameCharacter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == "*") ++p;
  return p == pattern.size();
}

bool NameOrder(const FolderEntry& a, const FolderEntry& b) {
  auto folded_less = [](char x, char y) {
    return static_cast<unsigned char>(FoldAscii(x)) < static_cast<unsigned char>(FoldAscii(y));
  };
  if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                   folded_less)) {
    return true;
  }
  if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                   folded_less)) {
    return false;
  }
  return a.name < b.name;
}

}  // namespace

FileResult<FileInfo> GetFileInfo(std::string_view engine_path) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return path.error();
  return InfoOfName(*path);
}

bool FileExists(std::string_view engine_path) {
  FileResult<FileInfo> info = GetFileInfo(engine_path);
  return info && info->kind == EntryKind::kFile;
}

bool FolderExists(std::string_view engine_path) {
  FileResult<FileInfo> info = GetFileInfo(engine_path);
  return info && info->kind == EntryKind::kFolder;
}

FileResult<void> SetReadOnly(std::string_view engine_path, bool read_only) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return path.error();
  struct stat status;
  if (stat(path->c_str(), &status) != 0) return LastError();
  mode_t mode = status.st_mode & 07777;
  mode = read_only ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  if (chmod(path->c_str(), mode) != 0) return LastError();
  return {};
}

FileResult<FileTimes> GetFileTimes(std::string_view engine_path) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return path.error();
  struct statx status;
  const unsigned int wanted = STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME;
  if (statx(AT_FDCWD, path->c_str(), 0, wanted, &status) != 0) return LastError();
  auto convert = [](const statx_timestamp& stamp) {
    return MakeFileTime(stamp.tv_sec, stamp.tv_nsec);
  };
  FileTimes times;
  times.last_access = convert(status.stx_atime);
  times.last_write = convert(status.stx_mtime);
  times.creation = (status.stx_mask & STATX_BTIME)
                       ? convert(status.stx_btime)
                       : std::min(times.last_write, convert(status.stx_ctime));
  return times;
}

FileResult<void> SetFileTimes(std::string_view engine_path, std::optional<FileTime> last_access,
                              std::optional<FileTime> last_write) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return path.error();
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (last_access) times[0] = ToTimespec(*last_access);
  if (last_write) times[1] = ToTimespec(*last_write);
  if (utimensat(AT_FDCWD, path->c_str(), times, 0) != 0) return LastError();
  return {};
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  const std::vector<std::string_view> name_chars = Characters(name);
  std::vector<std::string_view> pattern_chars = Characters(pattern);
  if (MatchCharacters(pattern_chars, name_chars)) return true;
  const std::size_t count = pattern_chars.size();
  if (count >= 2 && pattern_chars[count - 2] == "." && pattern_chars[count - 1] == "*") {
    pattern_chars.resize(count - 2);
    return MatchCharacters(pattern_chars, name_chars);
  }
  return false;
}

FileResult<std::vector<FolderEntry>> ListFolder(std::string_view engine_pattern) {
  auto [folder_part, name_pattern] = SplitPattern(engine_pattern);
  FileResult<std::string> folder = ResolveEnginePath(folder_part);
  if (!folder) return folder.error();
  FolderStream dir(folder->c_str());
  if (dir.get() == nullptr) return LastError();

  std::vector<FolderEntry> entries;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !MatchesWildcard(name_pattern, name)) continue;
    FileResult<FileInfo> info = InfoOfName(*folder + "/" + std::string(name));
    // An entry removed while the folder is read is simply not listed.
    if (!info) continue;
    entries.push_back(FolderEntry{std::string(name), *info});
    errno = 0;
  }
  if (errno != 0) return LastError();
  std::sort(entries.begin(), entries.end(), NameOrder);
  return entries;
}

FileResult<void> CreateFolder(std::string_view engine_path) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return path.error();
  if (mkdir(path->c_str(), 0777) != 0) return LastError();
  return {};
}

FileResult<std::vector<std::string>> CreateFolderChain(std::string_view engine_path) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return path.error();
  std::vector<std::string> created;
  std::size_t next = 1;
  while (next <= path->size()) {
    std::size_t end = path->find('/', next);
    if (end == std::string::npos) end = path->size();
    std::string prefix = path->substr(0, end);
    next = end + 1;
    struct stat status;
    if (stat(prefix.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return FileError{FileErrorKind::kAlreadyExists, EEXIST};
      continue;
    }
    if (mkdir(prefix.c_str(), 0777) == 0) {
      created.push_back(PosixToEngineFolder(prefix));
      continue;
    }
    // Another process may have made it in between.
    int error = errno;
    if (error == EEXIST && stat(prefix.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      continue;
    }
    return FileError::FromErrno(error);
  }
  return created;
}

FileResult<void> RemoveFile(std::string_view engine_path) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return path.error();
  if (unlink(path->c_str()) != 0) return LastError();
  return {};
}

FileResult<void> RemoveFolder(std::string_view engine_path) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return path.error();
  if (rmdir(path->c_str()) != 0) {
    // Some file systems report a folder with entries as EEXIST.
    if (errno == EEXIST) return FileError{FileErrorKind::kNotEmpty, EEXIST};
    return LastError();
  }
  return {};
}

FileResult<void> Rename(std::string_view from_engine_path, std::string_view to_engine_path,
                        bool replace) {
  FileResult<std::string> from = ResolveEnginePath(from_engine_path);
  if (!from) return from.error();
  FileResult<std::string> to = ResolveEnginePath(to_engine_path);
  if (!to) return to.error();
  struct stat source;
  if (lstat(from->c_str(), &source) != 0) return LastError();

  // When the target resolves to the source itself, the caller is changing the case of its name:
  // take the spelling it gave.
  struct stat target;
  bool target_exists = lstat(to->c_str(), &target) == 0;
  if (target_exists && SameFile(source, target)) {
    FileResult<std::string> spelled = EngineToPosixPath(to_engine_path);
    if (!spelled) return spelled.error();
    std::string parent = ParentOf(*to);
    *to = (parent == "/" ? "" : parent) + "/" + LastComponent(*spelled);
    if (*to == *from) return {};
    replace = true;
  }

  int result =
      renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), replace ? 0 : RENAME_NOREPLACE);
  if (result != 0 && errno == EINVAL && !replace) {
    // The file system cannot refuse to replace by itself.
    if (lstat(to->c_str(), &target) == 0) return FileError{FileErrorKind::kAlreadyExists, EEXIST};
    result = rename(from->c_str(), to->c_str());
  }
  if (result == 0) return {};
  if (errno != EXDEV || !S_ISREG(source.st_mode)) return LastError();

  if (FileResult<void> copied = CopyPosixFile(*from, *to, replace); !copied) return copied;
  if (unlink(from->c_str()) != 0) {
    FileError error = LastError();
    unlink(to->c_str());
    return error;
  }
  return {};
}

FileResult<void> CopyFile(std::string_view from_engine_path, std::string_view to_engine_path,
                          bool replace) {
  FileResult<std::string> from = ResolveEnginePath(from_engine_path);
  if (!from) return from.error();
  FileResult<std::string> to = ResolveEnginePath(to_engine_path);
  if (!to) return to.error();
  return CopyPosixFile(*from, *to, replace);
}

std::string GetTempFolder() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] != '/') folder = "/tmp";
  return PosixToEngineFolder(folder);
}

FileResult<std::string> CreateTempFile(std::string_view engine_folder, std::string_view prefix) {
  for (char c : prefix) {
    if (IsSeparator(c) || c == '\0' || c == ':') return FileError{FileErrorKind::kOther, EINVAL};
  }
  FileResult<std::string> folder = ResolveEnginePath(engine_folder);
  if (!folder) return folder.error();

  std::uint16_t start = 0;
  if (!FillSecureRandom(&start, sizeof start)) start = static_cast<std::uint16_t>(getpid());
  for (unsigned int step = 0; step < 0xFFFF; ++step) {
    // 1 to 0xFFFF: the number 0 is never used.
    unsigned int number = (start + step) % 0xFFFF + 1;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", number);
    std::string path = *folder + "/" + std::string(prefix) + digits + ".tmp";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return PosixToEnginePath(path);
    }
    if (errno != EEXIST) return LastError();
  }
  return FileError{FileErrorKind::kAlreadyExists, EEXIST};
}

FileResult<std::uint64_t> GetFreeSpace(std::string_view engine_path) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return path.error();
  struct statvfs status;
  if (statvfs(path->c_str(), &status) != 0) return LastError();
  return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

FileResult<std::string> GetCurrentFolder() {
  std::unique_ptr<char, decltype(&free)> current(getcwd(nullptr, 0), &free);
  if (!current) return LastError();
  return PosixToEngineFolder(current.get());
}

FileResult<void> SetCurrentFolder(std::string_view engine_path) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return path.error();
  if (chdir(path->c_str()) != 0) return LastError();
  return {};
}

FileResult<std::string> GetExecutablePath() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return LastError();
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return PosixToEnginePath(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace kve::platform
