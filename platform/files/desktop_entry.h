// Shortcuts as desktop entries (.desktop files): what a shell link is on Windows. An entry
// starts an application: its name as the desktop shows it and the program with its arguments.
//
// The Exec line quotes every argument by the Desktop Entry rules: inside double quotes a double
// quote, "`", "$" and "\" get a backslash; "%" is doubled (it starts a field code); then the
// whole value gets the string escapes of the key file ("\\", "\s", "\n", "\t", "\r"). Texts
// holding a control character cannot be written (nullopt).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_error.h"
#include "platform/files/open_folder.h"

namespace kve::platform {

// The Exec value (escaped for the key file) that runs the arguments, the program first.
std::optional<std::string> QuoteDesktopExec(const std::vector<std::string>& arguments);
// The arguments that an Exec value runs (the reverse of QuoteDesktopExec, for any value written
// by the rules above); nullopt for a value that breaks them or holds a field code.
std::optional<std::vector<std::string>> ParseDesktopExec(std::string_view value);

// As QuoteDesktopExec for a command that opens a file, named "%1" in its arguments as Windows
// commands name it: an argument that is "%1" becomes the field code %f; one that holds "%1"
// among other text is written unquoted with %f in its place, which its other characters must
// allow (none of the blank, tab, "\"", "'", "\\", ">", "<", "~", "|", "&", ";", "$", "*", "?",
// "#", "(", ")" and "`" that need quotes: nullopt otherwise).
std::optional<std::string> QuoteDesktopFileExec(const std::vector<std::string>& arguments);
// The arguments that an Exec value written by QuoteDesktopFileExec runs for the file.
std::optional<std::vector<std::string>> ParseDesktopFileExec(std::string_view value,
                                                             std::string_view file);

// The whole entry: Type=Application, Name and Exec (no working folder).
std::optional<std::string> DesktopEntryText(std::string_view name,
                                            const std::vector<std::string>& arguments);
// The entry's text read back: its Name (unescaped) and its arguments; nullopt when the text is no
// application entry written by DesktopEntryText.
struct DesktopEntryFields {
  std::string name;
  std::vector<std::string> arguments;
};
std::optional<DesktopEntryFields> ParseDesktopEntryText(std::string_view text);

// The entry of an application that opens files of the MIME type, hidden from the menus: Name,
// Exec from QuoteDesktopFileExec, Icon (an absolute picture path) unless empty, MimeType and
// NoDisplay. nullopt when a text holds a control character or the Exec cannot be written.
std::optional<std::string> FileTypeEntryText(std::string_view name,
                                             const std::vector<std::string>& arguments,
                                             std::string_view icon, std::string_view mime_type);

// Writes the text under the file name in the folder as a complete, flushed file with mode 0755
// that replaces what the name held (a link under the name is replaced, never followed).
FileResult<void> WriteDesktopEntry(const OpenFolder& folder, std::string_view file_name,
                                   std::string_view text);

}  // namespace kve::platform
