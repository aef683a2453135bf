// The files this process has open below a folder, read from the links in /proc/self/fd.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kve::testing {

inline std::vector<std::string> OpenFilesBelow(const std::filesystem::path& folder) {
  const std::string prefix = folder.string() + "/";
  std::vector<std::string> open;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.compare(0, prefix.size(), prefix) == 0) open.push_back(target);
  }
  return open;
}

}  // namespace kve::testing
