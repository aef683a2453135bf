/*
 * Lets the user walk directories in a modal dialog until one path is settled on. A Picker holds
 * the current folder and the entries listed from it; Run builds its controls from Spec, then feeds
 * each dialog message to Procedure, which relists, changes folder or ends the dialog. Internally
 * paths are POSIX: engine paths are translated on the way in, and PickFile and PickFolder
 * translate the chosen one back. The dialog ends with 1 after chosen_ is set, and with any other
 * result the pickers return nullopt.
 */
#include "platform/dialogs/file_pickers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/dialogs/dialogs.h"
#include "platform/files/file_system.h"
#include "platform/files/path.h"
#include "platform/system/system_language.h"

namespace kve::platform {
namespace {

namespace fs = std::filesystem;

// The folder picker never creates the name and filter controls. Calls that address them there do
// nothing, because the dialog functions ignore unknown controls.
enum PickerControl {
  kFolderText = 1,
  kUpButton,
  kEntryList,
  kNameLabel,
  kNameEdit,
  kFilterLabel,
  kFilterCombo,
  kOkButton,
  kCancelButton,
};

struct Labels {
  const char* up;
  const char* name;
  const char* type;
  const char* ok;
  const char* cancel;
};

// Masking with 0x3FF keeps the primary language of a Windows language identifier, so the regional
// part does not affect the choice.
const Labels& LabelsForUi() {
  static const Labels japanese{"上へ", "ファイル名:", "ファイルの種類:", "OK", "キャンセル"};
  static const Labels english{"Up", "File name:", "Files of type:", "OK", "Cancel"};
  return (UserInterfaceLanguage() & 0x3FF) == (kLanguageJapanese & 0x3FF) ? japanese : english;
}

struct Entry {
  std::string name;
  bool folder = false;
};

// Lowercases byte by byte for sorting. The cast to unsigned char is needed because tolower is
// undefined for negative values, which UTF-8 bytes above 0x7F give where char is signed.
std::string Folded(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

class Picker {
 public:
  // Starts in the process's current folder and replaces it only if the initial folder translates
  // and is an existing directory; otherwise the current folder stands without any error.
  Picker(bool folders_only, const FilePickerRequest& request)
      : folders_only_(folders_only), request_(request) {
    std::error_code error;
    folder_ = fs::current_path(error);
    if (!request.initial_folder.empty()) {
      FileResult<std::string> posix = EngineToPosixPath(request.initial_folder);
      if (posix && fs::is_directory(posix.value(), error)) folder_ = posix.value();
    }
  }

  DialogSpec Spec() const {
    const Labels& l = LabelsForUi();
    DialogSpec spec;
    spec.title = request_.title;
    spec.width = 560;
    spec.height = folders_only_ ? 380 : 440;
    // The returned pointer is valid only until the next add, since push_back may move the
    // controls, so callers use it at once.
    auto add = [&](int id, ControlKind kind, int x, int y, int w, int h, std::string text) {
      DialogControl c;
      c.id = id;
      c.kind = kind;
      c.x = x;
      c.y = y;
      c.width = w;
      c.height = h;
      c.text = std::move(text);
      spec.controls.push_back(c);
      return &spec.controls.back();
    };
    add(kFolderText, ControlKind::kLabel, 12, 14, 440, 20, "");
    add(kUpButton, ControlKind::kButton, 468, 10, 80, 26, l.up);
    // Without the name and filter rows the list can be taller. It ends at 42 + 290 = 332 above
    // buttons at 342, against 312 in the file picker, whose two rows fill the space down to 382
    // above buttons at 402.
    const int list_height = folders_only_ ? 290 : 270;
    add(kEntryList, ControlKind::kList, 12, 42, 536, list_height, "");
    int y = 42 + list_height + 10;
    if (!folders_only_) {
      add(kNameLabel, ControlKind::kLabel, 12, y + 4, 130, 20, l.name);
      add(kNameEdit, ControlKind::kEdit, 146, y, 402, 26, "");
      y += 34;
      add(kFilterLabel, ControlKind::kLabel, 12, y + 4, 130, 20, l.type);
      add(kFilterCombo, ControlKind::kCombo, 146, y, 402, 26, "");
      y += 34;
    }
    add(kOkButton, ControlKind::kButton, 362, spec.height - 38, 90, 28, l.ok)->default_button =
        true;
    add(kCancelButton, ControlKind::kButton, 458, spec.height - 38, 90, 28, l.cancel)
        ->cancel_button = true;
    return spec;
  }

  // List indices in messages are used directly on entries_, which works because List fills the
  // control and the vector in the same order.
  void Procedure(WindowId dialog, const WindowMessage& message) {
    if (message.message == kMsgInitDialog) {
      std::vector<std::string> filters;
      for (const auto& [description, patterns] : request_.filters) filters.push_back(description);
      SetControlItems(dialog, kFilterCombo, filters);
      SetControlSelection(dialog, kFilterCombo, filters.empty() ? -1 : 0);
      List(dialog);
      SetControlFocus(dialog, folders_only_ ? kEntryList : kNameEdit);
      return;
    }
    if (message.message == kMsgClose) {
      EndDialog(dialog, 0);
      return;
    }
    if (message.message != kMsgCommand) return;
    const int control = ControlOf(message);
    const std::uint32_t what = NotificationOf(message);
    const auto item = static_cast<int>(message.lparam);
    if (control == kUpButton && what == kClicked) {
      Open(dialog, folder_.parent_path());
    } else if (control == kEntryList && what == kSelectionChanged) {
      if (item >= 0 && !entries_[item].folder)
        SetControlText(dialog, kNameEdit, entries_[item].name);
    } else if (control == kEntryList && what == kActivated && item >= 0) {
      if (entries_[item].folder) {
        Open(dialog, folder_ / entries_[item].name);
      } else {
        Accept(dialog, entries_[item].name);
      }
    } else if (control == kFilterCombo && what == kSelectionChanged) {
      filter_ = item;
      List(dialog);
    } else if (control == kOkButton && what == kClicked) {
      Ok(dialog);
    } else if (control == kCancelButton && what == kClicked) {
      EndDialog(dialog, 0);
    }
  }

  const std::optional<fs::path>& chosen() const { return chosen_; }

 private:
  // Tries each pattern between semicolons. For "*.txt;*.log" start goes 0, 6, 12, and 12 exceeds
  // the length 11, which ends the loop. A filter index out of range, as when the request has no
  // filters, lets every file through.
  bool Shown(const std::string& name) const {
    if (filter_ < 0 || filter_ >= static_cast<int>(request_.filters.size())) return true;
    const std::string& patterns = request_.filters[filter_].second;
    std::size_t start = 0;
    while (start <= patterns.size()) {
      std::size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      std::string pattern = patterns.substr(start, end - start);
      // For a blank pattern the search gives npos, so the erase empties it and the next line skips
      // it.
      pattern.erase(0, pattern.find_first_not_of(' '));
      if (!pattern.empty() && MatchesWildcard(pattern, name)) return true;
      start = end + 1;
    }
    return false;
  }

  // Rereads folder_ and rebuilds the list. Names starting with a dot are left out, and folders
  // bypass the filter so that the user can still navigate.
  void List(WindowId dialog) {
    entries_.clear();
    std::error_code error;
    // The error_code overloads keep an unreadable folder from throwing; the list then holds
    // whatever was read before the failure, possibly nothing.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      // A separate code, so that one entry whose type cannot be read does not end the loop through
      // error.
      std::error_code kind_error;
      const bool folder = it->is_directory(kind_error);
      if (folder || (!folders_only_ && Shown(name))) entries_.push_back({name, folder});
    }
    // Folders come first, then names regardless of ASCII case. Names equal after folding, such as
    // "A" and "a", fall back to the raw comparison, which keeps the order fixed.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      if (a.folder != b.folder) return a.folder;
      const std::string fa = Folded(a.name);
      const std::string fb = Folded(b.name);
      return fa != fb ? fa < fb : a.name < b.name;
    });
    std::vector<std::string> shown;
    for (const Entry& e : entries_) shown.push_back(e.folder ? "[" + e.name + "]" : e.name);
    SetControlItems(dialog, kEntryList, shown);
    // The old index would point at an unrelated entry after a rebuild.
    SetControlSelection(dialog, kEntryList, -1);
    SetControlText(dialog, kFolderText, folder_.string());
  }

