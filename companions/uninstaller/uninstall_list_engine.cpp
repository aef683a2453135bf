/*
 * Reads a comma-separated list into rows and carries them out on a worker thread, deleting files,
 * folders and registry entries. Start stores the path and launches ThreadMain, which loads the
 * list and hands it to Run; a row beginning with "@" picks the section that decides how ExecuteRow
 * treats the rows after it. DeletePath compares full paths with the folders given to
 * SetAllowedFolders. State and progress are atomic and reach the listener when they change, but
 * the folders, listener and window are plain members, so they must be set before Start.
 */
#include "companions/uninstaller/uninstall_list_engine.h"

#include "companions/uninstaller/delete_file_or_folder.h"
#include "foundation/text/text_conversion.h"
#include "platform/dialogs/message_box.h"
#include "platform/files/file.h"

namespace kve {
namespace {

// A row does not say whether its path is a file or a folder, so both kinds are allowed.
constexpr std::uint32_t kFileFlags = kDeleteFiles | kDeleteFolders;
constexpr int kCommonPrograms = 23;

// The integer value of a text as the C runtime reads one: blanks, a sign, digits.
std::int64_t IntegerValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  // The bound is tested before each digit, so the largest result is below 43 thousand million and
  // cannot overflow 64 bits. "12abc" gives 12 and "abc" gives 0.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 0x100000000; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// One character is kept, so "/" stays as it is, while "C:\App\\" becomes "C:\App".
std::string TrimSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// Called from the worker thread, so the remaining rows wait until the box is answered.
void Warn(platform::WindowId owner, const std::string& keyword) {
  platform::MessageBoxRequest request;
  request.owner = owner;
  request.caption = "警告";
  request.text = "レジストリルートに無効なキーワード「" + keyword + "」が記述されています。";
  request.icon = platform::BoxIcon::kWarning;
  request.buttons = {{1, "OK"}};
  request.escape_id = 1;
  (void)platform::ShowMessageBox(request);
}

}  // namespace

// The text 0,"a,b""c"d, gives three fields: 0, then a,b"cd, then an empty one. An empty line gives
// one empty field.
CsvRow SplitCsvLine(std::string_view line) {
  CsvRow fields;
  std::size_t i = 0;
  for (;;) {
    std::string field;
    // A quote opens a quoted field only as its first character; further on it is ordinary text.
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
    }
    while (i < line.size() && line[i] != ',') field += line[i++];
    fields.push_back(std::move(field));
    if (i >= line.size()) return fields;
    ++i;  // the comma; a line that ends with one has an empty last field
  }
}

// Lines are cut before quotes are looked at, so a quoted field cannot contain a line break. A line
// break at the very end adds no row.
std::vector<CsvRow> SplitCsvText(std::string_view text) {
  std::vector<CsvRow> rows;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    rows.push_back(SplitCsvLine(text.substr(start, end - start)));
    // CR LF must count as one end; otherwise each such line would be followed by an extra empty
    // row.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  return rows;
}

// The old content of text is dropped once the file is open; a read that fails later leaves the
// bytes read so far in it.
bool ReadWholeFile(const std::string& path, std::string& text) {
  platform::FileResult<platform::File> file = platform::File::Open(path, platform::OpenMode::kRead);
  if (!file) return false;
  text.clear();
  char buffer[65536];
  for (;;) {
    platform::FileResult<std::size_t> got = file->Read(buffer, sizeof buffer);
    if (!got) return false;
    if (*got == 0) return true;
    text.append(buffer, *got);
  }
}

// Rows are appended to those already there, and nothing is added when reading fails.
bool ReadCsvFile(const std::string& path, std::vector<CsvRow>& rows) {
  std::string text;
  if (!ReadWholeFile(path, text)) return false;
  for (CsvRow& row : SplitCsvText(text)) rows.push_back(std::move(row));
  return true;
}

// An unknown name gives 0, for which ExecuteRow does nothing, so the rows of an unknown section
// are skipped.
std::uint32_t SectionFromName(std::string_view text) {
  if (text == "@DELFILE") return kUninstallStateFiles;
  if (text == "@DELREGISTORY") return kUninstallStateRegistry;
  return 0;
}

// The numbers are CSIDL values for FolderPathFromCsidl; -1 makes DeleteFileRow take the text as a
// full path.
int FolderIdFromName(std::string_view text) {
  if (text == "DESKTOP") return 16;
  if (text == "PROGRAMS") return 2;
  if (text == "COMMONPROGRAMS") return kCommonPrograms;
  if (text == "MYDOCUMENT") return 5;
  return -1;
}

