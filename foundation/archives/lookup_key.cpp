/*
 * Makes the folded keys under which names and paths are stored and looked up. Both sides of a
 * comparison must go through the same kind of key, UTF-8 or UTF-16, or equal names will not meet.
 * Pure ASCII text takes a short way without conversion.
 */
#include "foundation/archives/lookup_key.h"

#include "foundation/text/text_conversion.h"
#include "foundation/text/text_search.h"

namespace kve {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of an ASCII text (every multibyte encoding keeps its bytes), or npos.
std::size_t AsciiLength(const char* text) {
  std::size_t n = 0;
  for (; text[n] != '\0'; ++n) {
    if (static_cast<unsigned char>(text[n]) >= 0x80) return std::string_view::npos;
  }
  return n;
}

}  // namespace

std::string Utf8LookupKey(const char* text) {
  if (!text) return {};
  if (const std::size_t length = AsciiLength(text); length != std::string_view::npos) {
    std::string key(text, length);
    for (char& c : key) c = LowerAscii(c);
    return key;
  }
  // Conversion comes before lowering because the second byte of a Shift-JIS character can have the
  // value of an ASCII letter, whereas UTF-8 uses no such bytes inside a longer character.
  std::optional<std::string> utf8 = ConvertToCodePage(text, kEncodingUtf8);
  std::string key = utf8 ? std::move(*utf8) : std::string(text);
  LowerCaseAscii(key.data());
  return key;
}

Utf8LookupKeyBuffer::Utf8LookupKeyBuffer(const char* text) {
  const std::size_t length = text ? AsciiLength(text) : 0;
  // For non-ASCII text the length is npos, which fails this test too. An ASCII name of 255
  // characters still fits, and one of 256 goes to the string; null gives an empty view.
  if (length < sizeof inline_) {
    for (std::size_t i = 0; i < length; ++i) inline_[i] = LowerAscii(text[i]);
    view_ = std::string_view(inline_, length);
  } else {
    other_ = Utf8LookupKey(text);
    view_ = other_;
  }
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
