// A program path taken apart, as the uninstaller and the setup launcher hold their own path and
// their clone's: the whole path in UTF-8 and UTF-16, its folder and its file name. Paths are in
// engine form ("\" separates). A path of kPathInfoCapacity bytes or more is refused whole, never
// cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kve {

inline constexpr std::size_t kPathInfoCapacity = 780;

class CPathInfo {
 public:
  // False, keeping the path held before, when the path is too long or does not convert.
  bool SetPath(std::string_view utf8_path);
  bool SetPath(std::u16string_view path);

  const std::string& GetFullPath() const { return full_path_; }
  const std::u16string& GetWideFullPath() const { return wide_full_path_; }
  const std::u16string& GetWideDirectory() const { return wide_directory_; }
  // The path up to, not including, its last "\"; empty when it has none.
  const std::string& GetDirectory() const { return directory_; }
  // The part after the last "\" (the whole path when it has none).
  std::string_view GetFileName() const;
  // The index of the last "\", 0 when there is none.
  std::size_t GetSeparatorIndex() const { return separator_index_; }

 private:
  std::string full_path_;
  std::u16string wide_full_path_;
  std::string directory_;
  std::u16string wide_directory_;
  std::size_t separator_index_ = 0;
};

}  // namespace kve
