// What the installation script's instructions ask of the installer: its dialogs, the copy of a
// game from its installation archive (at once, or as a procedure the script thread waits on),
// shortcuts, the uninstall list, the product's registry entry and the files kept in the Windows
// folder. The installer installs its implementation at start-up; until then every operation
// answers as failed (or cancelled) and does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kve {

class CThread;

// The arguments of an installation.
struct InstallationRequest {
  std::optional<std::string> target_folder;
  std::optional<std::vector<std::string>> folder_names;
  std::vector<std::string> part_names;
  // Per installation disc: how many consecutive parts it holds, its marker path and its prompt.
  std::vector<std::uint32_t> disc_part_counts;
  std::vector<std::optional<std::string>> disc_markers;
  std::vector<std::optional<std::string>> disc_prompts;
  std::uint32_t save_slot_count = 0;
  std::optional<std::string> save_slot_format;
  std::optional<std::string> company;
  std::optional<std::string> product;
  std::optional<std::string> uninstaller;
  std::optional<std::string> uninstaller_prompt;
  std::uint32_t cancel_button = 0;  // the progress dialog's Cancel button when above 0
};

struct InstallFolderChoice {
  std::string folder;
  std::uint32_t programs_shortcut = 0;
  std::uint32_t desktop_shortcut = 0;
  bool folder_wanted = true;  // in: the script takes a folder (else the folder edit is disabled)
};

class InstallerServices {
 public:
  virtual ~InstallerServices() = default;

  // 1 next (the choice filled in), 0 cancelled.
  virtual std::int32_t ShowInstallFolderDialog(InstallFolderChoice& choice,
                                               const std::optional<std::string>& initial_folder,
                                               std::uint32_t programs_shortcut,
                                               std::uint32_t desktop_shortcut,
                                               const std::optional<std::string>& sub_folder,
                                               const std::optional<std::string>& next_text) {
    (void)choice, (void)initial_folder, (void)programs_shortcut, (void)desktop_shortcut,
        (void)sub_folder, (void)next_text;
    return 0;
  }
  // 0 minimum, 1 standard, 2 maximum, 3 back, -1 cancelled.
  virtual std::int32_t ShowInstallConfigurationDialog(const std::optional<std::string>& description,
                                                      const std::optional<std::string>& minimum,
                                                      const std::optional<std::string>& standard,
                                                      const std::optional<std::string>& maximum,
                                                      std::uint32_t disabled_choice,
                                                      std::uint32_t back_button) {
    (void)description, (void)minimum, (void)standard, (void)maximum, (void)disabled_choice,
        (void)back_button;
    return 0;
  }
  // The whole installation with its own progress dialog: 1 installed, 0 failed or cancelled.
  virtual std::int32_t RunInstaller(const InstallationRequest& request) {
    (void)request;
    return 0;
  }
  // The installation as a procedure of the thread: 0 started (the thread waits on it and is
  // given 0 installed or 4 failed when it ends); 1 another installation is active; 2 the target
  // folder or 3 a folder of the list cannot be made; -1 anything else.
  virtual std::int32_t StartInstallation(CThread& thread, const InstallationRequest& request) {
    (void)thread, (void)request;
    return -1;
  }
  // The six texts are the installation folder, the program, its link name, the second program,
  // its link name and the group; then the group and desktop flags. 1 or 0.
  virtual std::int32_t CreateInstallShortcuts(const std::vector<std::optional<std::string>>& texts,
                                              std::uint32_t group, std::uint32_t desktop) {
    (void)texts, (void)group, (void)desktop;
    return 0;
  }
  virtual std::int32_t DeleteListedFiles(const std::optional<std::string>& folder,
                                         const std::vector<std::string>& keep) {
    (void)folder, (void)keep;
    return 0;
  }
  virtual std::int32_t AddToUninstallList(const std::optional<std::string>& folder,
                                          const std::vector<std::string>& names) {
    (void)folder, (void)names;
    return 0;
  }
  virtual void DeleteShortcuts(const std::optional<std::string>& name,
                               const std::optional<std::string>& second_name,
                               const std::optional<std::string>& group, bool remove_group) {
    (void)name, (void)second_name, (void)group, (void)remove_group;
  }
  // One shortcut in the programs group (the desktop without a group). 1 or 0.
  virtual std::int32_t CreateShortcut(const std::optional<std::string>& group,
                                      const std::optional<std::string>& link,
                                      const std::optional<std::string>& target,
                                      const std::optional<std::string>& arguments) {
    (void)group, (void)link, (void)target, (void)arguments;
    return 0;
  }
  // The product's stored installation folder: nonzero with the folder.
  virtual std::int32_t ReadInstalledFolder(std::string& folder,
                                           const std::optional<std::string>& company,
                                           const std::optional<std::string>& product) {
    (void)folder, (void)company, (void)product;
    return 0;
  }
  virtual std::int32_t DeleteProductRegistryKey(const std::optional<std::string>& company,
                                                const std::optional<std::string>& product) {
    (void)company, (void)product;
    return 0;
  }
  // A file kept in the Windows folder: 1 with its text.
  virtual std::int32_t ReadStoredFolderFile(std::string& text,
                                            const std::optional<std::string>& name) {
    (void)text, (void)name;
    return 0;
  }
  // The folder picker: 1 with the chosen folder, 0 when none was chosen.
  virtual std::int32_t BrowseForFolder(std::string& folder, const std::optional<std::string>& title,
                                       const std::optional<std::string>& initial_folder) {
    (void)folder, (void)title, (void)initial_folder;
    return 0;
  }
};

// The installed services; the failing ones above until some are installed (null restores them).
InstallerServices& Installer();
void SetInstallerServices(InstallerServices* services);

}  // namespace kve
