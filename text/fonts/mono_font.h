// MonoFont: a monochrome font for the 1-bit bitmap text of the graphics core. Each glyph is size x
// size bits drawn from the origin of a cleared 1-bit surface, (size + 7) / 8 bytes a row, kept in
// a most-recently-used cache of 512 glyphs. Its ink box runs from the first to the last inked
// column, widened by max(1, size / 8) on each side and kept within the glyph (a glyph without ink
// gets columns 0 to size / 2 - 1), over all rows. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/glyphs/font_interface.h"
#include "text/fonts/recent_slots.h"

namespace kve::platform {
class Font;
}

namespace kve::fonts {

class MonoFont final : public MonoGlyphFont {
 public:
  static constexpr std::size_t kCacheEntries = 512;

  MonoFont();
  ~MonoFont() override;
  MonoFont(const MonoFont&) = delete;
  MonoFont& operator=(const MonoFont&) = delete;

  std::uint32_t Create(const char* face, std::int32_t size, std::uint32_t bold) override;
  void GetGlyph(MonoGlyph* glyph, std::uint32_t code) override;
  std::int32_t GetSize() const override { return size_; }
  void Free() override;

 private:
  void Render(MonoGlyph* glyph, std::uint8_t* bits, std::uint32_t code);

  std::int32_t size_ = 0;
  std::uint32_t row_bytes_ = 0;
  std::vector<std::uint8_t> pool_;
  std::vector<MonoGlyph> entries_;
  RecentSlots slots_;
  std::unique_ptr<platform::Font> font_;
};

}  // namespace kve::fonts
