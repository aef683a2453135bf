// The fonts as the graphics core sees them. The text subsystem rasterises glyphs and keeps the
// created fonts; the graphics core, which cannot reach it, draws their glyphs and owns the font
// manager through these interfaces, which the text subsystem implements and installs
// (SetFontProvider) before the graphics manager is made.
//
// A created font (GlyphFont) rasterises each character into an 8-bit coverage cell of a fixed
// size (GetCellWidth x GetCellHeight, rows GetGlyphPitch bytes apart) and keeps the cells in a
// cache: a cell is valid until the next GetGlyph on that font, so callers draw or copy it first.
// The font manager (FontManager) keeps fonts under ids from 1 and the per-face layout options.
// A monochrome font (MonoGlyphFont) gives 1-bit glyphs for the bitmap text of the graphics core.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kve {

// A glyph as GetGlyph gives it.
struct GlyphRecord {
  std::uint32_t code = 0;                // the character asked for (UTF-16 value or engine code)
  std::uint32_t full_width = 0;          // IsFullWidthCharCode of the code
  const std::uint8_t* pixels = nullptr;  // the coverage cell, 0 to 255 per pixel
  // The ink box in cell pixels: first and last inked column, and rows 0 to cell height - 1.
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  // The advance split into the space before the ink, the ink and the space after it, in pixels.
  float a = 0;
  float b = 0;
  float c = 0;
  std::uint32_t wide = 0;  // the glyph fills a full-width cell
};

class GlyphFont {
 public:
  virtual ~GlyphFont() = default;
  // Never fails: codes that cannot be drawn give empty cells.
  virtual void GetGlyph(GlyphRecord* glyph, std::uint32_t code) = 0;
  virtual std::int32_t GetSize() const = 0;       // pixels
  virtual std::int32_t GetWidthRate() const = 0;  // percent
  virtual std::int32_t GetCellWidth() const = 0;
  virtual std::int32_t GetCellHeight() const = 0;
  virtual std::int32_t GetGlyphPitch() const = 0;
};

// Face names are multibyte text of fewer than this many bytes.
inline constexpr std::size_t kFaceNameBytes = 96;

// A created font as the manager records it.
struct FontRecord {
  char face[kFaceNameBytes] = {};
  std::int32_t size = 0;
  std::int32_t width_rate = 0;
  std::uint32_t bold = 0;
  std::uint32_t italic = 0;
  GlyphFont* font = nullptr;  // owned by the manager
};

// A face's layout option, all 16.16: the cell scale, the glyph offset as a fraction of the cell,
// and the adjustment (-1.0 to 1.0). All zero is the auto-fit option.
struct FaceOption {
  std::int32_t scale_x = 0;
  std::int32_t scale_y = 0;
  std::int32_t offset_x = 0;
  std::int32_t offset_y = 0;
  std::int32_t adjustment = 0;
};

// Result codes of font creation and of the face options.
inline constexpr std::uint32_t kFontBadCacheSize = 0x80000001;
inline constexpr std::uint32_t kFontBadSize = 0x80000002;
inline constexpr std::uint32_t kFontBadWidthRate = 0x80000003;
inline constexpr std::uint32_t kFontNotCreated = 0x80000004;
inline constexpr std::uint32_t kFontBadScale = 0x80000005;
inline constexpr std::uint32_t kFontBadOffset = 0x80000006;
inline constexpr std::uint32_t kFontBadAdjustment = 0x80000007;
inline constexpr std::uint32_t kFontFaceUnknown = 0x80000008;

class FontManager {
 public:
  virtual ~FontManager() = default;
  // 0 with the id of the font of that face (exact bytes), size, width rate and boldness, made
  // when there is none; a creation error with id 0 otherwise.
  virtual std::uint32_t FindOrCreate(std::uint32_t* id, const char* face, std::int32_t size,
                                     std::int32_t width_rate, std::uint32_t bold) = 0;
  // 1 with a copy of the font's record; 0 for an unknown id.
  virtual std::uint32_t GetFontInfo(FontRecord* record, std::uint32_t id) = 0;
  // The glyph-cache capacity of fonts of that kind made from now on; a null face sets the
  // default. 0, or kFontBadSize, kFontBadWidthRate, kFontBadCacheSize.
  virtual std::uint32_t SetCacheSize(const char* face, std::int32_t size, std::int32_t width_rate,
                                     std::uint32_t bold, std::int32_t count) = 0;
  // Finds or makes the font and gives it extra advances for upright and italic text; the
  // creation result.
  virtual std::uint32_t SetFontExtraAdvance(const char* face, std::int32_t size,
                                            std::int32_t width_rate, std::uint32_t bold,
                                            std::int32_t upright, std::int32_t italic) = 0;
  // The face's option, or null.
  virtual const FaceOption* FindFaceOption(const char* face) = 0;
  // 0, kFontBadAdjustment, or kFontFaceUnknown when the face has no option.
  virtual std::uint32_t SetFaceAdjustment(const char* face, std::int32_t adjustment) = 0;
  // 0, or kFontBadScale, kFontBadOffset, kFontBadAdjustment.
  virtual std::uint32_t SetFaceOption(const char* face, const FaceOption& option) = 0;
  // Makes every font again from its record after the rendering settings changed; ids stay.
  virtual void RecreateAll() = 0;
};

// A 1-bit glyph: size rows of (size + 7) / 8 bytes, most significant bit first.
struct MonoGlyph {
  std::uint32_t code = 0;
  std::uint32_t full_width = 0;
  const std::uint8_t* bits = nullptr;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

class MonoGlyphFont {
 public:
  virtual ~MonoGlyphFont() = default;
  // Releases what an earlier Create made. 0; kFontBadSize for a size outside 8 to 200;
  // kFontNotCreated when the face cannot be made.
  virtual std::uint32_t Create(const char* face, std::int32_t size, std::uint32_t bold) = 0;
  // A glyph from the font's cache, drawn on a miss; valid until the next GetGlyph.
  virtual void GetGlyph(MonoGlyph* glyph, std::uint32_t code) = 0;
  virtual std::int32_t GetSize() const = 0;
  // Releases the face and the glyphs.
  virtual void Free() = 0;
};

class FontProvider {
 public:
  virtual ~FontProvider() = default;
  virtual std::unique_ptr<FontManager> MakeFontManager() = 0;
  virtual std::unique_ptr<MonoGlyphFont> MakeMonoFont() = 0;
};

// Null removes the provider. The provider must outlive every manager it made.
void SetFontProvider(FontProvider* provider);
// A new, empty font manager; null without a provider.
std::unique_ptr<FontManager> MakeFontManager();
// A new monochrome font that is not created yet; null without a provider.
std::unique_ptr<MonoGlyphFont> InitMonoFont();

}  // namespace kve
