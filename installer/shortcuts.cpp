/*
 * Writes and removes the desktop entries that start an installed program. Creating one goes
 * through CreateShellLink, which turns the link name into a file name inside a base folder and the
 * engine path of the target into a POSIX command. Its callers here choose the base, the desktop or
 * a group of the programs menu, and keep track of what they make so that a failure can be undone.
 * Removal derives file names with the same DesktopFileName, so it finds entries by the link names
 * that created them.
 */
#include "installer/shortcuts.h"

#include "foundation/files/created_folders.h"
#include "foundation/files/drive_services.h"
#include "installer/install_context.h"
#include "installer/install_paths.h"
#include "installer/uninstall_list.h"
#include "platform/files/desktop_entry.h"
#include "platform/files/file_system.h"
#include "platform/files/open_folder.h"
#include "platform/files/path.h"
#include "platform/system/windows_command_line.h"

namespace kve {
namespace {

constexpr std::uint32_t kDesktop = 1;
constexpr std::uint32_t kProgramsMenu = 2;

std::optional<std::string> SpecialFolder(std::uint32_t kind) {
  std::string path;
  if (GetSpecialFolderPathForUser(&path, kind) == 0) return std::nullopt;
  return path;
}

// Only the tail of the text is lower-cased, so end must be given in lower case; Game.LNK then
// matches .lnk.
bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && LowerAscii(text.substr(text.size() - end.size())) == end;
}

// The name the entry shows: the leaf without its extension.
std::string ShownName(const std::string& link_name) {
  std::string leaf = NameLeaf(link_name);
  const std::size_t dot = leaf.rfind('.');
  // Only the last extension goes: My.Game.desktop is shown as My.Game. A dot at position 0 is left
  // alone, since cutting there would leave an empty name.
  if (dot != std::string::npos && dot != 0) leaf.resize(dot);
  return leaf;
}

struct MadeLink {
  std::string base;
  std::string relative;
};

void RemoveLinks(const std::vector<MadeLink>& links) {
  for (const MadeLink& link : links)
    (void)platform::RemoveBelow(link.base, link.relative, true, false);
}

// Makes programs menu + "\" + group; the folders it creates go into the record.
std::optional<std::string> MakeGroup(CreatedFolderRecord& record, const std::string& group) {
  const std::optional<std::string> programs = SpecialFolder(kProgramsMenu);
  if (!programs) return std::nullopt;
  // The programs folder itself is made here, outside the record. Undoing a group therefore takes
  // away only what CreateFolderList entered, and the programs folder stays.
  platform::FileResult<std::vector<std::string>> made = platform::CreateFolderChain(*programs);
  if (!made) return std::nullopt;
  const std::vector<std::string> names{group};
  if (CreateFolderList(&record, *programs, &names) == 0) {
    RemoveCreatedFolders(&record);
    return std::nullopt;
  }
  return *programs + "\\" + group;
}

}  // namespace

std::string DesktopFileName(const std::string& link_name) {
  if (EndsWith(link_name, ".desktop")) return link_name;
  if (EndsWith(link_name, ".lnk")) return link_name.substr(0, link_name.size() - 4) + ".desktop";
  return link_name + ".desktop";
}

std::uint32_t CreateShellLink(const std::string& base, const std::string& link,
                              const std::string& target,
                              const std::optional<std::string>& arguments) {
  const std::string file_name = DesktopFileName(link);
  // The check is made on the final file name and before a folder is opened, so a name that leads
  // out of the base writes nothing.
  if (!IsConfinedName(base, file_name)) return 0;
  platform::FileResult<std::string> program = platform::EngineToPosixPath(target);
  if (!program) return 0;
  // The program comes first and the split arguments follow as separate elements, so an argument
  // that was quoted because of its spaces stays in one piece.
  std::vector<std::string> argv{*program};
  if (arguments) {
    for (std::string& argument : platform::SplitWindowsCommandLine(*arguments)) {
      argv.push_back(std::move(argument));
    }
  }
  const std::optional<std::string> text = platform::DesktopEntryText(ShownName(file_name), argv);
  if (!text) return 0;
  platform::FileResult<platform::OpenFolder> folder =
      platform::OpenFolder::Open(base, NameFolder(file_name));
  if (!folder) return 0;
  return platform::WriteDesktopEntry(*folder, NameLeaf(file_name), *text) ? 1 : 0;
}

std::uint32_t CreateShortcut(const std::optional<std::string>& group, const std::string& link,
                             const std::string& target,
                             const std::optional<std::string>& arguments) {
  if (!group) {
    const std::optional<std::string> desktop = SpecialFolder(kDesktop);
    if (!desktop || !platform::CreateFolderChain(*desktop)) return 0;
    return CreateShellLink(*desktop, link, target, arguments);
  }
  CreatedFolderRecord record;
  const std::optional<std::string> folder = MakeGroup(record, *group);
  if (!folder) return 0;
  const std::uint32_t made = CreateShellLink(*folder, link, target, arguments);
  // The removal has to come before FreeInstallRecord, because it works from the folders listed in
  // the record.
  if (made == 0) RemoveCreatedFolders(&record);
  FreeInstallRecord(&record);
  return made;
}

std::uint32_t CreateInstallShortcuts(const InstallShortcutRequest& request) {
  std::vector<MadeLink> made;
  const std::string program = request.folder + "\\" + request.program;
  if (request.on_desktop) {
    const std::optional<std::string> desktop = SpecialFolder(kDesktop);
    if (desktop && platform::CreateFolderChain(*desktop) &&
        CreateShellLink(*desktop, request.link, program, std::nullopt) != 0) {
      made.push_back({*desktop, DesktopFileName(request.link)});
    }
  }
  if (!request.in_group) return 1;
  CreatedFolderRecord record;
  std::uint32_t result = 0;
  if (const std::optional<std::string> folder = MakeGroup(record, request.group)) {
    const std::string second = request.folder + "\\" + request.second_program;
    result = 1;
    for (const auto& [link, target] :
         {std::pair{request.link, program}, std::pair{request.second_link, second}}) {
      if (CreateShellLink(*folder, link, target, std::nullopt) == 0) {
        result = 0;
        break;
      }
      made.push_back({*folder, DesktopFileName(link)});
    }
  }
  if (result == 0) {
    // If the desktop link and the first group link were made and the second group link fails, made
    // holds two links and both are removed. Links go before folders, because a new folder that
    // still holds a link is not empty.
    RemoveLinks(made);
    RemoveCreatedFolders(&record);
  }
  FreeInstallRecord(&record);
  return result;
}

void DeleteShortcuts(const std::optional<std::string>& link,
                     const std::optional<std::string>& second_link,
                     const std::optional<std::string>& group, bool remove_group) {
  if (link) {
    if (const std::optional<std::string> desktop = SpecialFolder(kDesktop)) {
      (void)platform::RemoveBelow(*desktop, DesktopFileName(*link), true, false);
    }
  }
  const std::optional<std::string> programs = SpecialFolder(kProgramsMenu);
  // The check comes before the group is joined into a path, so a group name that leads out of the
  // programs menu removes nothing there. The desktop link has already been dealt with by then.
  if (!group || !programs || !IsConfinedName(*programs, *group)) return;
  for (const std::optional<std::string>& name : {link, second_link}) {
    if (name) {
      (void)platform::RemoveBelow(*programs, *group + "\\" + DesktopFileName(*name), true, false);
    }
  }
  // This comes last because the group's own links must be gone before its folder can be empty.
  if (remove_group) (void)platform::RemoveBelow(*programs, *group, false, true);
}

}  // namespace kve
