/*
 * Makes a uniquely named folder, writes test files below it and deletes the whole tree on
 * destruction. The constructor either stores the path of a folder it has just created or throws,
 * so the other methods can rely on path_. Both forms of Write end in the same binary write.
 */
#include "tests/support/temp_folder.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace kve::testing {

TempFolder::TempFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("kve-test-" + std::to_string(random()) + std::to_string(random()));
    // False means the folder already exists: a name in use is passed over and another one drawn.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code form does not report a failed removal by throwing, which would end the program
  // from a destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::EnginePath() const {
  std::string result = path_.string();
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  if (result.empty() || result.back() != '\\') result += '\\';
  return result;
}

std::filesystem::path TempFolder::Write(std::string_view relative, std::string_view bytes) const {
  auto target = path_ / std::filesystem::path(relative);
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
  return target;
}

std::filesystem::path TempFolder::Write(std::string_view relative,
                                        const std::vector<unsigned char>& bytes) const {
  return Write(relative,
               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kve::testing
