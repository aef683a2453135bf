// The uninstall dialog the clone shows for one installation folder: what will be removed, a box
// to keep the user data, a progress bar. OK turns "uninst.lst" into the generated list and lets
// the uninstall-list engine run it on its worker; the worker's state and progress are posted to
// the dialog, which reports the end and closes. Cancel stops the worker and closes.
#pragma once

#include <cstdint>
#include <string>

#include "companions/uninstaller/uninstall_list_engine.h"
#include "platform/window/window.h"

namespace kve {

inline constexpr int kMainMessageControl = 1000;
inline constexpr int kKeepUserDataControl = 1001;
inline constexpr int kProgressControl = 1002;
inline constexpr int kAboutControl = 16;
inline constexpr int kOkControl = 1;
inline constexpr int kCancelControl = 2;
// Posted by the worker: the end (wparam 1 on success), and the progress (lparam the position).
inline constexpr std::uint32_t kMsgUninstallEnded = 0x8000;
inline constexpr std::uint32_t kMsgUninstallProgress = 0x8001;

class CUnInstallerDlg : public NCUnInstallerEngineEventListener {
 public:
  // Linux paths: the installation folder, the running program, and the private folder where the
  // generated list is written (removed with the program at its end).
  void SetInstallFolder(const std::string& folder) { install_folder_ = folder; }
  void SetModulePath(const std::string& path) { module_path_ = path; }
  void SetListFolder(const std::string& folder) { list_folder_ = folder; }

  // Runs the dialog until it closes.
  int DoModal();

  void OnStateChanged(std::uint32_t state, std::uint32_t value) override;
  void OnProgress(std::uint32_t position) override;

 private:
  void WindowProc(platform::WindowId dialog, const platform::WindowMessage& message);
  void OnInitDialog(platform::WindowId dialog);
  void OnOK();
  void OnCancel();

  CUnInstallerEngine engine_;
  platform::WindowId window_ = 0;
  std::string install_folder_;
  std::string module_path_;
  std::string list_folder_;
};

class CAboutDlg {
 public:
  void SetModulePath(const std::string& path) { module_path_ = path; }
  int DoModal(platform::WindowId owner);

 private:
  std::string module_path_;
};

// The clone's dialog for the installation folder (Linux path), with the generated list beside
// the clone when the clone lies alone in its folder, else in a new private folder.
void RunUninstallerDialog(const std::string& install_folder);

}  // namespace kve
