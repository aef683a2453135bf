// The steps that both entry points of an installation share: making the folders and setting up
// the shared context before the copy, and the registration or rollback after it.
#pragma once

#include <cstdint>

#include "foundation/files/created_folders.h"
#include "interpreter/services/installer_services.h"

namespace kve {

enum class InstallationSetup { kReady, kTargetFailed, kFoldersFailed };

// Creates the target folder and the folder list (recorded in top; on failure what was made is
// removed again and the tree freed), then fills the context: target, parts, discs, an empty
// installed-file list, the relative data folder and the hash list of the data folder.
InstallationSetup PrepareInstallation(const InstallationRequest& request, CreatedFolderRecord& top);
// After every part was copied: the copies written out to the disk (one sync of the target's file
// system; a failure shows "FILESAVINGFAILED" and gives 0), then the uninstall list, the
// uninstaller and the installed folder, each only after the previous succeeded; 1 at once after
// the sync without an uninstaller name.
std::uint32_t RegisterInstallation(const InstallationRequest& request);
// Ends the copy thread and frees the hash list; on failure undoes the installed files and removes
// the created folders; then clears the installed-file list and frees the folder tree.
void EndInstallation(bool success, CreatedFolderRecord& top);

}  // namespace kve
