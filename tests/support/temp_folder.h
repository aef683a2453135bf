// A fresh folder under the system temp folder, removed with everything in it when the
// object goes. Tests use it for files they make.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kve::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder in the engine's form: "\" separators and a closing "\".
  std::string EnginePath() const;
  // Writes a file below the folder (creating the folders in between); returns its path.
  std::filesystem::path Write(std::string_view relative, std::string_view bytes) const;
  std::filesystem::path Write(std::string_view relative,
                              const std::vector<unsigned char>& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace kve::testing
