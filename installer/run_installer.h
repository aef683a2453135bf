// The dialog form of the installation: the parts are copied under a modal progress dialog
// (current part, its file's blocks, all parts, and a Cancel button when asked for), then the
// installation is registered, or rolled back when anything failed or the user quit.
#pragma once

#include <cstdint>

#include "interpreter/services/installer_services.h"

namespace kve {

inline constexpr const char* kInstallerCaption = "Quorvane Integrated Installer";

// 1 installed, 0 failed or cancelled (at once while an installation procedure is active).
std::int32_t RunInstaller(const InstallationRequest& request);

}  // namespace kve
