// The dialogs the launcher script shows before installing: the installation folder with the
// shortcut choices, the installation size, and the folder browser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "interpreter/services/installer_services.h"
#include "platform/window/window.h"

namespace kve {

// 1 next (the choice filled in; the folder only when editable), 0 cancelled.
std::int32_t ShowInstallFolderDialog(InstallFolderChoice& choice, bool folder_editable,
                                     const std::optional<std::string>& initial_folder,
                                     std::uint32_t programs_shortcut,
                                     std::uint32_t desktop_shortcut,
                                     const std::optional<std::string>& sub_folder,
                                     const std::optional<std::string>& next_text);
// 0 minimum, 1 standard, 2 maximum, 3 back, -1 cancelled.
std::int32_t ShowInstallConfigurationDialog(const std::optional<std::string>& description,
                                            const std::optional<std::string>& minimum,
                                            const std::optional<std::string>& standard,
                                            const std::optional<std::string>& maximum,
                                            std::uint32_t disabled_choice,
                                            std::uint32_t back_button);
// 1 with the chosen folder (engine form), 0 when none was chosen. The browser starts at the
// initial folder, else the home folder.
std::int32_t BrowseForFolder(std::string& folder, const std::optional<std::string>& title,
                             const std::optional<std::string>& initial_folder);

}  // namespace kve