std::optional<platform::RegistryRoot> HiveFromName(std::string_view text) {
  using platform::RegistryRoot;
  if (text == "CLASSES_ROOT") return RegistryRoot::kClassesRoot;
  if (text == "CURRENT_CONFIG") return RegistryRoot::kCurrentConfig;
  if (text == "CURRENT_USER") return RegistryRoot::kCurrentUser;
  if (text == "LOCAL_MACHINE") return RegistryRoot::kLocalMachine;
  if (text == "USERS") return RegistryRoot::kUsers;
  return std::nullopt;
}

// Works depth first: the values, then each subkey by recursion, then the key itself. Single
// failures are ignored, so 0 means that the key existed, not that all of it is gone.
std::uint32_t DeleteRegistryTree(platform::RegistryRoot root, const std::string& key) {
  if (!platform::RegistryKeyExists(root, key)) return kUninstallFailed;
  for (const std::string& value : platform::ListRegistryValues(root, key)) {
    (void)platform::DeleteRegistryValue(root, key, value);
  }
  for (const std::string& subkey : platform::ListRegistrySubkeys(root, key)) {
    (void)DeleteRegistryTree(root, key + "\\" + subkey);
  }
  (void)platform::DeleteRegistryKey(root, key);
  return 0;
}

std::uint32_t NotifyShellOfChanges() { return 0; }

// The old rows go first, so a failed read leaves an empty list rather than the previous one.
std::uint32_t CUnInstallList::Open(const std::string& path) {
  Clear();
  path_ = path;
  return ReadCsvFile(path, rows_) ? 0 : kUninstallFailed;
}

int CUnInstallList::FieldCount(std::size_t row) const {
  return row < rows_.size() ? static_cast<int>(rows_[row].size()) : -1;
}

// Rows may differ in length, so the field is checked against its own row; out keeps its value when
// the field is missing.
std::uint32_t CUnInstallList::GetField(std::size_t field, std::size_t row, std::string& out) const {
  if (row >= rows_.size() || field >= rows_[row].size()) return kUninstallFailed;
  out = rows_[row][field];
  return 0;
}

void CUnInstallList::Clear() {
  path_.clear();
  rows_.clear();
}

CUnInstallerEngine::CUnInstallerEngine() : thread_(platform::ThreadPriority::kNormal) {
  // The worker uses this object's members, so a stop must not give up while it still runs.
  thread_.SetInfiniteStopWait();
}

CUnInstallerEngine::~CUnInstallerEngine() { Stop(); }

// Replaces both earlier lists. Closing separators are removed because DeletePath compares with
// paths trimmed the same way.
void CUnInstallerEngine::SetAllowedFolders(std::vector<std::string> trees,
                                           std::vector<std::string> single_folders) {
  trees_.clear();
  for (std::string& tree : trees) trees_.push_back(TrimSeparators(std::move(tree)));
  single_folders_.clear();
  for (std::string& folder : single_folders) {
    single_folders_.push_back(TrimSeparators(std::move(folder)));
  }
}

std::uint32_t CUnInstallerEngine::Start(const std::u16string& list_path) {
  list_path_ = ToMultiByteString(list_path.c_str(), kEncodingUtf8).value_or(std::string());
  // Set before the thread exists, so the listener hears state 1 ahead of any report from the
  // worker.
  SetState(kUninstallStateStarted, 0);
  SetProgress(0);
  return thread_.Start(&CUnInstallerEngine::ThreadMain, this) == 0 ? 0 : kUninstallFailed;
}

void CUnInstallerEngine::Stop() { (void)thread_.Stop(platform::kWaitForever); }

// The exchange yields the previous state in one step. Repeating a state is silent even with
// another value, so a second "@DELFILE" directly after the first section reports nothing.
void CUnInstallerEngine::SetState(std::uint32_t state, std::uint32_t value) {
  if (state_.exchange(state) != state && listener_ != nullptr) {
    listener_->OnStateChanged(state, value);
  }
}

void CUnInstallerEngine::SetProgress(std::uint32_t position) {
  if (progress_.exchange(position) != position && listener_ != nullptr) {
    listener_->OnProgress(position);
  }
}

std::uint32_t CUnInstallerEngine::ThreadMain(void* engine_pointer,
                                             const std::atomic<std::uint32_t>* stop) {
  auto* engine = static_cast<CUnInstallerEngine*>(engine_pointer);
  CUnInstallList list;
  std::uint32_t result = list.Open(engine->list_path_);
  // A stopped run is turned into kUninstallFailed here, so the listener sees one failure value for
  // both.
  if (result == 0 && engine->Run(list, stop) != 0) result = kUninstallFailed;
  if (result == 0) result = NotifyShellOfChanges();
  // Reported on each path through this function, also when the list could not be read, so the
  // listener can rely on it to learn of the end.
  engine->SetState(kUninstallStateFinished, result);
  return result;
}

