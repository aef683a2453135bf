/*
 * Holds the pointer to the installer services in use; it falls back to the failing ones and is
 * never null.
 */
#include "interpreter/services/installer_services.h"

namespace kve {
namespace {

InstallerServices failing_services;
InstallerServices* installed = &failing_services;

}  // namespace

InstallerServices& Installer() { return *installed; }

void SetInstallerServices(InstallerServices* services) {
  installed = services != nullptr ? services : &failing_services;
}

}  // namespace kve
