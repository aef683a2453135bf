#include "foundation/archives/lookup_key.h"

#include "foundation/text/text_conversion.h"
#include "foundation/text/text_search.h"

namespace kve {

std::string Utf8LookupKey(const char* text) {
  if (!text) return {};
  std::optional<std::string> utf8 = ConvertToCodePage(text, kEncodingUtf8);
  std::string key = utf8 ? std::move(*utf8) : std::string(text);
  LowerCaseAscii(key.data());
  return key;
}

std::u16string WideLookupKey(std::u16string_view text) {
  std::u16string key(text);
  for (char16_t& unit : key) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  return key;
}

std::optional<std::u16string> WideLookupKey(const char* text) {
  if (!text) return std::nullopt;
  if (*text == '\0') return std::u16string();
  std::optional<std::u16string> wide = ToWideString(text);
  if (!wide) return std::nullopt;
  return WideLookupKey(*wide);
}

}  // namespace kve
