// Inside the fonts module only: font files mapped into memory once and kept while the fonts offer
// them, so that a face opened again from the same file (a font made anew, or at another size)
// finds the file's pages already mapped instead of faulting each one in again.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>

namespace kve::platform::fonts_internal {

class FaceFile {
 public:
  // Null when the file cannot be opened, is empty or cannot be mapped.
  static std::shared_ptr<const FaceFile> Map(const std::string& path);
  ~FaceFile();
  FaceFile(const FaceFile&) = delete;
  FaceFile& operator=(const FaceFile&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Whether a file with this status is the one that was mapped: a file written anew under the
  // same path is not.
  bool Matches(const struct stat& status) const;

 private:
  FaceFile() = default;

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  timespec modified_{};
};

// The files mapped so far, by path. Used under the font system's lock.
class FaceFiles {
 public:
  // The mapping of the file as it is now: the kept one while the file is unchanged, else a new
  // one (faces still open keep the old one alive). Null as FaceFile::Map gives.
  std::shared_ptr<const FaceFile> Get(const std::string& path);
  // Lets the mapping go (once no face uses it): for a file the fonts no longer offer.
  void Forget(const std::string& path) { files_.erase(path); }

 private:
  std::map<std::string, std::shared_ptr<const FaceFile>> files_;
};

}  // namespace kve::platform::fonts_internal
