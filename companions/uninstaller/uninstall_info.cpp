/*
 * Builds the row list that an uninstaller works through. CreateUninstallInfo reads the list left
 * in the install folder, has WriteUninstallRows turn it into quoted rows, appends a fixed block
 * from the program's resources and writes the result to the list folder. Row order matters: listed
 * files come first, then the two lists and the uninstaller, then the listed folders in reverse,
 * with the install folder closing the built rows. Each listed name must pass StaysBelow before it
 * is joined to a folder.
 */
#include "companions/uninstaller/uninstall_info.h"

#include <vector>

#include "companions/uninstaller/uninstall_list_engine.h"
#include "companions/uninstaller/uninstaller_app.h"
#include "foundation/files/atomic_file_write.h"
#include "foundation/text/text_conversion.h"
#include "platform/files/special_folders.h"
#include "platform/system/resources.h"

namespace kve {
namespace {

constexpr int kFixedRowsResource = 131;
constexpr char kFixedRowsType[] = "UNINSTALLROWS";
constexpr std::uint32_t kFailed = 0x80000000;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A name below its folder: not absolute, no drive, no empty, "." or ".." component.
bool StaysBelow(std::string_view name) {
  if (name.empty() || name.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    // An empty part catches a leading, doubled or closing separator, which is why the caller
    // strips closing ones first: "a\..\b" and "\a" fail, "a\b" passes.
    if (part.empty() || part == "." || part == "..") return false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

void WriteLine(std::string& output, std::string_view line) {
  output += line;
  output += "\r\n";
}

void WriteRow(std::string& output, bool at_end, std::string_view path) {
  std::string row = at_end ? "1,\"" : "0,\"";
  for (const char c : path) {
    row += c;
    // Doubles a quote inside the field: a"b becomes 0,"a""b".
    if (c == '"') row += '"';
  }
  row += '"';
  WriteLine(output, row);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder + "\\" + name;
}

}  // namespace

void StripLineEnd(std::string& line) {
  const std::size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) line.resize(end);
}

std::optional<std::string> UninstallUserDataFolder() {
  platform::FileResult<std::string> documents =
      platform::GetSpecialFolder(platform::SpecialFolder::kDocuments);
  if (!documents) return std::nullopt;
  std::string folder = *documents;
  while (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  return folder + "\\" + TextByKey("BRANDNAME_PATH") + "\\" + TextByKey("PRODUCTNAME_PATH");
}

// "Docs\Brand\Product" gives "Docs\Brand"; a name without a separator comes back unchanged.
std::string BrandFolderOf(const std::string& user_data_folder) {
  const std::size_t slash = user_data_folder.find_last_of("\\/");
  return slash == std::string::npos ? user_data_folder : user_data_folder.substr(0, slash);
}

std::uint32_t WriteUninstallRows(bool keep_user_data, std::string_view installed_list,
                                 std::string& output, const UninstallRowPaths& paths) {
  std::vector<std::string> install_folders;
  std::vector<std::string> user_folders;
  WriteLine(output, "@DELFILE");
  // The installer ends the list with a NUL.
  installed_list = installed_list.substr(0, installed_list.find('\0'));
  std::size_t start = 0;
  while (start < installed_list.size()) {
    std::size_t end = installed_list.find('\n', start);
    if (end == std::string_view::npos) end = installed_list.size();
    std::string line(installed_list.substr(start, end - start));
    start = end + 1;
    StripLineEnd(line);
    if (line.size() > kInstalledListLineLimit) continue;
    bool force = false;
    bool folder = false;
    bool user_data = false;
    // Up to three marks are read in any order, and the first other character ends them.
    // "!@save\a.dat" gives prefix 2 with force and user_data set, and the name starts at "save".
    std::size_t prefix = 0;
    for (; prefix < 3 && prefix < line.size(); ++prefix) {
      if (line[prefix] == '!') {
        force = true;
      } else if (line[prefix] == '$') {
        folder = true;
      } else if (line[prefix] == '@') {
        user_data = true;
      } else {
        break;
      }
    }
    // Going through UTF-16 gives the name in UTF-8, where a "\" byte is never part of another
    // character, so the separator checks below hold. A line that does not convert is skipped.
    const std::optional<std::u16string> wide = ToWideString(line.c_str() + prefix);
    if (!wide) continue;
    std::optional<std::string> name = ToMultiByteString(wide->c_str(), kEncodingUtf8);
    if (!name) continue;
    // A folder may be named with a closing separator.
    while (!name->empty() && IsSeparator(name->back())) name->pop_back();
    // Also drops blank lines, whose name is empty.
    if (!StaysBelow(*name)) continue;
    if (user_data && keep_user_data && !force) continue;
    if (folder) {
      install_folders.push_back(*name);
    } else {
      WriteRow(output, false, Join(paths.install_folder, *name));
    }
    // User data gets a second row, below the user data folder, beside the one below the install
    // folder.
    if (user_data && paths.user_data_folder) {
      if (folder) {
        user_folders.push_back(*name);
      } else {
        WriteRow(output, false, Join(*paths.user_data_folder, *name));
      }
    }
  }
  WriteRow(output, false, paths.installed_list);
  WriteRow(output, false, paths.generated_list);
  WriteRow(output, true, paths.uninstaller);
  WriteRow(output, true, paths.list_folder);
  // Reverse order: a list that names "a" before "a\b" yields "a\b" first, so the inner folder can
  // go before the one holding it.
  for (auto it = install_folders.rbegin(); it != install_folders.rend(); ++it) {
    WriteRow(output, false, Join(paths.install_folder, *it));
  }
  if (paths.user_data_folder) {
    for (auto it = user_folders.rbegin(); it != user_folders.rend(); ++it) {
      WriteRow(output, false, Join(*paths.user_data_folder, *it));
    }
    // The product folder goes before the brand folder that contains it.
    WriteRow(output, false, *paths.user_data_folder);
    WriteRow(output, false, BrandFolderOf(*paths.user_data_folder));
  }
  WriteRow(output, false, paths.install_folder);
  return 0;
}

std::uint32_t CreateUninstallInfo(UninstallRowPaths& paths, bool keep_user_data,
                                  std::string& generated_path) {
  paths.installed_list = Join(paths.install_folder, kInstalledListName);
  paths.generated_list = Join(paths.list_folder, kGeneratedListName);
  const std::optional<std::span<const unsigned char>> fixed_rows =
      platform::FindResourceBlob(kFixedRowsType, kFixedRowsResource);
  // Both inputs are fetched before anything is written, so a failure up to there leaves an earlier
  // generated list untouched.
  if (!fixed_rows) return kFailed;
  std::string installed;
  if (!ReadWholeFile(paths.installed_list, installed)) return kFailed;
  std::string output;
  (void)WriteUninstallRows(keep_user_data, installed, output, paths);
  output.append(reinterpret_cast<const char*>(fixed_rows->data()), fixed_rows->size());
  if (!ReplaceFileContents(paths.generated_list,
                           {reinterpret_cast<const std::uint8_t*>(output.data()), output.size()})) {
    return kFailed;
  }
  // Set only on success; on failure the caller's string stays as it was, though the two list paths
  // in paths have already been filled in.
  generated_path = paths.generated_list;
  return 0;
}

}  // namespace kve
