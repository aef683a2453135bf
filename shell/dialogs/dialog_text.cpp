/*
 * Passes text through UTF-16 in both directions: engine bytes are decoded and written as UTF-8,
 * and dialog UTF-8 is written in code page 932, or in UTF-8 when that text mode is on. The two
 * cutters shorten text without splitting a character.
 */
#include "shell/dialogs/dialog_text.h"

#include "foundation/text/text_conversion.h"
#include "foundation/text/text_encoding.h"
#include "foundation/text/text_mode.h"
#include "platform/system/text.h"

namespace kve {

std::string ToDialogText(const char* text) {
  if (text == nullptr) return {};
  std::optional<std::u16string> wide = ToWideString(text);
  if (!wide) wide = MixedToWideString(text);
  return platform::FromUtf16Lossy(platform::CodePage::kUtf8, *wide);
}

// The copy supplies the terminating null that the other overload reads up to, so text after an
// embedded null is dropped.
std::string ToDialogText(std::string_view text) { return ToDialogText(std::string(text).c_str()); }

std::string FromDialogText(std::string_view utf8) {
  const std::u16string wide = platform::ToUtf16Lossy(platform::CodePage::kUtf8, utf8);
  const auto page = IsUtf8Mode() ? platform::CodePage::kUtf8 : platform::CodePage::kShiftJis;
  return platform::FromUtf16Lossy(page, wide);
}

std::string CutAtCharacter(std::string_view text, std::size_t max_bytes) {
  const std::string copy(text);
  const EncodingCode encoding = DetectUtf8(copy.c_str());
  std::size_t end = 0;
  while (end < copy.size()) {
    const std::size_t length = NextCharCode(nullptr, nullptr, copy.c_str() + end, encoding);
    if (length == 0 || end + length > max_bytes) break;
    end += length;
  }
  return copy.substr(0, end);
}

std::string CutUtf8AtCharacter(std::string_view utf8, std::size_t max_bytes) {
  if (utf8.size() <= max_bytes) return std::string(utf8);
  // Steps back over continuation bytes: with two three-byte characters and a limit of 4, end moves
  // from 4 to 3.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return std::string(utf8.substr(0, end));
}

}  // namespace kve
