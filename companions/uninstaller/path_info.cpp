/*
 * Splits a path into folder and file name and keeps it in UTF-8 and UTF-16. The UTF-16 overload of
 * SetPath converts and hands over to the UTF-8 one, so the size limit counts UTF-8 bytes for both.
 */
#include "companions/uninstaller/path_info.h"

#include <optional>

#include "foundation/text/text_conversion.h"
#include "foundation/text/text_encoding.h"

namespace kve {

bool CPathInfo::SetPath(std::string_view utf8_path) {
  if (utf8_path.size() >= kPathInfoCapacity) return false;
  const std::string path(utf8_path);
  if (path.find('\0') != std::string::npos) return false;
  std::optional<std::u16string> wide = ToWideString(path.c_str());
  if (!wide) return false;
  const std::size_t separator = path.rfind('\\');
  // The checks are all done by here, so a refused path leaves the old one whole.
  full_path_ = path;
  wide_full_path_ = std::move(*wide);
  separator_index_ = separator == std::string::npos ? 0 : separator;
  directory_ = separator == std::string::npos ? std::string() : path.substr(0, separator);
  // Searched anew because the index differs between encodings: in "é\a" the "\" is at byte 2 but
  // at UTF-16 unit 1.
  const std::size_t wide_separator = wide_full_path_.rfind(u'\\');
  wide_directory_ = wide_separator == std::u16string::npos
                        ? std::u16string()
                        : wide_full_path_.substr(0, wide_separator);
  return true;
}

bool CPathInfo::SetPath(std::u16string_view path) {
  const std::u16string terminated(path);
  if (terminated.find(u'\0') != std::u16string::npos) return false;
  std::optional<std::string> utf8 = ToMultiByteString(terminated.c_str(), kEncodingUtf8);
  return utf8 && SetPath(std::string_view(*utf8));
}

std::string_view CPathInfo::GetFileName() const {
  // Needed because index 0 stands both for no separator and for a leading one.
  if (full_path_.find('\\') == std::string::npos) return full_path_;
  return std::string_view(full_path_).substr(separator_index_ + 1);
}

}  // namespace kve
