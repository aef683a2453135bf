// The font in use while a tagged text is laid out: the window's font until a tag asks for a
// change (bold, italic, a doubled width rate, a size, a link font), then a font made for the tag
// with the changed face, size, width rate, boldness or slant. A font made for a tag caches 256
// glyph cells, may fall back to another face and carries the window font's extra advances; it
// replaces the previous tag font. When it cannot be made the previous font stays.
//
// Making a font opens its face and rasterises every glyph afresh, which costs more than laying
// out a page; so the last few tag fonts are kept across layouts and found again by everything
// that makes them what they are (attributes, face option, extra advances and the rendering
// settings). FreeTagFonts drops them (shutdown).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/glyphs/font_interface.h"
#include "text/fonts/font_dx.h"

namespace kve::layout {

struct FontAttributes {
  std::string face;
  std::int32_t size = 0;
  std::int32_t width_rate = 100;
  std::uint32_t bold = 0;
  std::uint32_t italic = 0;
};

class TagFonts {
 public:
  // The base is the window's font record; its font must outlive this object.
  explicit TagFonts(const FontRecord& base);

  GlyphFont* current() const { return current_; }
  const FontAttributes& attributes() const { return attributes_; }
  const FontAttributes& base() const { return base_; }
  bool UsingBase() const { return current_ == base_font_; }

  // A font with these attributes and the option of the face named, replacing the current one.
  // False, leaving the current font and attributes, when it cannot be made.
  bool Use(const FontAttributes& attributes, const std::string& option_face);
  // Back to the window's font.
  void UseBase();

 private:
  FontAttributes base_;
  GlyphFont* base_font_;
  GlyphFont* current_;
  FontAttributes attributes_;
  std::shared_ptr<fonts::CFontDx> tag_font_;
  std::int32_t extra_upright_ = 0;
  std::int32_t extra_italic_ = 0;
};

// Drops the kept tag fonts.
void FreeTagFonts();

}  // namespace kve::layout
