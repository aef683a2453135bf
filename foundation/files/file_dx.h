// CFileDX: DCFile with entry points for multibyte paths (Shift-JIS or UTF-8, detected per
// string) and the splitting of a path into drive, folder, name and extension.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/files/dc_file.h"

namespace kve {

// Longest UTF-16 form of a multibyte path that the multibyte entry points take; longer paths
// are refused.
inline constexpr std::size_t kMaxWidePathUnits = 783;

class CFileDX : public DCFile {
 public:
  std::uint32_t OpenRead(const char* path);
  std::uint32_t OpenReadW(const char16_t* path) { return DCFile::OpenRead(path); }
  std::uint32_t OpenWrite(const char* path, std::uint32_t mode);
  // Mode 1 keeps the contents; every other mode creates or empties the file.
  std::uint32_t OpenWriteW(const char16_t* path, std::uint32_t mode) {
    return DCFile::OpenWrite(path, mode == 1 ? 1 : 0);
  }

  // Splits a path by the C runtime's rules: the drive is a letter and its colon, the folder runs
  // up to and including the last "\" or "/", the extension from the last dot of the rest (dot
  // included), the name is what lies between. Null outputs are skipped. False, writing nothing,
  // when the path does not convert or is too long.
  static bool SplitPath(std::u16string* drive, std::u16string* folder, std::u16string* name,
                        std::u16string* extension, const char* path);
  // The same parts as UTF-8, whatever the encoding of the path.
  static bool SplitPathUtf8(std::string* drive, std::string* folder, std::string* name,
                            std::string* extension, const char* path);
};

}  // namespace kve
