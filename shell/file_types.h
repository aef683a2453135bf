// File types: an extension names a type, and the type carries its description, its icon and the
// command that opens its files. They go into the classes of the registry and to the desktop: a
// MIME type of the engine's with the extension's glob, a hidden application entry that opens its
// files, and that entry as the type's default application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell_services.h"

namespace kve {

// "application/x-kve-" and the type in lower case.
std::string FileTypeMimeName(std::string_view type);

// The desktop's side of a registration, its texts made before anything is written.
struct DesktopFileType {
  std::string mime_name;
  std::string package_name;          // the MIME package file, in $XDG_DATA_HOME/mime/packages
  std::string package;               // its XML
  std::string entry_name;            // the desktop entry file, in $XDG_DATA_HOME/applications
  std::optional<std::string> entry;  // nullopt without a command
};

// The desktop's texts for a registration whose names are plain: the MIME package with the
// description (in UTF-8) and the glob "*." + extension; the entry named by the description (else
// the type), with the icon when it names an existing file (a closing ",n" dropped) and an Exec
// made from the command split by the Windows rules, its program as a Linux path and "%1" as the
// file it opens. Relative paths are taken in the data folder. nullopt when the Exec cannot be
// written.
std::optional<DesktopFileType> MakeDesktopFileType(const FileTypeRegistration& registration,
                                                   std::string_view data_folder);

// The mimeapps.list text with the entry as the default application of the MIME type: its line in
// "[Default Applications]" replaced or added (the group added when missing); other lines kept.
std::string WithDefaultApplication(std::string_view mimeapps, std::string_view mime_name,
                                   std::string_view entry_name);

// Writes "." + extension (default value: the type), the type (the description), its
// "DefaultIcon" (the icon) and its "Shell\Open\Command" (the command) into the registry, then the
// desktop's package, entry and default application, and runs update-mime-database on
// $XDG_DATA_HOME/mime. 1 when all of it was done; 0 at the first failure, and 0 with nothing
// written for an empty or missing extension or type, one holding anything but ASCII letters,
// digits, ".", "-", "_" and "+", a control character in any of the texts, or a command that
// gives no Exec.
std::uint32_t RegisterFileTypeForUser(const FileTypeRegistration& registration,
                                      std::string_view data_folder);

}  // namespace kve
