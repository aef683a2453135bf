/*
 * Works on the entries of a folder through its open descriptor, so that a name is looked up in
 * that very folder and not along a path that may have changed. OpenFolder::Open and OpenChild go
 * down one component at a time and refuse links below the base folder. FindEntryBelow walks with
 * OpenChild, adds matching without letter case and hands back the parent still open, which
 * RemoveBelow then uses for the removal. ReplaceInFolder builds a file beside the old one and
 * renames it into place. Errors come from errno, which has to be read before the next system call.
 */
#include "platform/files/open_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/path.h"

namespace kve::platform {

// Carries descriptors between File and the system calls here. Adopt wraps a freshly opened one;
// Get only lends it, so callers here do not close what it returns.
struct FileDescriptorAccess {
  static File Adopt(int descriptor) { return File(descriptor); }
  static int Get(const File& file) { return file.descriptor_; }
};

namespace {

// The code is 0 because the refusal is this layer's own verdict and not an errno value.
FileError Refused() { return FileError{FileErrorKind::kAccessDenied, 0}; }
FileError LastError() { return FileError::FromErrno(errno); }

EntryStatus StatusOf(const struct stat& info) {
  EntryStatus status;
  if (S_ISREG(info.st_mode)) {
    status.kind = NameKind::kFile;
  } else if (S_ISDIR(info.st_mode)) {
    status.kind = NameKind::kFolder;
  } else if (S_ISLNK(info.st_mode)) {
    status.kind = NameKind::kLink;
  } else {
    status.kind = NameKind::kOther;
  }
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.last_write = MakeFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  // The mask drops the file type, which kind already tells, and keeps the permission, set-id and
  // sticky bits.
  status.mode = info.st_mode & 07777;
  return status;
}

timespec ToTimespec(FileTime time) {
  timespec spec{};
  spec.tv_sec = time / 1000000000;
  spec.tv_nsec = time % 1000000000;
  // The division rounds toward zero, but the system takes tv_nsec only from 0 to 999999999. A time
  // of -1 first gives 0 s and -1 ns, then -1 s and 999999999 ns.
  if (spec.tv_nsec < 0) {
    spec.tv_nsec += 1000000000;
    --spec.tv_sec;
  }
  return spec;
}

}  // namespace

// The length 3 is given so that the null byte counts as one of the characters searched for. A name
// holding one would end early at c_str, and the call would act on a shorter name than the one
// checked.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

OpenFolder::~OpenFolder() {
  if (descriptor_ >= 0) close(descriptor_);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : descriptor_(other.descriptor_) {
  // A descriptor of -1 means nothing is owned. Without this both objects would close the same
  // descriptor.
  other.descriptor_ = -1;
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  // Moving a folder onto itself would otherwise close its descriptor and leave it with -1.
  if (this != &other) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

FileResult<OpenFolder> OpenFolder::Open(std::string_view engine_folder, std::string_view below) {
  FileResult<std::string> base = ResolveEnginePath(engine_folder);
  if (!base) return base.error();
  OpenFolder folder(open(base->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.is_open()) return LastError();
  // With "a\b" the rounds take "a" (start 0, end 1) and "b" (start 2, end 3); start is then 4,
  // past the size 3, and the loop ends. An empty below leaves at the first break, and the base
  // folder itself is returned.
  std::size_t start = 0;
  while (start <= below.size()) {
    std::size_t end = below.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = below.size();
    const std::string name(below.substr(start, end - start));
    start = end + 1;
    if (name.empty() && end == below.size()) break;  // a closing separator, or nothing below
    // An empty name that gets this far comes from a leading or doubled separator, and is refused
    // like "." and "..".
    if (!IsPlainName(name)) return Refused();
    const int next =
        openat(folder.descriptor_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // A link on the way (O_NOFOLLOW gives ELOOP, or ENOTDIR for a link to a file).
      const int code = errno;
      struct stat info {};
      if (fstatat(folder.descriptor_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        return Refused();
      }
      return FileError::FromErrno(code);
    }
    // The assignment closes the parent's descriptor, which was needed only to open this child.
    folder = OpenFolder(next);
  }
  return folder;
}

FileResult<EntryStatus> OpenFolder::Status(std::string_view name) const {
  if (!IsPlainName(name)) return Refused();
  struct stat info {};
  if (fstatat(descriptor_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // A missing name is an answer, not an error: the default EntryStatus has kind kMissing. Other
    // failures are reported, so callers must check the result before the kind.
    if (errno == ENOENT) return EntryStatus{};
    return LastError();
  }
  return StatusOf(info);
}

FileResult<File> OpenFolder::OpenForRead(std::string_view name) const {
  if (!IsPlainName(name)) return Refused();
  const int fd = openat(descriptor_, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // With O_NOFOLLOW a link as the name fails with ELOOP, which is turned into the refusal callers
  // expect for links.
  if (fd < 0) return errno == ELOOP ? Refused() : LastError();
  File file = FileDescriptorAccess::Adopt(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0) return LastError();
  // Opening a folder read-only succeeds on Linux, so it has to be told apart here.
  if (S_ISDIR(info.st_mode)) return FileError{FileErrorKind::kIsFolder, EISDIR};
  return file;
}

FileResult<File> OpenFolder::CreateUnnamed() const {
  const int fd = openat(descriptor_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return LastError();
  return FileDescriptorAccess::Adopt(fd);
}

FileResult<void> OpenFolder::NameUnnamed(const File& file, std::string_view name) const {
  if (!IsPlainName(name)) return Refused();
  // The file has no name to link from, but its entry under /proc/self/fd leads to it.
  // AT_SYMLINK_FOLLOW is essential: without it linkat would try to link the proc entry itself.
  const std::string proc = "/proc/self/fd/" + std::to_string(FileDescriptorAccess::Get(file));
  if (linkat(AT_FDCWD, proc.c_str(), descriptor_, std::string(name).c_str(), AT_SYMLINK_FOLLOW) !=
      0) {
    return LastError();
  }
  return {};
}

FileResult<File> OpenFolder::CreateNew(std::string_view name, std::uint32_t mode) const {
  if (!IsPlainName(name)) return Refused();
  // O_EXCL makes the check for the name and the creation one step, so an existing file is never
  // opened by mistake. The process's umask still takes bits away from mode.
  const int fd = openat(descriptor_, std::string(name).c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return LastError();
  return FileDescriptorAccess::Adopt(fd);
}

FileResult<void> OpenFolder::Link(std::string_view existing, std::string_view new_name) const {
  if (!IsPlainName(existing) || !IsPlainName(new_name)) return Refused();
  if (linkat(descriptor_, std::string(existing).c_str(), descriptor_, std::string(new_name).c_str(),
             0) != 0) {
    return LastError();
  }
  return {};
}

FileResult<void> OpenFolder::Rename(std::string_view from, std::string_view to) const {
  if (!IsPlainName(from) || !IsPlainName(to)) return Refused();
  if (renameat(descriptor_, std::string(from).c_str(), descriptor_, std::string(to).c_str()) != 0) {
    return LastError();
  }
  return {};
}

FileResult<void> OpenFolder::Remove(std::string_view name) const {
  if (!IsPlainName(name)) return Refused();
  if (unlinkat(descriptor_, std::string(name).c_str(), 0) != 0) return LastError();
  return {};
}

FileResult<void> OpenFolder::RemoveFolder(std::string_view name) const {
  if (!IsPlainName(name)) return Refused();
  FileResult<EntryStatus> status = Status(name);
  if (!status) return status.error();
  // Asked beforehand to give a link its own refusal; unlinkat would only say that it is not a
  // folder. A missing name passes on and gets its error from unlinkat.
  if (status->kind == NameKind::kLink) return Refused();
  if (unlinkat(descriptor_, std::string(name).c_str(), AT_REMOVEDIR) != 0) return LastError();
  return {};
}

FileResult<void> OpenFolder::SyncFileSystem() const {
  if (syncfs(descriptor_) != 0) return LastError();
  return {};
}

FileResult<void> OpenFolder::MakeWritable(std::string_view name) const {
  if (!IsPlainName(name)) return Refused();
  const int fd = openat(descriptor_, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? Refused() : LastError();
  struct stat info {};
  // Reading and changing the mode through one descriptor keeps both on the same entry. The owner's
  // write bit is added to what is there: 0444 becomes 0644.
  const bool done = fstat(fd, &info) == 0 && fchmod(fd, (info.st_mode & 07777) | S_IWUSR) == 0;
  // Taken before close, which may change errno. It means something only when done is false.
  const FileError error = LastError();
  close(fd);
  if (!done) return error;
  return {};
}

FileResult<OpenFolder> OpenFolder::OpenChild(std::string_view name) const {
  if (!IsPlainName(name)) return Refused();
  const int next = openat(descriptor_, std::string(name).c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (next < 0) {
    // Saved because Status makes a system call of its own. The look afterwards is needed since the
    // error of openat does not clearly tell a link from a plain file.
    const int code = errno;
    FileResult<EntryStatus> status = Status(name);
    if (status && status->kind == NameKind::kLink) return Refused();
    return FileError::FromErrno(code);
  }
  return OpenFolder(next);
}

FileResult<std::vector<std::string>> OpenFolder::ListNames() const {
  // Opens the folder afresh instead of duplicating descriptor_: a duplicate would share the read
  // position, so a second listing would start where the first ended. From fdopendir on, the copy
  // belongs to the DIR and closedir closes it.
  const int copy = openat(descriptor_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return LastError();
  DIR* folder = fdopendir(copy);
  if (folder == nullptr) {
    const FileError error = LastError();
    close(copy);
    return error;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(folder);
  return names;
}

FileResult<std::string> OpenFolder::MatchName(std::string_view name) const {
  if (!IsPlainName(name)) return Refused();
  FileResult<EntryStatus> exact = Status(name);
  if (!exact) return exact.error();
  // An exact name wins even when others differ from it only in case, and it spares reading the
  // folder.
  if (exact->kind != NameKind::kMissing) return std::string(name);
  FileResult<std::vector<std::string>> names = ListNames();
  if (!names) return names.error();
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::string match;
  int count = 0;
  for (const std::string& candidate : *names) {
    if (candidate.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = fold(candidate[i]) == fold(name[i]);
    if (!same) continue;
    match = candidate;
    ++count;
  }
  // With "SAVE.DAT" on disk, "save.dat" returns "SAVE.DAT". With "Save.dat" there as well count is
  // 2, and choosing one would depend on the listing order. With no match the name comes back as
  // given, so that a later Status reports it missing.
  if (count > 1) return Refused();
  return count == 1 ? match : std::string(name);
}

FileResult<EntryBelow> FindEntryBelow(std::string_view engine_folder, std::string_view relative) {
  if (relative.empty() || IsAbsoluteEnginePath(relative)) return Refused();
  FileResult<OpenFolder> folder = OpenFolder::Open(engine_folder, "");
  if (!folder) return folder.error();
  OpenFolder current = std::move(*folder);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = relative.find_first_of("\\/", start);
    const std::string_view component =
        relative.substr(start, end == std::string_view::npos ? end : end - start);
    // An empty component is refused here, so unlike in OpenFolder::Open a closing separator is an
    // error: "a\" fails at its second component.
    FileResult<std::string> name = current.MatchName(component);
    if (!name) return name.error();
    if (end == std::string_view::npos) {
      FileResult<EntryStatus> status = current.Status(*name);
      if (!status) return status.error();
      // The status is that of the entry itself, so a link shows as kLink; the components before it
      // had to pass OpenChild.
      return EntryBelow{std::move(current), std::move(*name), *status};
    }
    FileResult<OpenFolder> next = current.OpenChild(*name);
    if (!next) return next.error();
    current = std::move(*next);
    start = end + 1;
  }
}

FileResult<void> RemoveBelow(std::string_view engine_folder, std::string_view relative, bool files,
                             bool folders) {
  FileResult<EntryBelow> entry = FindEntryBelow(engine_folder, relative);
  if (!entry) return entry.error();
  switch (entry->status.kind) {
    case NameKind::kMissing:
      return FileError{FileErrorKind::kNotFound, ENOENT};
    case NameKind::kFolder:
      if (!folders) return Refused();
      return entry->parent.RemoveFolder(entry->name);
    // Takes in files, links and kOther alike; unlinkat without flags removes the name and does not
    // follow a link.
    default:
      if (!files) return Refused();
      return entry->parent.Remove(entry->name);
  }
}

FileResult<void> ReplaceInFolder(const OpenFolder& folder, std::string_view name,
                                 std::string_view bytes, std::uint32_t mode) {
  if (!IsPlainName(name)) return Refused();
  const std::string temporary = std::string(name) + ".part";
  (void)folder.Remove(temporary);
  // A leftover temporary was removed just before, since CreateNew fails on a taken name. Mode 0600
  // keeps the contents to the owner until the final mode is set.
  FileResult<File> file = folder.CreateNew(temporary, 0600);
  if (!file) return file.error();
  FileResult<void> done{};
  if (FileResult<std::size_t> put = file->Write(bytes.data(), bytes.size()); !put) {
    done = put.error();
  }
  // Set through fchmod, so the umask does not cut the mode down. Each step runs only if those
  // before it succeeded, and done keeps the first error.
  if (done) done = SetFileMode(*file, mode);
  if (done) done = file->Flush();
  // Closed whatever happened before, but its error counts only when nothing failed earlier.
  if (FileResult<void> closed = file->Close(); done && !closed) done = closed;
  // Renaming comes last, after the flush, so the name goes from the old contents to the complete
  // new ones in one step.
  if (done) done = folder.Rename(temporary, name);
  if (!done) (void)folder.Remove(temporary);
  return done;
}

FileResult<void> SetFileMode(const File& file, std::uint32_t mode) {
  if (fchmod(FileDescriptorAccess::Get(file), mode & 07777) != 0) return LastError();
  return {};
}

FileResult<void> SetOpenFileTimes(const File& file, FileTime last_access, FileTime last_write) {
  // futimens expects the access time first and the write time second.
  const timespec times[2] = {ToTimespec(last_access), ToTimespec(last_write)};
  if (futimens(FileDescriptorAccess::Get(file), times) != 0) return LastError();
  return {};
}

FileResult<EntryStatus> GetOpenFileStatus(const File& file) {
  struct stat info {};
  if (fstat(FileDescriptorAccess::Get(file), &info) != 0) return LastError();
  return StatusOf(info);
}

// Offset 0 with length 0 covers the file from its start through its end. A File that is not open
// is passed over.
void StartWriteOut(const File& file) {
  if (file.is_open()) {
    (void)sync_file_range(FileDescriptorAccess::Get(file), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
}

}  // namespace kve::platform
