// The file dialogs: the standard open and save dialogs and the folder picker, owned by the main
// window. The pickers themselves belong to the shell's dialogs, which install them at start-up;
// the headless form answers from a script of answers (tests, and runs without a display).
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kve {

struct FileDialogRequest {
  bool save = false;                                         // save dialog (else open)
  std::vector<std::pair<std::string, std::string>> filters;  // (description, pattern)
  std::string title;
  std::string initial_folder;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen path (UTF-8 engine path), or nothing when cancelled.
  virtual std::optional<std::string> PickFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> PickFolder(const std::string& title,
                                                const std::string& initial_folder) = 0;
};

// Answers each question with the next scripted answer (nothing = cancel); cancels once the
// script runs out. Keeps the requests it was asked, for tests.
class ScriptedFileDialogs : public FileDialogs {
 public:
  void AddAnswer(std::optional<std::string> answer);
  std::optional<std::string> PickFile(const FileDialogRequest& request) override;
  std::optional<std::string> PickFolder(const std::string& title,
                                        const std::string& initial_folder) override;
  std::vector<FileDialogRequest> requests() const;

 private:
  std::optional<std::string> NextAnswer();

  mutable std::mutex lock_;
  std::deque<std::optional<std::string>> answers_;
  std::vector<FileDialogRequest> requests_;
};

// The pickers in use (a ScriptedFileDialogs without answers until others are installed).
FileDialogs& GetFileDialogs();
// Installs the pickers (null: the headless ones again). At start-up, on the main thread.
void SetFileDialogs(FileDialogs* dialogs);

// Longest path a file dialog hands back, with its NUL.
inline constexpr std::size_t kMaxDialogPathBytes = 780;

// Shows the open (mode 0) or save (mode 1) dialog with n filters, the clock paused and the
// device in dialog mode around it. The open dialog takes only an existing file; the save dialog
// a path in an existing folder. 0 with the path; -1 cancelled (also on any thread other than
// the main thread); 4 another mode; 7 no filter.
std::int32_t ShowFileDialog(std::string* out, std::uint32_t n, const char* const* descriptions,
                            const char* const* patterns, const char* title,
                            const char* initial_folder, std::uint32_t mode);
// One filter: pattern "*.<extension>" described as "<description>(*.<extension>)".
std::int32_t ShowFileDialogWithExtension(std::string* out, const char* description,
                                         const char* extension, const char* title,
                                         const char* initial_folder, std::uint32_t mode);

}  // namespace kve
