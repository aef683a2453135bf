// What the launcher script may do with an installed game without the uninstaller: extend its
// uninstall list, delete the files the list names, delete the product's registry key, and find
// a previous installation from the registry or from a file of the Windows folder. No message
// boxes: each answers by its result alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kve {

inline constexpr std::size_t kInstalledFolderLimit = 8192;  // bytes of the stored value
inline constexpr std::size_t kStoredFolderFileLimit = 780;

// Adds the names (lower-cased, as files) to the folder's list, creating it. 1 when written.
std::uint32_t AddToUninstallList(const std::string& folder, const std::vector<std::string>& names);
// Deletes the files the folder's list says were installed, except user data ("@"), the list and
// the kept names (any letter case). 1 when the list was read, 0 when it cannot be.
std::uint32_t DeleteListedFiles(const std::string& folder, const std::vector<std::string>& keep);
std::uint32_t DeleteProductRegistryKey(const std::string& company, const std::string& product);
// The recorded installation folder without its quotes; 1 with it, 0 when there is none.
std::uint32_t ReadInstalledFolder(std::string& out, const std::string& company,
                                  const std::string& product);
// A file of the Windows folder that holds a folder path ended by "\" and a NUL: 1 with the path
// without the "\". Only a plain file name is taken.
std::uint32_t ReadStoredFolderFile(std::string& out, const std::string& name);

}  // namespace kve
