#include "platform/files/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/files/path.h"

namespace kve::platform {
namespace {

constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::string FoldAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

struct FileWatch::Mark {
  std::atomic<bool> changed{true};
  std::string name_key;  // the file's own name, letter case folded
  int file_watch = -1;
  int folder_watch = -1;
};

namespace {

// The one inotify instance of the process and the thread that reads it. It is made with the
// first watch and lives as long as the process: the thread spends its life blocked in a read.
class Notifier {
 public:
  static Notifier* Get() {
    static Notifier* notifier = [] {
      auto* made = new Notifier;
      if (!made->Start()) {
        delete made;
        return static_cast<Notifier*>(nullptr);
      }
      return made;
    }();
    return notifier;
  }

  // Adds the watches of a mark; false when not even the folder could be watched.
  bool Add(FileWatch::Mark* mark, const std::string& folder, const std::string& file) {
    std::lock_guard guard(mutex_);
    mark->folder_watch = AddLocked(mark, folder, kFolderEvents, Role::kFolder);
    if (mark->folder_watch < 0) return false;
    // A missing file is fine: its creation shows in the folder.
    mark->file_watch = AddLocked(mark, file, kFileEvents, Role::kFile);
    return true;
  }

  void Remove(FileWatch::Mark* mark) {
    std::lock_guard guard(mutex_);
    RemoveLocked(mark, mark->file_watch);
    RemoveLocked(mark, mark->folder_watch);
    mark->file_watch = mark->folder_watch = -1;
  }

 private:
  enum class Role { kFile, kFolder };
  struct Holder {
    FileWatch::Mark* mark;
    Role role;
  };

  bool Start() {
    descriptor_ = inotify_init1(IN_CLOEXEC);
    if (descriptor_ < 0) return false;
    std::thread([this] { ReadNotices(); }).detach();
    return true;
  }

  int AddLocked(FileWatch::Mark* mark, const std::string& path, std::uint32_t events, Role role) {
    // Masks add up: one inode may be watched in both roles by different marks.
    int watch = inotify_add_watch(descriptor_, path.c_str(), events | IN_MASK_ADD);
    if (watch < 0) return -1;
    holders_[watch].push_back({mark, role});
    return watch;
  }

  void RemoveLocked(FileWatch::Mark* mark, int watch) {
    auto found = holders_.find(watch);
    if (watch < 0 || found == holders_.end()) return;
    std::vector<Holder>& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->mark == mark) {
        list.erase(it);
        break;
      }
    }
    if (list.empty()) {
      inotify_rm_watch(descriptor_, watch);
      holders_.erase(found);
    }
  }

  void ReadNotices() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      ssize_t got = read(descriptor_, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        MarkAll();
        return;
      }
      std::lock_guard guard(mutex_);
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        Dispatch(*event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  void Dispatch(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      // Notices were lost: every watch may have missed its own.
      for (auto& [watch, list] : holders_) {
        for (Holder& holder : list) holder.mark->changed.store(true, std::memory_order_release);
      }
      return;
    }
    auto found = holders_.find(event.wd);
    if (found == holders_.end()) return;
    const bool about_entry = event.len != 0;
    const std::string name = about_entry ? FoldAscii(event.name) : std::string();
    for (Holder& holder : found->second) {
      const bool concerns =
          holder.role == Role::kFile ? !about_entry : !about_entry || name == holder.mark->name_key;
      if (concerns) holder.mark->changed.store(true, std::memory_order_release);
    }
    // The system dropped the watch (its file or folder is gone): forget it, the marks above now
    // tell their holders to look again.
    if (event.mask & IN_IGNORED) {
      for (Holder& holder : found->second) {
        if (holder.mark->file_watch == event.wd) holder.mark->file_watch = -1;
        if (holder.mark->folder_watch == event.wd) holder.mark->folder_watch = -1;
      }
      holders_.erase(found);
    }
  }

  void MarkAll() {
    std::lock_guard guard(mutex_);
    for (auto& [watch, list] : holders_) {
      for (Holder& holder : list) holder.mark->changed.store(true, std::memory_order_release);
    }
  }

  int descriptor_ = -1;
  std::mutex mutex_;
  std::unordered_map<int, std::vector<Holder>> holders_;
};

}  // namespace

FileWatch::FileWatch() = default;
FileWatch::~FileWatch() { Stop(); }

bool FileWatch::Watch(std::string_view engine_path) {
  Stop();
  Notifier* notifier = Notifier::Get();
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (notifier == nullptr || !path) return false;
  const std::size_t slash = path->rfind('/');
  if (slash == std::string::npos) return false;
  auto mark = std::make_unique<Mark>();
  mark->name_key = FoldAscii(std::string_view(*path).substr(slash + 1));
  mark->changed.store(false, std::memory_order_relaxed);
  if (!notifier->Add(mark.get(), slash == 0 ? "/" : path->substr(0, slash), *path)) return false;
  mark_ = std::move(mark);
  return true;
}

void FileWatch::Stop() {
  if (mark_ == nullptr) return;
  Notifier::Get()->Remove(mark_.get());
  mark_.reset();
}

bool FileWatch::TakeChange() {
  if (mark_ == nullptr) return true;
  // A plain load first: the common case, nothing changed, writes nothing shared.
  if (!mark_->changed.load(std::memory_order_acquire)) return false;
  return mark_->changed.exchange(false, std::memory_order_acq_rel);
}

}  // namespace kve::platform
