/*
 * Registers a file type for the user twice: in the registry's classes, where Windows-style
 * programs look, and on the Linux desktop as a MIME package, a desktop entry and a default
 * application. RegisterFileTypeForUser checks the texts, has MakeDesktopFileType compose
 * everything the desktop needs in memory, and only then writes the registry and afterwards the
 * desktop files. The later helpers dereference the extension and the type without looking, so the
 * checks have to come first. Each stage stops at its first failure, and what was written before it
 * stays.
 */
#include "shell/file_types.h"

#include <string>
#include <string_view>
#include <vector>

#include "foundation/text/text_conversion.h"
#include "platform/files/desktop_entry.h"
#include "platform/files/file_system.h"
#include "platform/files/open_folder.h"
#include "platform/files/path.h"
#include "platform/files/special_folders.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/windows_command_line.h"
#include "shell/external_program.h"

namespace kve {
namespace {

constexpr std::string_view kDefaultGroup = "[Default Applications]";
constexpr std::int64_t kMimeUpdateLimitMs = 60000;

// The extension and the type also name files and desktop types: a narrow set of characters.
bool IsPlainName(const std::optional<std::string>& name) {
  // An absent or empty name is refused as well, which is what lets the later code dereference the
  // extension and the type.
  if (!name || name->empty()) return false;
  for (const char c : *name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Changes only A to Z, so the names built from it do not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Script texts may be Shift-JIS; the desktop reads UTF-8.
std::string Utf8Of(const std::optional<std::string>& text) {
  if (!text || text->empty()) return {};
  // A text that cannot be converted becomes empty. For a description this means that the package
  // has no comment and the entry shows the type's name.
  return ConvertToCodePage(text->c_str(), kEncodingUtf8).value_or(std::string());
}

std::string XmlEscaped(std::string_view text) {
  std::string out;
  // Works on the source one character at a time, so the "&" of an entity just written is never
  // escaped again.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A Windows icon location names the icon's index after a comma.
std::string_view WithoutIconIndex(std::string_view icon) {
  // "app.exe,-3" and "app.exe,3" both give "app.exe". When something other than digits follows the
  // last comma, as in "a,b.ico", the comma is part of the file name and the text stays whole.
  const std::size_t comma = icon.rfind(',');
  if (comma == std::string_view::npos) return icon;
  std::string_view index = icon.substr(comma + 1);
  if (!index.empty() && index.front() == '-') index.remove_prefix(1);
  if (index.empty()) return icon;
  for (const char c : index) {
    if (c < '0' || c > '9') return icon;
  }
  return icon.substr(0, comma);
}

std::string IconPath(const std::optional<std::string>& icon, std::string_view data_folder) {
  if (!icon) return {};
  const std::string_view location = WithoutIconIndex(*icon);
  if (location.empty()) return {};
  const std::optional<std::string> path = AbsoluteLinuxPath(location, data_folder);
  if (!path) return {};
  const platform::FileResult<platform::FileInfo> info =
      platform::GetFileInfo(platform::PosixToEnginePath(*path));
  // Only an existing regular file counts. Every other case gives an empty path, so a bad icon
  // costs the entry its icon but does not stop the registration.
  return info && info->kind == platform::EntryKind::kFile ? *path : std::string();
}

std::string PackageText(const std::string& mime_name, const std::string& description,
                        const std::string& extension) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" +
      mime_name + "\">\n";
  // Only the description is escaped. The MIME name and the extension go in as they are, which
  // relies on IsPlainName having refused quotes, blanks and angle brackets.
  if (!description.empty()) text += "    <comment>" + XmlEscaped(description) + "</comment>\n";
  text += "    <glob pattern=\"*." + extension + "\"/>\n  </mime-type>\n</mime-info>\n";
  return text;
}

bool SetDefaultValue(const std::string& key, const std::optional<std::string>& value) {
  using platform::RegistryRoot;
  using platform::RegistryStatus;
  // The key has to exist before its value is set. A text that the script left out does not fail
  // the step.
  return platform::CreateRegistryKey(RegistryRoot::kClassesRoot, key) == RegistryStatus::kOk &&
         platform::SetRegistryValue(RegistryRoot::kClassesRoot, key, "",
                                    platform::RegistryValue::String(value.value_or(""))) ==
             RegistryStatus::kOk;
}

bool WriteClasses(const FileTypeRegistration& r) {
  const std::string& type = *r.type;
  // With extension "sav" and type "MySave", the key ".sav" names "MySave", and the keys under
  // "MySave" hold the description, the icon and the command. The extension is therefore expected
  // without its dot. The texts go in as the script gave them, not converted to UTF-8.
  return SetDefaultValue("." + *r.extension, r.type) && SetDefaultValue(type, r.description) &&
         SetDefaultValue(type + "\\DefaultIcon", r.icon) &&
         SetDefaultValue(type + "\\Shell\\Open\\Command", r.command);
}

// The folder (a special folder with the path below it), created when missing.
platform::FileResult<platform::OpenFolder> OpenMadeFolder(platform::SpecialFolder base,
                                                          std::string_view below) {
  platform::FileResult<std::string> folder = platform::GetSpecialFolder(base);
  if (!folder) return folder.error();
  // Plain concatenation: the special folder's path has to end with its separator already.
  const std::string path = *folder + std::string(below);
  if (platform::FileResult<std::vector<std::string>> made = platform::CreateFolderChain(path);
      !made) {
    return made.error();
  }
  return platform::OpenFolder::Open(path, "");
}

std::optional<std::string> ReadSmallFile(const platform::OpenFolder& folder,
                                         std::string_view name) {
  const platform::FileResult<platform::EntryStatus> status = folder.Status(name);
  if (!status) return std::nullopt;
  // A missing file is an empty text, but a file that cannot be read is nullopt.
  // SetDefaultApplication needs the difference: treating a read error as empty would replace the
  // user's whole list with a single line.
  if (status->kind == platform::NameKind::kMissing) return std::string();
  platform::FileResult<platform::File> file = folder.OpenForRead(name);
  if (!file) return std::nullopt;
  std::string text;
  char block[4096];
  for (;;) {
    const platform::FileResult<std::size_t> got = file->Read(block, sizeof block);
    if (!got) return std::nullopt;
    // A read of zero bytes is the end of the file; short reads before it are simply appended.
    if (*got == 0) return text;
    text.append(block, *got);
  }
}

bool SetDefaultApplication(const DesktopFileType& type) {
  platform::FileResult<platform::OpenFolder> config =
      OpenMadeFolder(platform::SpecialFolder::kConfig, "");
  if (!config) return false;
  const std::optional<std::string> old = ReadSmallFile(*config, "mimeapps.list");
  if (!old) return false;
  // The whole list is written anew from the old text, so the user's other associations have to
  // pass through WithDefaultApplication unharmed.
  return static_cast<bool>(platform::ReplaceInFolder(
      *config, "mimeapps.list", WithDefaultApplication(*old, type.mime_name, type.entry_name),
      0644));
}

// update-mime-database rebuilds the user's MIME cache from the packages.
bool UpdateMimeDatabase() {
  const platform::FileResult<std::string> data =
      platform::GetSpecialFolder(platform::SpecialFolder::kProgramFiles);
  if (!data) return false;
  const platform::FileResult<std::string> mime = platform::EngineToPosixPath(*data + "mime");
  const std::string updater = platform::Process::FindOnSearchPath("update-mime-database");
  // When the tool is not installed this fails, and the registration reports 0 although its files
  // are already written.
  if (!mime || updater.empty()) return false;
  std::unique_ptr<platform::Process> child;
  if (platform::Process::Start(updater, {updater, *mime}, "", child) !=
      platform::Process::StartResult::kStarted) {
    return false;
  }
  // The caller is blocked here for at most 60000 ms, one minute. After that the tool is released
  // to run on, and the step counts as failed.
  const std::optional<int> status = child->Wait(kMimeUpdateLimitMs);
  if (!status) {
    platform::Process::Release(std::move(child));
    return false;
  }
  return *status == 0;
}

bool WriteDesktopSide(const DesktopFileType& type) {
  // $XDG_DATA_HOME is where programs of the user's own are installed, the program files folder.
  platform::FileResult<platform::OpenFolder> packages =
      OpenMadeFolder(platform::SpecialFolder::kProgramFiles, "mime\\packages");
  // The package comes first because the database update at the end reads it.
  if (!packages || !platform::ReplaceInFolder(*packages, type.package_name, type.package, 0644)) {
    return false;
  }
  // Without a command there is no program to open the type with, so only the package is installed
  // and the default application stays as it was.
  if (type.entry) {
    platform::FileResult<platform::OpenFolder> applications =
        OpenMadeFolder(platform::SpecialFolder::kProgramsMenu, "");
    // The entry is written before the list of defaults refers to it by name.
    if (!applications ||
        !platform::WriteDesktopEntry(*applications, type.entry_name, *type.entry) ||
        !SetDefaultApplication(type)) {
      return false;
    }
  }
  return UpdateMimeDatabase();
}

}  // namespace

std::string FileTypeMimeName(std::string_view type) {
  // "MySave" gives "application/x-kve-mysave". Types that differ only in case share this name and
  // the files named after it, while the registry key keeps the spelling given.
  return "application/x-kve-" + LowerAscii(type);
}

// Composes only and writes nothing, so a refusal leaves the system as it was. The type and the
// extension must be present. An absent command gives a result without an entry; a command whose
// program has no absolute path gives nullopt.
std::optional<DesktopFileType> MakeDesktopFileType(const FileTypeRegistration& registration,
                                                   std::string_view data_folder) {
  const FileTypeRegistration& r = registration;
  DesktopFileType type;
  type.mime_name = FileTypeMimeName(*r.type);
  const std::string file_stem = "kve-" + LowerAscii(*r.type);
  type.package_name = file_stem + ".xml";
  type.entry_name = file_stem + ".desktop";
  const std::string description = Utf8Of(r.description);
  type.package = PackageText(type.mime_name, description, *r.extension);
  if (!r.command || r.command->empty()) return type;

  std::vector<std::string> arguments = platform::SplitWindowsCommandLine(Utf8Of(r.command));
  if (arguments.empty()) return type;
  const std::optional<std::string> program = AbsoluteLinuxPath(arguments.front(), data_folder);
  if (!program) return std::nullopt;
  // The entry gets the absolute path, since a relative program is meant from the data folder,
  // which the desktop does not know.
  arguments.front() = *program;
  type.entry = platform::FileTypeEntryText(description.empty() ? *r.type : description, arguments,
                                           IconPath(r.icon, data_folder), type.mime_name);
  if (!type.entry) return std::nullopt;
  return type;
}

std::string WithDefaultApplication(std::string_view mimeapps, std::string_view mime_name,
                                   std::string_view entry_name) {
  const std::string line = std::string(mime_name) + "=" + std::string(entry_name);
  std::vector<std::string> lines;
  // Splits at each line feed. A final one adds no empty line, because start then equals the size
  // and the loop ends; every line gets its line feed back at the end.
  for (std::size_t start = 0; start < mimeapps.size();) {
    std::size_t end = mimeapps.find('\n', start);
    if (end == std::string_view::npos) end = mimeapps.size();
    lines.emplace_back(mimeapps.substr(start, end - start));
    start = end + 1;
  }
  std::size_t group = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // There is no break, so the last group with this exact header is used when the header occurs
    // more than once. An index equal to the line count means that there is none.
    if (lines[i] == kDefaultGroup) group = i;
  }
  if (group == lines.size()) {
    // An empty line sets the new group off from the text before it. An empty file, or one that
    // already ends with an empty line, gets none.
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.emplace_back(kDefaultGroup);
    lines.push_back(line);
  } else {
    std::size_t end = group + 1;
    while (end < lines.size() && !lines[end].starts_with('[')) ++end;
    bool replaced = false;
    for (std::size_t i = group + 1; i < end; ++i) {
      std::string_view key(lines[i]);
      key = key.substr(0, key.find('='));
      while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
      if (key == mime_name) {
        lines[i] = line;
        replaced = true;
      }
    }
    // A new key goes directly below the header, which keeps it inside its group whatever follows.
    if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(group) + 1, line);
  }
  std::string text;
  for (const std::string& each : lines) text += each + "\n";
  return text;
}

std::uint32_t RegisterFileTypeForUser(const FileTypeRegistration& registration,
                                      std::string_view data_folder) {
  const FileTypeRegistration& r = registration;
  if (!IsPlainName(r.extension) || !IsPlainName(r.type)) return 0;
  for (const std::optional<std::string>* text :
       {&r.extension, &r.type, &r.description, &r.icon, &r.command}) {
    // The desktop files are made of lines, so a line break inside a text could start a line of its
    // own there.
    if (*text && HasControlCharacter(**text)) return 0;
  }
  const std::optional<DesktopFileType> desktop = MakeDesktopFileType(r, data_folder);
  if (!desktop) return 0;
  // The desktop side is not attempted when the registry fails. A result of 0 can thus mean that
  // some of the parts have been written.
  return WriteClasses(r) && WriteDesktopSide(*desktop) ? 1 : 0;
}

}  // namespace kve
