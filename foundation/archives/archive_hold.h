// Archive files held closed. While a disc may be taken out of its drive (the installer's disc
// prompt), the archive readers keep nothing open on it. A hold names Linux folders; while it
// lives, the global archive chain and the engine's archive registry close the archive files
// below them, stop watching them, and neither reopen nor load an archive there, so that reads of
// those archives fail as they do for a file that does not open. Once the hold has gone, each
// archive is opened afresh at its next use, its index reloaded when the file changed meanwhile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kve {

class ArchiveFolderHold {
 public:
  // Absolute Linux folders; the archives below them are closed before the constructor returns
  // (a read already under way finishes on its file first).
  explicit ArchiveFolderHold(std::vector<std::string> posix_folders);
  ~ArchiveFolderHold();
  ArchiveFolderHold(const ArchiveFolderHold&) = delete;
  ArchiveFolderHold& operator=(const ArchiveFolderHold&) = delete;

 private:
  std::vector<std::string> folders_;
};

// Whether the archive at a UTF-8 engine path lies below a folder that is held now.
bool IsArchivePathHeld(std::string_view utf8_engine_path);

}  // namespace kve
