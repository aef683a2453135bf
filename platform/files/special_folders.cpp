#include "platform/files/special_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/path.h"

namespace kve::platform {
namespace {

std::optional<std::string> AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> HomeFolder() {
  if (auto home = AbsoluteVariable("HOME")) return home;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

std::optional<std::string> BaseFolder(const char* variable, const char* below_home) {
  if (auto folder = AbsoluteVariable(variable)) return folder;
  auto home = HomeFolder();
  if (!home) return std::nullopt;
  return *home + below_home;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The value of key in user-dirs.dirs: lines KEY="$HOME/Name" or KEY="/absolute", with
// backslash escapes inside the quotes. nullopt when the file or the key is missing or the value
// is no absolute path.
std::optional<std::string> UserDirectory(const std::string& config, std::string_view key,
                                         const std::string& home) {
  std::ifstream file(config + "/user-dirs.dirs");
  std::string line;
  std::optional<std::string> result;
  while (std::getline(file, line)) {
    std::string_view text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || Trim(text.substr(0, equals)) != key) continue;
    std::string_view raw = Trim(text.substr(equals + 1));
    std::string value;
    if (!raw.empty() && raw[0] == '"') {
      for (std::size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value += raw[i];
      }
    } else {
      value = raw;
    }
    std::string_view variable = "$HOME";
    if (value.compare(0, variable.size(), variable) == 0 &&
        (value.size() == variable.size() || value[variable.size()] == '/')) {
      value = home + value.substr(variable.size());
    }
    // The last line with the key counts, as when the file is sourced by a shell.
    result = value.empty() || value[0] != '/' ? std::nullopt : std::optional(value);
  }
  return result;
}

// The folder made (0700) when missing; it must be a folder of the user's that no one else may
// open.
FileResult<std::string> PrivateFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return FileError::FromErrno(errno);
  struct stat status;
  if (lstat(folder.c_str(), &status) != 0) return FileError::FromErrno(errno);
  if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() || (status.st_mode & 077) != 0) {
    return FileError{FileErrorKind::kAccessDenied, 0};
  }
  return folder;
}

// XDG_RUNTIME_DIR; without it a folder of the user's in the temp folder, or, when someone else
// made that name first (the temp folder is shared), one in the user's cache folder.
FileResult<std::string> RuntimeFolder() {
  if (auto folder = AbsoluteVariable("XDG_RUNTIME_DIR")) return *folder;
  FileResult<std::string> temp = EngineToPosixPath(GetTempFolder());
  if (!temp) return temp.error();
  FileResult<std::string> shared =
      PrivateFolder(*temp + "/kve-runtime-" + std::to_string(getuid()));
  if (shared) return shared;
  auto cache = BaseFolder("XDG_CACHE_HOME", "/.cache");
  if (!cache) return shared.error();
  (void)mkdir(cache->c_str(), 0700);
  return PrivateFolder(*cache + "/kve-runtime");
}

}  // namespace

FileResult<std::string> GetSpecialFolder(SpecialFolder folder) {
  const FileError no_home{FileErrorKind::kNotFound, 0};
  if (folder == SpecialFolder::kRuntime) {
    FileResult<std::string> runtime = RuntimeFolder();
    if (!runtime) return runtime.error();
    return PosixToEngineFolder(*runtime);
  }
  if (folder == SpecialFolder::kHome) {
    auto home = HomeFolder();
    if (!home) return no_home;
    return PosixToEngineFolder(*home);
  }
  if (folder == SpecialFolder::kConfig) {
    auto config = BaseFolder("XDG_CONFIG_HOME", "/.config");
    if (!config) return no_home;
    return PosixToEngineFolder(*config);
  }
  if (folder == SpecialFolder::kDocuments || folder == SpecialFolder::kDesktop) {
    auto home = HomeFolder();
    auto config = BaseFolder("XDG_CONFIG_HOME", "/.config");
    if (!home || !config) return no_home;
    const bool documents = folder == SpecialFolder::kDocuments;
    auto chosen =
        UserDirectory(*config, documents ? "XDG_DOCUMENTS_DIR" : "XDG_DESKTOP_DIR", *home);
    if (!chosen) chosen = *home + (documents ? "/Documents" : "/Desktop");
    return PosixToEngineFolder(*chosen);
  }
  auto data = BaseFolder("XDG_DATA_HOME", "/.local/share");
  if (!data) return no_home;
  switch (folder) {
    case SpecialFolder::kProgramsMenu:
      return PosixToEngineFolder(*data + "/applications");
    case SpecialFolder::kWindows:
      return PosixToEngineFolder(*data + "/kve/windows");
    default:
      return PosixToEngineFolder(*data);
  }
}

}  // namespace kve::platform
