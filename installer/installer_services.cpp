#include "installer/installer_services.h"

#include <memory>

#include "installer/installation_procedure.h"
#include "installer/installer_dialogs.h"
#include "installer/run_installer.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// What $81F2 pushes for each refusal of Start.
std::int32_t StartRefusal(std::uint32_t code) {
  switch (code) {
    case kInstallOtherActive:
      return 1;
    case kInstallTargetFailed:
      return 2;
    case kInstallFoldersFailed:
      return 3;
    default:
      return -1;
  }
}

class EngineInstaller final : public InstallerServices {
 public:
  std::int32_t ShowInstallFolderDialog(InstallFolderChoice& choice,
                                       const std::optional<std::string>& initial_folder,
                                       std::uint32_t programs_shortcut,
                                       std::uint32_t desktop_shortcut,
                                       const std::optional<std::string>& sub_folder,
                                       const std::optional<std::string>& next_text) override {
    return kve::ShowInstallFolderDialog(choice, choice.folder_wanted, initial_folder,
                                        programs_shortcut, desktop_shortcut, sub_folder, next_text);
  }
  std::int32_t ShowInstallConfigurationDialog(const std::optional<std::string>& description,
                                              const std::optional<std::string>& minimum,
                                              const std::optional<std::string>& standard,
                                              const std::optional<std::string>& maximum,
                                              std::uint32_t disabled_choice,
                                              std::uint32_t back_button) override {
    return kve::ShowInstallConfigurationDialog(description, minimum, standard, maximum,
                                               disabled_choice, back_button);
  }
  std::int32_t RunInstaller(const InstallationRequest& request) override {
    return kve::RunInstaller(request);
  }
  std::int32_t StartInstallation(CThread& thread, const InstallationRequest& request) override {
    auto procedure = std::make_unique<DCProcInstallation>(&thread);
    const std::uint32_t code = procedure->Start(request);
    if (code != kInstallStarted) return StartRefusal(code);
    thread.SetProcedure(std::move(procedure));
    return 0;
  }
  std::int32_t BrowseForFolder(std::string& folder, const std::optional<std::string>& title,
                               const std::optional<std::string>& initial_folder) override {
    return kve::BrowseForFolder(folder, title, initial_folder);
  }
};

}  // namespace

void InstallInstallerServices() {
  static EngineInstaller installer;
  SetInstallerServices(&installer);
}

}  // namespace kve
