// DCFile: the thin file object that every file the engine touches goes through, opened by a
// UTF-16 engine path. It is closed, then open after a successful open, then closed again by
// Close or its destructor; an open object refuses a second open.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/file.h"
#include "platform/files/file_time.h"

namespace kve {

// Why the last DCFile::OpenRead failed (GetLastError). Callers retry on access denied.
inline constexpr std::uint32_t kFileErrorNone = 0;
inline constexpr std::uint32_t kFileErrorNotFound = 2;
inline constexpr std::uint32_t kFileErrorAccessDenied = 5;
inline constexpr std::uint32_t kFileErrorOther = 31;
inline constexpr std::uint32_t kFileErrorBadName = 123;  // the path does not convert

class DCFile {
 public:
  DCFile() = default;
  virtual ~DCFile();
  DCFile(const DCFile&) = delete;
  DCFile& operator=(const DCFile&) = delete;

  // Opens an existing file for reading; 1 on success. 0 without touching anything when the
  // object is already open; 0 with the reason kept for GetLastError when the open fails.
  std::uint32_t OpenRead(const char16_t* path);
  // Opens for writing; 1 on success, 0 when already open or the open fails. Mode 1 opens an
  // existing file keeping its bytes, or creates it; every other mode creates or empties it.
  // The position starts at 0 either way.
  std::uint32_t OpenWrite(const char16_t* path, std::uint32_t mode);

  // The size; 0 when it cannot be read (as for an empty file).
  std::uint64_t GetSize();
  // Moves to an absolute position; 1 on success.
  std::uint32_t Seek(std::uint64_t offset);
  // Bytes moved; 0 on failure. Callers compare the count with what they asked for.
  std::uint32_t Read(void* buffer, std::uint32_t size);
  // Reads at an absolute position without moving; bytes read, 0 on failure. Several threads may
  // read at once.
  std::uint32_t ReadAt(std::uint64_t offset, void* buffer, std::uint32_t size) const;
  std::uint32_t Write(const void* data, std::uint32_t size);
  // Closes an open file; harmless when closed.
  void Close();

  // The file's times (any out pointer may be null); 1 on success. Linux keeps no settable
  // creation time: SetFileTime leaves it alone.
  std::uint32_t GetFileTime(platform::FileTime* creation, platform::FileTime* last_access,
                            platform::FileTime* last_write);
  std::uint32_t SetFileTime(const platform::FileTime* creation,
                            const platform::FileTime* last_access,
                            const platform::FileTime* last_write);

  bool IsOpen() const { return file_.is_open(); }
  // One of the kFileError codes for the last failed OpenRead; kFileErrorNone at construction.
  std::uint32_t GetLastError() const { return last_error_; }

 private:
  platform::File file_;
  std::string path_;  // the UTF-8 engine path of the open file, for the time functions
  std::uint32_t last_error_ = kFileErrorNone;
};

}  // namespace kve
