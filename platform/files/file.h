// An open file: the handle the engine reads and writes files through, opened by engine path
// (translated and resolved as platform/files/path.h describes) in one of the modes the engine uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files/file_error.h"
#include "platform/files/file_time.h"

namespace kve::platform {

enum class OpenMode {
  kRead,                // an existing file, read only; other readers and writers are not kept out
  kReadWrite,           // an existing file, read and write, contents kept
  kCreateAlways,        // read and write; created, or emptied when it exists
  kCreateAlwaysNoLink,  // as kCreateAlways, but a symbolic link under the name is refused
  kCreateNew,           // read and write; created, kAlreadyExists when the name is taken
  kOpenAlways,          // read and write; opened with its contents, or created when missing
  kAppend,              // write; opened or created, and every write lands at the current end
};

// Owns one open file descriptor (or none: closed). Movable, not copyable; the destructor closes.
// Every mode starts at position 0. Files are created with the permissions 0666 less the umask
// and are not inherited by programs the engine starts. Operations on a closed File fail with
// kOther (EBADF). ReadAt, WriteAt, Size and LastWriteTime may run on several threads at once;
// the sequential operations need one user at a time.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens the file an engine path names. A folder gives kIsFolder, a missing file or folder
  // on the way kNotFound (for the modes that need the file to exist, and for every mode when
  // the folder is missing). Anything but a regular file (a FIFO, a device, a socket) is refused
  // with kOther, without waiting for a peer.
  static FileResult<File> Open(std::string_view engine_path, OpenMode mode);

  bool is_open() const { return descriptor_ >= 0; }

  // Reads up to size bytes at the position and moves past them. Returns the count, which is
  // less than size only at the end of the file (0 at or past the end).
  FileResult<std::size_t> Read(void* buffer, std::size_t size);
  // Writes all size bytes at the position (at the end in kAppend) and moves past them.
  FileResult<std::size_t> Write(const void* data, std::size_t size);
  // As Read and Write at an absolute offset, leaving the position alone. Writing past the end
  // grows the file; the gap reads as zeros. In kAppend, WriteAt writes at the end.
  FileResult<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
  FileResult<std::size_t> WriteAt(std::uint64_t offset, const void* data, std::size_t size);

  // Moves the position to an absolute offset, which may lie past the end.
  FileResult<void> Seek(std::uint64_t offset);
  FileResult<std::uint64_t> Position() const;
  FileResult<std::uint64_t> Size() const;
  // Cuts the file to size bytes, or grows it with zeros; the position does not move.
  FileResult<void> SetSize(std::uint64_t size);
  // Waits until written data and the file's metadata are on the disk.
  FileResult<void> Flush();
  FileResult<FileTime> LastWriteTime() const;

  // Closes the file; closing a closed File succeeds. An error here can mean that data written
  // earlier was lost. The File is closed afterwards either way.
  FileResult<void> Close();

 private:
  // The layer's other file modules wrap and reach descriptors through it.
  friend struct FileDescriptorAccess;
  explicit File(int descriptor) : descriptor_(descriptor) {}

  int descriptor_ = -1;
};

}  // namespace kve::platform
