/*
 * Passes clipboard text between SDL and standard strings, starting the video system first.
 */
#include "platform/window/clipboard.h"

#include <SDL.h>

#include "platform/window/window.h"

namespace kve::platform {

std::optional<std::string> GetClipboardUtf8() {
  if (!InitVideo() || SDL_HasClipboardText() == SDL_FALSE) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return std::nullopt;
  // SDL allocated the text, so it is copied and then released with SDL_free.
  std::string copy = text;
  SDL_free(text);
  return copy;
}

bool SetClipboardUtf8(std::string_view text) {
  // The temporary string supplies the terminating zero that a string_view may lack.
  return InitVideo() && SDL_SetClipboardText(std::string(text).c_str()) == 0;
}

}  // namespace kve::platform
