// The registration steps of an installation (the uninstall list, the uninstaller with its entry
// among the installed programs, the recorded installation folder) and the registry keys they
// write. Everything the registry holds for an installation lives under the local-machine root,
// which on this system belongs to the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "installer/install_context.h"

namespace kve {

inline constexpr std::size_t kRegistryNameLimit = 255;  // bytes of a company or product
inline constexpr std::size_t kPromptLimit = 515;

// "Software\Microsoft\Windows\CurrentVersion\Uninstall\" + product.
std::string UninstallKeyPath(const std::string& product);
// "Software\" + company + "\" + product.
std::string ProductKeyPath(const std::string& company, const std::string& product);

std::uint32_t WriteUninstallList(InstallContext& context, const std::string& uninstaller,
                                 std::uint32_t save_slot_count,
                                 const std::optional<std::string>& save_slot_format,
                                 const std::vector<std::string>* folder_names);
std::uint32_t InstallUninstaller(InstallContext& context, const std::string& company,
                                 const std::string& product, const std::string& uninstaller,
                                 const std::string& disc_prompt);
std::uint32_t WriteInstalledFolder(const std::string& company, const std::string& product,
                                   const std::string& folder);

// Installs these steps as the installation's registration (once, at start-up).
void InstallEngineRegistration();

}  // namespace kve
