// Change notices for single files: a watch tells, without asking the system, whether a file or
// the name that leads to it may have changed since the holder last looked. The system's notices
// (inotify) are read by one thread of this layer, which marks the watches they concern. A notice
// lands as soon as that thread has run after the change (microseconds, not a frame); a caller
// that must see its own change at once re-examines the file itself.
//
// What counts as a change: the file's contents, size, times or links; and, in the folder that
// holds it, a file of the same name (ASCII letter case aside) created, moved in or out, or
// deleted; the folder itself moved or deleted. Notices may be spurious, never missing.
#pragma once

#include <memory>
#include <string_view>

namespace kve::platform {

class FileWatch {
 public:
  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Watches the file an engine path names (resolved as File::Open resolves it) and its folder,
  // in place of what was watched before. false when the system gives no notices for it (no such
  // folder, no inotify, a watch limit reached): TakeChange then answers true every time.
  bool Watch(std::string_view engine_path);
  void Stop();

  // True when a change may have happened since the last call, and always while nothing is
  // watched; the notice is used up by the call. Safe from any thread.
  bool TakeChange();

  struct Mark;

 private:
  std::unique_ptr<Mark> mark_;
};

}  // namespace kve::platform
