/*
 * Converts each part to UTF-8 on its own before joining, because folder and name may differ in
 * encoding and a joined string would mix both.
 */
#include "foundation/files/compose_utf8_path.h"

#include "foundation/text/text_conversion.h"

namespace kve {

std::optional<std::string> ComposeUtf8Path(const char* folder, bool separator, const char* name) {
  std::optional<std::string> head = ConvertToCodePage(folder ? folder : "", kEncodingUtf8);
  std::optional<std::string> tail = ConvertToCodePage(name ? name : "", kEncodingUtf8);
  if (!head || !tail) return std::nullopt;
  if (separator) *head += '\\';
  return *head + *tail;
}

}  // namespace kve
