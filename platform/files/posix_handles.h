// Owners for the raw POSIX handles that the file modules of this layer open, so that every early
// return closes them. Internal to platform/.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

namespace kve::platform {

// A file descriptor, closed when the owner goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes now; false (with errno set) when the system reports an error. Linux frees the
  // descriptor even then, so it is never closed twice.
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

// An open folder stream, closed when the owner goes; get() is null when opendir failed.
class FolderStream {
 public:
  explicit FolderStream(const char* posix_path) : dir_(opendir(posix_path)) {}
  ~FolderStream() {
    if (dir_ != nullptr) closedir(dir_);
  }
  FolderStream(const FolderStream&) = delete;
  FolderStream& operator=(const FolderStream&) = delete;

  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

}  // namespace kve::platform
