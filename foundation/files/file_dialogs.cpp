/*
 * Checks a dialog request, converts its texts to UTF-8, passes it to the installed pickers and
 * tests the path that comes back before the caller sees it. The installed pickers are held as one
 * atomic pointer that is never deleted here, so the object behind it must outlive its use; null
 * selects a static scripted set. The scripted pickers guard their answers and recorded requests
 * with a single mutex.
 */
#include "foundation/files/file_dialogs.h"

#include <atomic>

#include "foundation/files/compose_utf8_path.h"
#include "foundation/files/engine_folders.h"
#include "foundation/files/file_service_host.h"
#include "foundation/threads/main_thread.h"
#include "platform/files/file_system.h"

namespace kve {
namespace {

ScriptedFileDialogs headless_dialogs;
std::atomic<FileDialogs*> current_dialogs{nullptr};

std::string Utf8(const char* text) { return ComposeUtf8Path(text, false, nullptr).value_or(""); }

// What the standard dialogs themselves insist on.
bool AcceptablePath(const std::string& path, bool save) {
  // The limit counts the NUL, so with 780 the longest path accepted has 779 bytes.
  if (path.empty() || path.size() >= kMaxDialogPathBytes) return false;
  if (!save) return platform::FileExists(path);
  std::string folder = FolderPart(path);
  // An existing file passes, so a save may name one; a path that is itself a folder is refused.
  return !folder.empty() && platform::FolderExists(folder) && !platform::FolderExists(path);
}

}  // namespace

void ScriptedFileDialogs::AddAnswer(std::optional<std::string> answer) {
  std::lock_guard lock(lock_);
  answers_.push_back(std::move(answer));
}

// Takes no lock itself: PickFile and PickFolder already hold lock_, which is not recursive, so
// locking again here would deadlock.
std::optional<std::string> ScriptedFileDialogs::NextAnswer() {
  if (answers_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::optional<std::string> ScriptedFileDialogs::PickFile(const FileDialogRequest& request) {
  std::lock_guard lock(lock_);
  requests_.push_back(request);
  return NextAnswer();
}

std::optional<std::string> ScriptedFileDialogs::PickFolder(const std::string& title,
                                                           const std::string& initial_folder) {
  std::lock_guard lock(lock_);
  requests_.push_back(FileDialogRequest{false, {}, title, initial_folder});
  return NextAnswer();
}

std::vector<FileDialogRequest> ScriptedFileDialogs::requests() const {
  std::lock_guard lock(lock_);
  return requests_;
}

FileDialogs& GetFileDialogs() {
  FileDialogs* dialogs = current_dialogs.load();
  return dialogs != nullptr ? *dialogs : headless_dialogs;
}

void SetFileDialogs(FileDialogs* dialogs) { current_dialogs.store(dialogs); }

std::int32_t ShowFileDialog(std::string* out, std::uint32_t n, const char* const* descriptions,
                            const char* const* patterns, const char* title,
                            const char* initial_folder, std::uint32_t mode) {
  // The mode is tested before the filter count, so mode 2 without filters gives 4, not 7.
  if (mode > 1) return 4;
  if (n == 0) return 7;
  RequireMainThreadServices();
  if (!IsMainThread()) return -1;
  FileDialogRequest request;
  request.save = mode == 1;
  for (std::uint32_t i = 0; i < n; ++i) {
    request.filters.emplace_back(Utf8(descriptions[i]), Utf8(patterns[i]));
  }
  request.title = Utf8(title);
  request.initial_folder = Utf8(initial_folder);
  FileServiceHost& host = GetFileServiceHost();
  host.EnterModalDialog(true);
  std::optional<std::string> chosen = GetFileDialogs().PickFile(request);
  host.EnterModalDialog(false);
  // *out is written only on success; on every other result the caller's string keeps its old
  // value.
  if (!chosen || !AcceptablePath(*chosen, request.save)) return -1;
  *out = *chosen;
  return 0;
}

std::int32_t ShowFileDialogWithExtension(std::string* out, const char* description,
                                         const char* extension, const char* title,
                                         const char* initial_folder, std::uint32_t mode) {
  // The extension comes without its dot: "Text" and "txt" give the pattern "*.txt" and the
  // description "Text(*.txt)".
  std::string pattern = "*." + Utf8(extension);
  std::string text = Utf8(description) + "(" + pattern + ")";
  const char* descriptions[] = {text.c_str()};
  const char* patterns[] = {pattern.c_str()};
  return ShowFileDialog(out, 1, descriptions, patterns, title, initial_folder, mode);
}

}  // namespace kve
