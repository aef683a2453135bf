// The system clipboard's text. Reading and writing need the video system (started on demand);
// without a clipboard of the system's the text lives in this process. Main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kve::platform {

// The clipboard's text (UTF-8); nullopt when it holds none.
std::optional<std::string> GetClipboardUtf8();
// false when the text could not be placed.
bool SetClipboardUtf8(std::string_view text);

}  // namespace kve::platform
