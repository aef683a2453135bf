/*
 * Connects the script interpreter's installer interface to the functions that do the work. One
 * object without state, handed over at start-up, receives the calls and mainly forwards them to
 * functions in namespace kve, checking optional texts and turning results into the integers the
 * script gets. StartInstallation works differently: it gives a procedure object to the calling
 * thread, which owns it from then on. The start-up call also installs the registration steps.
 */
#include "installer/installer_services.h"

#include <memory>

#include "installer/installation_procedure.h"
#include "installer/installer_dialogs.h"
#include "installer/registration.h"
#include "installer/run_installer.h"
#include "installer/shortcuts.h"
#include "installer/uninstall_services.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// What $81F2 pushes for each refusal of Start.
std::int32_t StartRefusal(std::uint32_t code) {
  // kInstallStarted has no case here, because StartInstallation tests for it first and answers 0
  // itself. A code without a case gives -1, so a further refusal needs its own case if scripts are
  // to tell it apart.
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

// Calls to functions that share a method's name carry kve::, because inside the class the plain
// name finds the method first. RunInstaller(request), for example, would call itself without end.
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
    // The procedure is held here until Start has accepted the request. On a refusal the unique_ptr
    // destroys it and the thread is not given a procedure; on success ownership moves to the
    // thread and the script gets 0.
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
  std::int32_t CreateInstallShortcuts(const std::vector<std::optional<std::string>>& texts,
                                      std::uint32_t group, std::uint32_t desktop) override {
    InstallShortcutRequest request;
    std::string* fields[] = {&request.folder,         &request.program,     &request.link,
                             &request.second_program, &request.second_link, &request.group};
    // Texts are matched to fields by position. With four texts the loop ends at i = 4 and leaves
    // second_link and group empty; texts after the sixth are ignored, and an absent text becomes
    // an empty string.
    for (std::size_t i = 0; i < std::size(fields) && i < texts.size(); ++i) {
      *fields[i] = texts[i].value_or(std::string());
    }
    request.in_group = group != 0;
    request.on_desktop = desktop != 0;
    return static_cast<std::int32_t>(kve::CreateInstallShortcuts(request));
  }
  std::int32_t DeleteListedFiles(const std::optional<std::string>& folder,
                                 const std::vector<std::string>& keep) override {
    return folder ? static_cast<std::int32_t>(kve::DeleteListedFiles(*folder, keep)) : 0;
  }
  std::int32_t AddToUninstallList(const std::optional<std::string>& folder,
                                  const std::vector<std::string>& names) override {
    return folder ? static_cast<std::int32_t>(kve::AddToUninstallList(*folder, names)) : 0;
  }
  void DeleteShortcuts(const std::optional<std::string>& name,
                       const std::optional<std::string>& second_name,
                       const std::optional<std::string>& group, bool remove_group) override {
    kve::DeleteShortcuts(name, second_name, group, remove_group);
  }
  std::int32_t CreateShortcut(const std::optional<std::string>& group,
                              const std::optional<std::string>& link,
                              const std::optional<std::string>& target,
                              const std::optional<std::string>& arguments) override {
    // Link and target are required, while an absent group is passed on and puts the link on the
    // desktop.
    if (!link || !target) return 0;
    return static_cast<std::int32_t>(kve::CreateShortcut(group, *link, *target, arguments));
  }
  std::int32_t ReadInstalledFolder(std::string& folder, const std::optional<std::string>& company,
                                   const std::optional<std::string>& product) override {
    // folder is left as it was when company or product is absent, so the caller must look at the
    // result before using it.
    if (!company || !product) return 0;
    return static_cast<std::int32_t>(kve::ReadInstalledFolder(folder, *company, *product));
  }
  std::int32_t DeleteProductRegistryKey(const std::optional<std::string>& company,
                                        const std::optional<std::string>& product) override {
    if (!company || !product) return 0;
    return static_cast<std::int32_t>(kve::DeleteProductRegistryKey(*company, *product));
  }
  std::int32_t ReadStoredFolderFile(std::string& text,
                                    const std::optional<std::string>& name) override {
    return name ? static_cast<std::int32_t>(kve::ReadStoredFolderFile(text, *name)) : 0;
  }
};

}  // namespace

void InstallInstallerServices() {
  // A function-local static lives until the program ends, so the pointer handed over stays valid,
  // and a repeated call hands over the same object.
  static EngineInstaller installer;
  SetInstallerServices(&installer);
  InstallEngineRegistration();
}

}  // namespace kve
