// The file and folder pickers: modal dialogs (platform/dialogs/dialogs.h) that walk the file
// system. The file picker lists the current folder's subfolders and the files that the chosen
// filter matches, with a field for the file's name; the folder picker lists subfolders. A folder
// opens with a double click (or Enter), "up" goes to the parent. Paths are engine paths both ways
// (platform/files/path.h). Labels are Japanese when the user interface is. Headless the dialogs'
// responder answers: by default OK on the initial state, which chooses no file (cancelled) and
// the initial folder. Main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kve::platform {

struct FilePickerRequest {
  bool save = false;  // a file to write: it need not exist, but its folder must
  std::string title;
  // (description, patterns): Windows wildcards separated by ";", as "*.txt;*.log".
  std::vector<std::pair<std::string, std::string>> filters;
  std::string initial_folder;  // empty: the current folder
};

// The chosen file, or nullopt when cancelled.
std::optional<std::string> PickFile(const FilePickerRequest& request);
// The chosen folder (ending with "\"), or nullopt when cancelled.
std::optional<std::string> PickFolder(std::string_view title, std::string_view initial_folder);

}  // namespace kve::platform