  // Leaves the current folder as it is when the target is empty or not a directory. At the root,
  // parent_path gives the root again, so going up merely relists it.
  void Open(WindowId dialog, const fs::path& folder) {
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) return;
    folder_ = folder.lexically_normal();
    // Drops a trailing slash: "/a/b/c/.." normalises to "/a/b/", whose parent_path is "/a/b", so
    // without this the next step up would appear to go nowhere. The root keeps its slash.
    if (folder_.has_filename() == false && folder_ != folder_.root_path())
      folder_ = folder_.parent_path();
    List(dialog);
  }

  // A name typed or chosen: a folder opens, a file that will do ends the dialog.
  void Accept(WindowId dialog, const std::string& name) {
    fs::path path = name;
    // A leading slash or backslash, or a colon anywhere, marks an engine path to translate; other
    // names are taken relative to the current folder.
    if (!name.empty() &&
        (name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos)) {
      FileResult<std::string> posix = EngineToPosixPath(name);
      if (!posix) return;
      path = posix.value();
    } else {
      path = folder_ / name;
    }
    std::error_code error;
    // Tested before the file checks, so naming a folder navigates into it even when saving.
    if (fs::is_directory(path, error)) {
      SetControlText(dialog, kNameEdit, "");
      Open(dialog, path);
      return;
    }
    // A refused name leaves the dialog open with the text intact for correction.
    if (!request_.save && !fs::is_regular_file(path, error)) return;
    if (request_.save && !fs::is_directory(path.parent_path(), error)) return;
    chosen_ = path;
    EndDialog(dialog, 1);
  }

  // When picking folders, OK takes the selected subfolder, or the current folder if none is
  // selected. When picking files, a typed name wins over the list selection, and with no name a
  // selected folder is opened.
  void Ok(WindowId dialog) {
    const int selected = GetControlSelection(dialog, kEntryList);
    if (folders_only_) {
      chosen_ = selected >= 0 ? folder_ / entries_[selected].name : folder_;
      EndDialog(dialog, 1);
      return;
    }
    std::string name = GetControlText(dialog, kNameEdit);
    name.erase(0, name.find_first_not_of(' '));
    // For an all-blank name the text is already empty here, and npos + 1 wraps to 0, so the erase
    // is harmless.
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) {
      Accept(dialog, name);
    } else if (selected >= 0 && entries_[selected].folder) {
      Open(dialog, folder_ / entries_[selected].name);
    }
  }

  bool folders_only_;
  FilePickerRequest request_;
  fs::path folder_;
  // In step with the rows of the list control; change both together, through List.
  std::vector<Entry> entries_;
  int filter_ = 0;
  std::optional<fs::path> chosen_;
};

// The lambda may hold picker by reference because RunModalDialog returns only after the dialog has
// ended. Cancel gives 0 and a quit gives kDialogAborted, and both become nullopt.
std::optional<fs::path> Run(bool folders_only, const FilePickerRequest& request) {
  Picker picker(folders_only, request);
  const int result = RunModalDialog(
      picker.Spec(), [&](WindowId dialog, const WindowMessage& m) { picker.Procedure(dialog, m); });
  if (result != 1) return std::nullopt;
  return picker.chosen();
}

}  // namespace

std::optional<std::string> PickFile(const FilePickerRequest& request) {
  std::optional<fs::path> chosen = Run(false, request);
  if (!chosen) return std::nullopt;
  return PosixToEnginePath(chosen->string());
}

// Leaves the filters and the save flag at their defaults, since a folders-only Picker consults
// neither when listing or on OK.
std::optional<std::string> PickFolder(std::string_view title, std::string_view initial_folder) {
  FilePickerRequest request;
  request.title = std::string(title);
  request.initial_folder = std::string(initial_folder);
  std::optional<fs::path> chosen = Run(true, request);
  if (!chosen) return std::nullopt;
  return PosixToEngineFolder(chosen->string());
}

}  // namespace kve::platform
