/*
 * Carries out the launcher's work on an installed game, each function on its own and without
 * shared state. AddToUninstallList and DeleteListedFiles both start from ReadUninstallListText:
 * the first merges the old text, adds names and writes the list back, the second walks the text
 * line by line and removes files below the folder. The two lookups, ReadInstalledFolder and
 * ReadStoredFolderFile, set their output only when they return 1.
 */
#include "installer/uninstall_services.h"

#include <algorithm>

#include "foundation/files/drive_services.h"
#include "installer/registration.h"
#include "installer/uninstall_list.h"
#include "platform/files/open_folder.h"
#include "platform/system/registry.h"

namespace kve {
namespace {

constexpr std::uint32_t kWindowsFolder = 0;

}  // namespace

std::uint32_t AddToUninstallList(const std::string& folder, const std::vector<std::string>& names) {
  UninstallLines lines;
  if (const std::optional<std::string> old = ReadUninstallListText(folder)) {
    // Old entries pass through the merge, so they come out lowered and without repeats, and stay
    // ahead of the new names.
    MergeUninstallLines(lines, *old);
  }
  for (const std::string& name : names) AddUninstallFile(lines, LowerAscii(name));
  return WriteUninstallListFile(folder + "\\" + kUninstallListName, lines) ? 1 : 0;
}

std::uint32_t DeleteListedFiles(const std::string& folder, const std::vector<std::string>& keep) {
  const std::optional<std::string> text = ReadUninstallListText(folder);
  if (!text) return 0;
  std::vector<std::string> kept;
  // Entries are lowered when the list is made, so with the kept names lowered too an exact
  // comparison is enough.
  for (const std::string& name : keep) kept.push_back(LowerAscii(name));
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.size() > kUninstallLineLimit) continue;
    // Folder lines and "!" entries are passed over as well as user data.
    if (line.front() == '@' || line.front() == '$' || line.front() == '!') continue;
    if (line == kUninstallListName || std::find(kept.begin(), kept.end(), line) != kept.end()) {
      continue;
    }
    (void)platform::RemoveBelow(folder, line, true, false);
  }
  // A file that could not be removed does not change the result.
  return 1;
}

std::uint32_t DeleteProductRegistryKey(const std::string& company, const std::string& product) {
  return platform::DeleteRegistryKey(platform::RegistryRoot::kLocalMachine,
                                     ProductKeyPath(company, product)) ==
                 platform::RegistryStatus::kOk
             ? 1
             : 0;
}

std::uint32_t ReadInstalledFolder(std::string& out, const std::string& company,
                                  const std::string& product) {
  const std::optional<platform::RegistryValue> value = platform::QueryRegistryValue(
      platform::RegistryRoot::kLocalMachine, ProductKeyPath(company, product), "InstalledFolder");
  // The size is checked on the raw data, before it becomes a string.
  if (!value || value->type != platform::RegistryType::kString ||
      value->data.size() > kInstalledFolderLimit) {
    return 0;
  }
  std::string text = value->AsString();
  // Without a NUL, find gives npos, the largest size, and min keeps the text whole.
  text.resize(std::min(text.size(), text.find('\0')));
  // Quotes go only when the second one is the last character; a path quoted in front with
  // arguments after it stays as it is. The length test keeps a lone quote from matching itself.
  if (text.size() >= 2 && text.front() == '"' && text.find('"', 1) == text.size() - 1) {
    text = text.substr(1, text.size() - 2);
  }
  out = text;
  return 1;
}

std::uint32_t ReadStoredFolderFile(std::string& out, const std::string& name) {
  std::string windows;
  if (!platform::IsPlainName(name) || GetSpecialFolderPathForUser(&windows, kWindowsFolder) == 0) {
    return 0;
  }
  platform::FileResult<platform::OpenFolder> folder = platform::OpenFolder::Open(windows, "");
  if (!folder) return 0;
  platform::FileResult<platform::File> file = folder->OpenForRead(name);
  if (!file) return 0;
  // One byte over the limit: a file of 780 bytes leaves room and is read to its end, one of 781
  // fills the buffer and is refused.
  char buffer[kStoredFolderFileLimit + 1];
  std::size_t size = 0;
  for (;;) {
    platform::FileResult<std::size_t> got = file->Read(buffer + size, sizeof buffer - size);
    if (!got) return 0;
    if (*got == 0) break;
    size += *got;
    if (size == sizeof buffer) return 0;  // longer than a folder path can be
  }
  // The size test comes first, so the two reads from the end stay inside the buffer. "C:\Game\"
  // with its NUL is 9 bytes, of which the first 7, "C:\Game", are kept.
  if (size < 2 || buffer[size - 2] != '\\' || buffer[size - 1] != '\0') return 0;
  std::string text(buffer, size - 2);
  text.resize(std::min(text.size(), text.find('\0')));
  out = text;
  return 1;
}

}  // namespace kve
