// What an installation leaves behind besides its parts: the uninstall list, the installed
// uninstaller with its entry among the installed programs, and the recorded installation
// folder. The registration module installs its implementation; until then every step answers
// 0, so an installation that names an uninstaller fails and is rolled back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "installer/install_context.h"

namespace kve {

class InstallRegistration {
 public:
  virtual ~InstallRegistration() = default;
  // Each gives 1 when done, 0 when it failed (after its own message).
  virtual std::uint32_t WriteUninstallList(InstallContext& context, const std::string& uninstaller,
                                           std::uint32_t save_slot_count,
                                           const std::optional<std::string>& save_slot_format,
                                           const std::vector<std::string>* folder_names) {
    (void)context, (void)uninstaller, (void)save_slot_count, (void)save_slot_format,
        (void)folder_names;
    return 0;
  }
  virtual std::uint32_t InstallUninstaller(InstallContext& context, const std::string& company,
                                           const std::string& product,
                                           const std::string& uninstaller,
                                           const std::string& disc_prompt) {
    (void)context, (void)company, (void)product, (void)uninstaller, (void)disc_prompt;
    return 0;
  }
  virtual std::uint32_t WriteInstalledFolder(const std::string& company, const std::string& product,
                                             const std::string& folder) {
    (void)company, (void)product, (void)folder;
    return 0;
  }
};

InstallRegistration& Registration();
// Null restores the failing steps above.
void SetInstallRegistration(InstallRegistration* registration);

}  // namespace kve
