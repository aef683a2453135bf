// The interpreter of the uninstaller's generated list "UnInst.uil": rows of comma-separated
// fields in sections. "@DELFILE" rows delete a file or an empty folder (now, or when the program
// ends when their first field is not 0), given as a full path or as a special-folder keyword and
// a path below it; "@DELREGISTORY" rows delete a registry key with its whole tree, or only the
// named values of a key. Rows starting with "#" are comments. The rows run in order on a worker
// thread that reports its state and progress to a listener and stops between rows when asked.
//
// The owner names the folders a list may touch (SetAllowedFolders): a full path acts only on or
// below one of them, or on a single folder that is only removed when empty. Until then nothing
// is deleted from the disk. Keyword rows stay inside their special folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/threads/thread_ctrl.h"
#include "platform/system/registry.h"
#include "platform/window/window.h"

namespace kve {

inline constexpr std::uint32_t kUninstallStateInitial = 0;
inline constexpr std::uint32_t kUninstallStateStarted = 1;
inline constexpr std::uint32_t kUninstallStateFiles = 2;
inline constexpr std::uint32_t kUninstallStateRegistry = 3;
inline constexpr std::uint32_t kUninstallStateFinished = 6;
inline constexpr std::uint32_t kUninstallProgressEnd = 0x10000;
inline constexpr std::uint32_t kUninstallFailed = 0x80000000;
inline constexpr std::uint32_t kUninstallStopped = 0x80000001;

using CsvRow = std::vector<std::string>;

// Fields separated by commas; a field that starts with a double quote runs to the next double
// quote that is not doubled ("" gives one) and then on to the next comma; an unterminated one
// runs to the end of the line.
CsvRow SplitCsvLine(std::string_view line);
// The rows of a text: a row ends at CR, LF or CR LF; an empty line is a row of one empty field.
std::vector<CsvRow> SplitCsvText(std::string_view text);
// The bytes of a file (engine path); false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);
// The rows of a file; false when it cannot be read.
bool ReadCsvFile(const std::string& path, std::vector<CsvRow>& rows);

// 2 "@DELFILE", 3 "@DELREGISTORY", 0 otherwise (exact, case-sensitive).
std::uint32_t SectionFromName(std::string_view text);
// 16 "DESKTOP", 2 "PROGRAMS", 23 "COMMONPROGRAMS", 5 "MYDOCUMENT", -1 otherwise.
int FolderIdFromName(std::string_view text);
std::optional<platform::RegistryRoot> HiveFromName(std::string_view text);
// Deletes the key with all its values and subkeys: 0, or 0x80000000 when it does not exist.
std::uint32_t DeleteRegistryTree(platform::RegistryRoot root, const std::string& key);
// Desktops watch their folders themselves; nothing to tell them.
std::uint32_t NotifyShellOfChanges();

class CUnInstallList {
 public:
  // 0 read, 0x80000000 when the file cannot be read.
  std::uint32_t Open(const std::string& path);
  std::size_t RowCount() const { return rows_.size(); }
  int FieldCount(std::size_t row) const;  // -1 for a missing row
  // 0 found, 0x80000000 missing.
  std::uint32_t GetField(std::size_t field, std::size_t row, std::string& out) const;
  void Clear();

 private:
  std::string path_;
  std::vector<CsvRow> rows_;
};

class NCUnInstallerEngineEventListener {
 public:
  virtual ~NCUnInstallerEngineEventListener() = default;
  virtual void OnStateChanged(std::uint32_t state, std::uint32_t value) = 0;
  virtual void OnProgress(std::uint32_t position) = 0;
};

class CUnInstallerEngine {
 public:
  CUnInstallerEngine();
  // Stops the worker and waits for it without a limit.
  ~CUnInstallerEngine();
  CUnInstallerEngine(const CUnInstallerEngine&) = delete;
  CUnInstallerEngine& operator=(const CUnInstallerEngine&) = delete;

  // Called on the worker thread.
  void SetListener(NCUnInstallerEngineEventListener* listener) { listener_ = listener; }
  // The owner of the warnings.
  void SetNotifyWindow(platform::WindowId window) { window_ = window; }
  // Folders (engine paths) whose contents a list may delete, and single folders it may remove
  // only when they are empty. Set before Start.
  void SetAllowedFolders(std::vector<std::string> trees, std::vector<std::string> single_folders);

  // State 1 and progress 0, then the worker runs the list: 0 started, 0x80000000 when no thread
  // could be made.
  std::uint32_t Start(const std::u16string& list_path);
  // Asks the worker to stop after its current row and waits for it.
  void Stop();

  // Store the value and tell the listener when it changed.
  void SetState(std::uint32_t state, std::uint32_t value);
  void SetProgress(std::uint32_t position);
  std::uint32_t state() const { return state_.load(); }
  std::uint32_t progress() const { return progress_.load(); }

 private:
  static std::uint32_t ThreadMain(void* engine, const std::atomic<std::uint32_t>* stop);
  std::uint32_t Run(const CUnInstallList& list, const std::atomic<std::uint32_t>* stop);
  void ExecuteRow(const CsvRow& row, std::uint32_t section);
  void DeleteFileRow(const CsvRow& row);
  void DeleteRegistryRow(const CsvRow& row);
  void DeletePath(const std::string& path, std::uint32_t flags) const;

  CThreadCtrl thread_;
  std::atomic<std::uint32_t> state_{kUninstallStateInitial};
  std::atomic<std::uint32_t> progress_{0};
  std::string list_path_;
  NCUnInstallerEngineEventListener* listener_ = nullptr;
  platform::WindowId window_ = 0;
  std::vector<std::string> trees_;
  std::vector<std::string> single_folders_;
};

}  // namespace kve
