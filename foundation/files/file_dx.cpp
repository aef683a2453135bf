/*
 * Converts multibyte paths to UTF-16 in one helper and passes them on to the wide-character file
 * calls or cuts them into parts. The UTF-8 split runs the UTF-16 split first and converts its four
 * results, so both cut a path at the same places.
 */
#include "foundation/files/file_dx.h"

#include <array>
#include <optional>

#include "foundation/text/text_conversion.h"

namespace kve {
namespace {

std::optional<std::u16string> WidePath(const char* path) {
  // One unit more than the longest path leaves room for the NUL that the string constructor below
  // stops at.
  std::array<char16_t, kMaxWidePathUnits + 1> buffer;
  if (!path || !ToWideString(buffer, path)) return std::nullopt;
  return std::u16string(buffer.data());
}

}  // namespace

std::uint32_t CFileDX::OpenRead(const char* path) {
  // Refused before any conversion, so a file that is already open stays as it is.
  if (IsOpen()) return 0;
  std::optional<std::u16string> wide = WidePath(path);
  // A path that does not convert fails inside DCFile, which records why.
  return DCFile::OpenRead(wide ? wide->c_str() : nullptr);
}

std::uint32_t CFileDX::OpenWrite(const char* path, std::uint32_t mode) {
  std::optional<std::u16string> wide = WidePath(path);
  return wide ? OpenWriteW(wide->c_str(), mode) : 0;
}

bool CFileDX::SplitPath(std::u16string* drive, std::u16string* folder, std::u16string* name,
                        std::u16string* extension, const char* path) {
  std::optional<std::u16string> wide = WidePath(path);
  if (!wide) return false;
  std::u16string_view rest = *wide;
  std::u16string_view drive_part;
  if (rest.size() >= 2 && rest[1] == u':') {
    drive_part = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  std::size_t separator = rest.find_last_of(u"\\/");
  std::size_t name_start = separator == std::u16string_view::npos ? 0 : separator + 1;
  std::u16string_view folder_part = rest.substr(0, name_start);
  rest.remove_prefix(name_start);
  // The search covers only what follows the last separator, so a dot in a folder name is no
  // extension. "C:\a.b\c.tar.gz" splits into "C:", "\a.b\", "c.tar" and ".gz"; ".cfg" has an empty
  // name.
  std::size_t dot = rest.rfind(u'.');
  if (dot == std::u16string_view::npos) dot = rest.size();
  if (drive) *drive = drive_part;
  if (folder) *folder = folder_part;
  if (name) *name = rest.substr(0, dot);
  if (extension) *extension = rest.substr(dot);
  return true;
}

bool CFileDX::SplitPathUtf8(std::string* drive, std::string* folder, std::string* name,
                            std::string* extension, const char* path) {
  std::u16string parts[4];
  if (!SplitPath(&parts[0], &parts[1], &parts[2], &parts[3], path)) return false;
  std::string* outputs[4] = {drive, folder, name, extension};
  std::string converted[4];
  for (int i = 0; i < 4; ++i) {
    if (parts[i].empty()) continue;
    std::optional<std::string> utf8 = ToMultiByteString(parts[i].c_str(), kEncodingUtf8);
    if (!utf8) return false;
    converted[i] = std::move(*utf8);
  }
  // Outputs are assigned only after all four parts have converted, so a failure leaves every one
  // untouched.
  for (int i = 0; i < 4; ++i) {
    if (outputs[i]) *outputs[i] = std::move(converted[i]);
  }
  return true;
}

}  // namespace kve
