// Fonts that a game installs for itself from its data: from a file in the data folder or from a
// file that the data-file services find (a plain file, an archive entry or the media folder).
// They are visible to this process only, and their family names become usable as faces. The
// registry of installed fonts, keyed by the lower-cased file name, lives in the engine-wide object
// place EngineObject::kPrivateFonts; while that place is empty nothing can be installed. Main
// thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/fonts/font_catalog.h"

namespace kve::fonts {

inline constexpr std::uint32_t kFontDataMissing = 0x8000001A;
inline constexpr std::uint32_t kFontRefused = 0x8000001B;
inline constexpr std::uint32_t kFontDataShort = 0x8000001C;

class PrivateFontRegistry {
 public:
  PrivateFontRegistry() = default;
  // Removes what is still installed.
  ~PrivateFontRegistry();
  PrivateFontRegistry(const PrivateFontRegistry&) = delete;
  PrivateFontRegistry& operator=(const PrivateFontRegistry&) = delete;

  std::map<std::u16string, platform::PrivateFontId> fonts;
};

// Installs a font once per file name: 0 (also when that name is installed already);
// kFontDataMissing when the data is missing or empty, or, without an archive, when the name is
// absolute or climbs out of the data folder with ".."; kFontDataShort when an archive entry was
// found but could not be read or decoded whole; kFontRefused when the bytes or the file hold no
// font. Nothing changes on failure.
std::uint32_t LoadPrivateFont(const char* archive, const char* file_name);
// Clears the font table (and the face settings), then removes every installed font.
void UnloadPrivateFonts();

}  // namespace kve::fonts
