/*
 * Passes font calls on to a font manager and supplies a fixed answer when there is none. The
 * DCGraphicMngr members use the manager they own, while the free functions look up the published
 * graphics manager on each call, so they follow a replaced font manager without holding a pointer
 * to it.
 */
#include "graphics/glyphs/font_forwarders.h"

#include "graphics/graphic_mngr.h"

namespace kve {
namespace {

FontManager* PublishedFontManager() {
  DCGraphicMngr* manager = GetGraphicMngr();
  return manager != nullptr ? manager->GetFontManager() : nullptr;
}

}  // namespace

void DCGraphicMngr::ReplaceFontManager() {
  // The old manager is destroyed before the new one is made, so the two do not exist together. Its
  // fonts go with it, and GlyphFont pointers taken from its records must not be used afterwards.
  font_manager_.reset();
  font_manager_ = MakeFontManager();
}

std::uint32_t DCGraphicMngr::GetFontInfo(FontRecord* record, std::uint32_t id) {
  return font_manager_ ? font_manager_->GetFontInfo(record, id) : 0;
}

std::uint32_t DCGraphicMngr::FindOrCreateFont(std::uint32_t* id, const char* face,
                                              std::int32_t size, std::int32_t width_rate,
                                              std::uint32_t bold) {
  *id = 0;
  return font_manager_ ? font_manager_->FindOrCreate(id, face, size, width_rate, bold)
                       : kFontNotCreated;
}

std::uint32_t SetFontSizeValue(const char* face, std::int32_t size, std::int32_t width_rate,
                               std::uint32_t bold, std::int32_t value) {
  FontManager* fonts = PublishedFontManager();
  return fonts ? fonts->SetCacheSize(face, size, width_rate, bold, value) : kFontNotCreated;
}

// No colour passes through here: the last two values go on as extra advances.
std::uint32_t CreateFontWithColors(const char* face, std::int32_t size, std::int32_t width_rate,
                                   std::uint32_t bold, std::int32_t upright, std::int32_t italic) {
  FontManager* fonts = PublishedFontManager();
  return fonts ? fonts->SetFontExtraAdvance(face, size, width_rate, bold, upright, italic)
               : kFontNotCreated;
}

// Null can mean a missing manager or a face without an option; a caller cannot tell which.
const FaceOption* FindFontFaceOption(const char* face) {
  FontManager* fonts = PublishedFontManager();
  return fonts ? fonts->FindFaceOption(face) : nullptr;
}

std::uint32_t SetFontFaceOption(const char* face, std::int32_t adjustment) {
  FontManager* fonts = PublishedFontManager();
  return fonts ? fonts->SetFaceAdjustment(face, adjustment) : kFontNotCreated;
}

std::uint32_t SetFontFaceOptions(const char* face, std::int32_t scale_x, std::int32_t scale_y,
                                 std::int32_t offset_x, std::int32_t offset_y,
                                 std::int32_t adjustment) {
  FontManager* fonts = PublishedFontManager();
  // The braces fill a FaceOption by position, so the arguments must follow its field order.
  return fonts ? fonts->SetFaceOption(face, {scale_x, scale_y, offset_x, offset_y, adjustment})
               : kFontNotCreated;
}

void RecreateAllFonts() {
  if (FontManager* fonts = PublishedFontManager()) fonts->RecreateAll();
}

}  // namespace kve
