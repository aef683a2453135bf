// The installer's answers to the installation script's instructions.
#pragma once

namespace kve {

// Installs them as the interpreter's installer services (once, at start-up).
void InstallInstallerServices();

}  // namespace kve
