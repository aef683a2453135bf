// Inside the fonts module only: the process's one FreeType library and fontconfig
// configuration, made on first use and kept for the life of the process, and the lock that
// guards them. Engine code uses platform/fonts/font_catalog.h and platform/fonts/font.h instead.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>
#include <string_view>

#include "platform/fonts/face_files.h"

namespace kve::platform::fonts_internal {

struct FontSystem {
  // Guards the configuration (its application fonts change) and the FreeType library (faces are
  // made and freed under it).
  std::mutex mutex;
  FT_Library library = nullptr;
  // The system's configuration with ours added, and the private fonts as application fonts.
  FcConfig* config = nullptr;
  // Our configuration file alone, to tell our aliases from the system's substitutes.
  FcConfig* ours = nullptr;
  // The font files that faces were opened from.
  FaceFiles face_files;
};

// Null when fontconfig or FreeType could not start. The configurations are destroyed at exit
// (then null); the library and the lock stay.
FontSystem* GetFontSystem();
// The system with its lock taken; null (nothing locked) when it is not available or already
// released.
FontSystem* LockedFontSystem(std::unique_lock<std::mutex>& lock);

// The fontconfig language of a charset for choosing a font.
const char* CharsetLanguage(std::uint32_t charset);

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(const FcChar8* text);

}  // namespace kve::platform::fonts_internal
