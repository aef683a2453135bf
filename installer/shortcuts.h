// The installation's shortcuts: desktop entries on the desktop and in a group of the programs
// menu that start a program of the installation. A link name ending in ".lnk" gets ".desktop"
// instead, a name with neither gets ".desktop" added; the entry shows the name without it. Link
// and group names stay inside their special folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kve {

// The file name of a link name.
std::string DesktopFileName(const std::string& link_name);

// Writes the entry base + "\" + link (relative to base) that starts the target (an engine path)
// with the arguments, split by the Windows rules. 1 on success.
std::uint32_t CreateShellLink(const std::string& base, const std::string& link,
                              const std::string& target,
                              const std::optional<std::string>& arguments);
// One link in the group of the programs menu (its folders made as needed and taken away again
// when the link fails), or on the desktop without a group. 1 or 0.
std::uint32_t CreateShortcut(const std::optional<std::string>& group, const std::string& link,
                             const std::string& target,
                             const std::optional<std::string>& arguments);

struct InstallShortcutRequest {
  std::string folder;  // the installation folder
  std::string program;
  std::string link;
  std::string second_program;
  std::string second_link;
  std::string group;
  bool in_group = false;
  bool on_desktop = false;
};
// The desktop link (its failure unreported) and the group with two links; when the group or one
// of its links fails, every link made here and the group's new folders go again (0).
std::uint32_t CreateInstallShortcuts(const InstallShortcutRequest& request);

// Removes the desktop link and the group's two links, and the group folder when asked and empty.
void DeleteShortcuts(const std::optional<std::string>& link,
                     const std::optional<std::string>& second_link,
                     const std::optional<std::string>& group, bool remove_group);

}  // namespace kve
