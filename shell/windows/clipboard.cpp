/*
 * Moves text between the system clipboard, exchanged here as UTF-8, and the engine's own forms:
 * UTF-16 units out, multibyte text in.
 */
#include "shell/windows/clipboard.h"

#include <algorithm>
#include <optional>
#include <string>

#include "foundation/threads/main_thread.h"
#include "platform/system/text.h"
#include "platform/window/clipboard.h"
#include "shell/dialogs/dialog_text.h"

namespace kve {

std::uint32_t GetClipboardText(char16_t* out, std::size_t capacity) {
  RequireMainThreadServices();
  const std::optional<std::string> text = platform::GetClipboardUtf8();
  const std::u16string wide =
      text ? platform::ToUtf16Lossy(platform::CodePage::kUtf8, *text) : std::u16string();
  if (out != nullptr && capacity > 0) {
    const std::size_t copied = std::min(wide.size(), capacity - 1);
    std::copy_n(wide.begin(), copied, out);
    out[copied] = 0;
  }
  // The full length, even when the copy was cut: five units with capacity 4 put three units and a
  // 0 in out and return 5.
  return static_cast<std::uint32_t>(wide.size());
}

std::uint32_t SetClipboardText(const char* text) {
  RequireMainThreadServices();
  if (text == nullptr) return 0;
  return platform::SetClipboardUtf8(ToDialogText(text)) ? 1 : 0;
}

}  // namespace kve
