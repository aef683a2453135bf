// A created font: one face at one size, chosen by family name and character set through the font
// catalogue (platform/fonts/font_catalog.h), with its metrics and three kinds of rendering: a text
// as a 1-bit image as if drawn at the origin of a cleared surface, one glyph as grey levels with
// its box and origin, and the advance split into A, B and C widths. Characters are Unicode code
// points; those above U+FFFF work like any other.
//
// Sizes are whole pixels. A negative height asks for that em height; a positive height for that
// cell height, the ascent plus the descent of the face (its Windows metrics when it has them,
// else its horizontal header). A width scales the face horizontally so that its average character
// width (the weighted average of the Latin small letters and the space when it has them all, else
// the average its OS/2 table states) becomes that many pixels. Bold (weight 600 and above) and
// italic come from the family's own members where it has them and are synthesised otherwise;
// any weight below 600 chooses the regular member.
//
// Proof quality renders outlines as designed (no hinting), draft quality hints them for 1-bit
// output. The pixels are this layer's own: they do not equal any other system's.
//
// Creating and destroying fonts is thread safe; one font is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kve::platform {

enum class FontQuality { kProof, kDraft };

struct FontRequest {
  std::u16string face;
  std::int32_t height = 0;  // < 0 em height, > 0 cell height, 0 a cell of 16
  std::int32_t width = 0;   // average character width; 0 keeps the face's proportions
  std::int32_t weight = 400;
  bool italic = false;
  std::uint32_t charset = 1;
  std::uint32_t pitch = 0;  // pitch bits: 1 prefers a fixed-pitch face
  FontQuality quality = FontQuality::kProof;
};

// The names of the face that was matched, as a font's outline metrics give them.
struct FontNames {
  std::vector<std::u16string> full_names;    // every language
  std::vector<std::u16string> family_names;  // every language
};

// In pixels; A + B + C is the advance.
struct AbcWidths {
  float a = 0;
  float b = 0;
  float c = 0;
};

// 1 bit per pixel, most significant bit first, rows of pitch bytes, top row first. (left, top) is
// the place of the first pixel relative to the text's origin, the top-left corner of its cell
// (the baseline lies at the ascent). Empty when nothing was inked.
struct BitImage {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t pitch = 0;
  std::vector<std::uint8_t> bits;

  bool Inked(std::uint32_t x, std::uint32_t y) const {
    return (bits[y * pitch + x / 8] >> (7 - x % 8) & 1) != 0;
  }
};

// A rectangle of a text's pixels relative to its origin; right and bottom are exclusive.
struct PixelWindow {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// The grey levels a glyph can be given in: 0..4, 0..16 or 0..64.
enum class GreyLevels : std::uint32_t { k5 = 4, k17 = 16, k65 = 64 };

// One byte per pixel (0 up to the level count - 1), rows of width bytes. origin_x is the first
// column's distance right of the pen, origin_y the top row's distance above the baseline.
struct GreyGlyph {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t origin_x = 0;
  std::int32_t origin_y = 0;
  std::vector<std::uint8_t> levels;
};

// The file that holds the face a request matches, and the face's index within it (collections hold
// several faces), for libraries that open font files themselves.
struct FontFile {
  std::string path;
  std::int32_t index = 0;
};
// nullopt when no font system is available or nothing matches.
std::optional<FontFile> FindFontFile(const FontRequest& request);

class Font {
 public:
  // Null when no font system is available or the matched face does not open.
  static std::unique_ptr<Font> Create(const FontRequest& request);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  std::int32_t Ascent() const { return ascent_; }
  std::int32_t Descent() const { return descent_; }
  // The names of the matched face; nullopt when it has no outlines (a bitmap face).
  std::optional<FontNames> OutlineNames() const;
  // The face's glyph for a character; 0 when it has none.
  std::uint32_t GlyphIndex(char32_t code) const;

  AbcWidths GetAbcWidths(char32_t code);
  // The advance of the text in whole pixels (each character's advance rounded), as drawn by
  // DrawText.
  std::int32_t GetTextExtent(std::u32string_view text);
  // The pixels within the window of the text drawn from its origin, each character at the
  // whole-pixel pen position that the advances before it give. The work is that of the window,
  // however large the glyphs.
  BitImage DrawText(std::u32string_view text, const PixelWindow& window);
  // A glyph more than four times as wide or as high as the em (a damaged one) gives no pixels.
  GreyGlyph GetGreyGlyph(char32_t code, GreyLevels levels);

 private:
  struct Face;
  explicit Font(std::unique_ptr<Face> face);
  // Loads the outline of a character into the face's slot, unless it is there already.
  bool LoadGlyph(char32_t code);
  // Rendering turns or moves the slot's outline: the next LoadGlyph loads again.
  bool Render();
  BitImage RenderClipped(std::int32_t pen, const PixelWindow& window);

  std::unique_ptr<Face> face_;
  std::optional<char32_t> loaded_;
  std::int32_t ascent_ = 0;
  std::int32_t descent_ = 0;
  double max_extent_ = 0;  // pixels
};

}  // namespace kve::platform