std::uint32_t CUnInstallerEngine::Run(const CUnInstallList& list,
                                      const std::atomic<std::uint32_t>* stop) {
  // Rows before the first "@" row fall under section 0 and have no effect.
  std::uint32_t section = 0;
  const std::size_t n = list.RowCount();
  bool stopped = false;
  for (std::size_t i = 0; i < n; ++i) {
    // The flag is looked at between rows, so a row that has begun is carried through.
    if (stop->load() != 0) {
      stopped = true;
      break;
    }
    std::string first;
    if (list.GetField(0, i, first) != 0 || first.empty()) continue;
    if (first.front() == '@') {
      section = SectionFromName(first);
      SetState(section, 0);
    } else if (first.front() != '#') {
      CsvRow row;
      for (int f = 0; f < list.FieldCount(i); ++f) {
        std::string field;
        (void)list.GetField(static_cast<std::size_t>(f), i, field);
        row.push_back(std::move(field));
      }
      ExecuteRow(row, section);
    }
    // The share of rows before this one: row index 1 of 4 gives 0.25 * 65536 = 16384. The end
    // value is set after the loop, also after a stop.
    SetProgress(static_cast<std::uint32_t>(static_cast<double>(i) / static_cast<double>(n) *
                                           kUninstallProgressEnd));
  }
  SetProgress(kUninstallProgressEnd);
  return stopped ? kUninstallStopped : 0;
}

void CUnInstallerEngine::ExecuteRow(const CsvRow& row, std::uint32_t section) {
  if (section == kUninstallStateFiles) {
    DeleteFileRow(row);
  } else if (section == kUninstallStateRegistry) {
    DeleteRegistryRow(row);
  }
}

// Two shapes are accepted: 0,C:\App\a.txt with a full path, and 0,DESKTOP,App.lnk with a keyword
// and a path below its folder.
void CUnInstallerEngine::DeleteFileRow(const CsvRow& row) {
  if (row.size() < 2) return;
  const std::uint32_t flags = kFileFlags | (IntegerValue(row[0]) != 0 ? kDeleteAtRestart : 0);
  const int csidl = FolderIdFromName(row[1]);
  if (csidl < 0) {
    DeletePath(row[1], flags);
    return;
  }
  // A keyword without a path below it is ignored, so the special folder itself does not become the
  // target.
  if (row.size() < 3) return;
  const std::optional<std::string> folder = FolderPathFromCsidl(csidl);
  if (!folder) return;
  (void)DeleteFileOrFolderBelow(*folder, row[2], flags);
}

// A full path acts on or below an allowed folder, or on a single folder when it is empty.
void CUnInstallerEngine::DeletePath(const std::string& path, std::uint32_t flags) const {
  const std::string wanted = TrimSeparators(path);
  for (const std::string& tree : trees_) {
    if (wanted == tree) {
      (void)DeleteFileOrFolder(wanted, flags);
      return;
    }
    // The separator test keeps "C:\Application" from counting as below "C:\App". The comparison is
    // exact, including case.
    if (wanted.size() > tree.size() + 1 && wanted.starts_with(tree) &&
        (wanted[tree.size()] == '\\' || wanted[tree.size()] == '/')) {
      (void)DeleteFileOrFolderBelow(tree, std::string_view(wanted).substr(tree.size() + 1), flags);
      return;
    }
  }
  // Leaving out kDeleteFiles restricts this to the folder itself. A path that matches neither list
  // is dropped without a message.
  for (const std::string& folder : single_folders_) {
    if (wanted == folder) {
      (void)DeleteFileOrFolder(wanted, (flags & kDeleteAtRestart) | kDeleteFolders);
      return;
    }
  }
}

void CUnInstallerEngine::DeleteRegistryRow(const CsvRow& row) {
  if (row.size() < 2) return;
  const std::optional<platform::RegistryRoot> root = HiveFromName(row[0]);
  if (!root) {
    Warn(window_, row[0]);
    return;
  }
  // Two fields delete the whole key, three or more only the named values. A trailing comma counts
  // as a third field and so spares the key.
  if (row.size() < 3) {
    (void)DeleteRegistryTree(*root, row[1]);
    return;
  }
  if (!platform::RegistryKeyExists(*root, row[1])) return;
  for (std::size_t i = 2; i < row.size(); ++i) {
    (void)platform::DeleteRegistryValue(*root, row[1], row[i]);
  }
}

}  // namespace kve
