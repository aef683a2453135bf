// The script-level font settings, forwarded to the font manager of the published graphics
// manager with their results unchanged. Without a graphics manager or font manager the setters
// answer kFontNotCreated and nothing changes.
#pragma once

#include <cstdint>

#include "graphics/glyphs/font_interface.h"

namespace kve {

// FontManager::SetCacheSize.
std::uint32_t SetFontSizeValue(const char* face, std::int32_t size, std::int32_t width_rate,
                               std::uint32_t bold, std::int32_t value);
// FontManager::SetFontExtraAdvance: the two values are the font's extra advances for upright and
// italic text.
std::uint32_t CreateFontWithColors(const char* face, std::int32_t size, std::int32_t width_rate,
                                   std::uint32_t bold, std::int32_t upright, std::int32_t italic);
// FontManager::FindFaceOption; null without a font manager.
const FaceOption* FindFontFaceOption(const char* face);
// FontManager::SetFaceAdjustment.
std::uint32_t SetFontFaceOption(const char* face, std::int32_t adjustment);
// FontManager::SetFaceOption.
std::uint32_t SetFontFaceOptions(const char* face, std::int32_t scale_x, std::int32_t scale_y,
                                 std::int32_t offset_x, std::int32_t offset_y,
                                 std::int32_t adjustment);
// FontManager::RecreateAll.
void RecreateAllFonts();

}  // namespace kve
