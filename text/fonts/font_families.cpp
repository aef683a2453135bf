/*
 * Collects the installed face names of a charset and packs them into a caller's buffer.
 * ListFontFaces does the listing, converting and topping up, and EnumFontFaces copies its result.
 * Each EnumFontFaces call builds the list afresh, so a size query and the fill after it can differ
 * if the fonts changed in between.
 */
#include "text/fonts/font_families.h"

#include <cstring>

#include "foundation/text/text_conversion.h"
#include "platform/fonts/font_catalog.h"
#include "text/fonts/font_table.h"

namespace kve::fonts {
namespace {

std::optional<std::string> InCodePage(std::u16string_view name) {
  const std::u16string text(name);
  return ToMultiByteString(text.c_str(), kEncodingUnspecified);
}

}  // namespace

std::vector<std::string> ListFontFaces(std::uint32_t charset) {
  std::vector<std::string> names;
  bool gothic_seen = false;
  bool mincho_seen = false;
  const std::u16string_view gothic = DefaultGothicFace();
  const std::u16string_view mincho = DefaultMinchoFace();
  for (const platform::FontFamily& family : platform::ListFontFamilies(charset)) {
    const std::u16string_view name = family.name;
    // A prefix is enough, and it counts before the conversion, so a listed face that fails to
    // convert is not tried again below.
    gothic_seen = gothic_seen || name.starts_with(gothic);
    mincho_seen = mincho_seen || name.starts_with(mincho);
    if (auto text = InCodePage(name)) names.push_back(std::move(*text));
  }
  if (charset == platform::kShiftJisCharset) {
    for (const auto& [face, seen] :
         {std::pair{gothic, gothic_seen}, std::pair{mincho, mincho_seen}}) {
      if (seen) continue;
      if (auto text = InCodePage(face)) names.push_back(std::move(*text));
    }
  }
  return names;
}

std::uint32_t EnumFontFaces(char* buffer, std::size_t capacity, std::uint32_t charset) {
  std::size_t used = 0;
  std::uint32_t count = 0;
  for (const std::string& name : ListFontFaces(charset)) {
    if (buffer == nullptr) {
      used += name.size() + 1;
      continue;
    }
    // used never exceeds capacity, so the subtraction cannot wrap. The first name that does not
    // fit ends the copy: "Arial" and "Batang" need 6 + 7 = 13 bytes, and a capacity of 10 takes
    // only "Arial" and returns 1.
    if (name.size() + 1 > capacity - used) break;
    std::memcpy(buffer + used, name.c_str(), name.size() + 1);
    used += name.size() + 1;
    ++count;
  }
  return buffer == nullptr ? static_cast<std::uint32_t>(used) : count;
}

}  // namespace kve::fonts
