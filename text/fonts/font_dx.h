// CFontDx: one created font, which rasterises characters into 8-bit coverage cells of a fixed
// size and keeps the most recently used cells. The cell is size x width rate x 2 / 100 pixels wide
// and size x 3 / 2 high; a face option scales the face within the cell and moves the glyph in it
// (see graphics/glyphs/font_interface.h). Cells are rasterised in the mode and at the
// supersampling that the rendering settings (text/fonts/rendering_settings.h) gave when the font
// was created, with the alpha curve current at the first GetGlyph of their character.
//
// The face check: when fallback is allowed and the face has settings with an alias, a font whose
// matched face bears neither the requested name nor the alias (as a full name or as a family name
// in any language, or as a face that our font configuration maps to it) is made again from the
// face's fallback face. A face without an alias keeps whatever face was matched, and a match
// without outlines always falls back.
//
// A font whose creation failed gives empty cells (a space). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/glyphs/font_interface.h"
#include "text/fonts/recent_slots.h"

namespace kve::platform {
class Font;
}

namespace kve::fonts {

// 0, or kFontBadAdjustment, kFontBadScale, kFontBadOffset for an option that cannot be used.
std::uint32_t ValidateFaceOption(const FaceOption& option);

class CFontDx final : public GlyphFont {
 public:
  CFontDx();
  ~CFontDx() override;
  CFontDx(const CFontDx&) = delete;
  CFontDx& operator=(const CFontDx&) = delete;

  // Releases what an earlier Create made, then checks in this order: capacity below 2
  // (kFontBadCacheSize), size outside 4..200 (kFontBadSize), width rate outside 25..200
  // (kFontBadWidthRate), an empty face or one of more than 95 bytes (kFontNotCreated), the option
  // (ValidateFaceOption). kFontNotCreated also when no face can be made or memory runs out. The
  // extra advances survive.
  std::uint32_t Create(const char* face, std::int32_t size, std::int32_t width_rate,
                       std::uint32_t bold, std::uint32_t italic, const FaceOption* option,
                       std::int32_t capacity, bool fallback_allowed);
  // Size 16, width rate 100, neither bold nor italic, no option, capacity 2, fallback allowed.
  std::uint32_t CreateDefault(const char* face);
  void Release();
  bool IsCreated() const { return created_; }

  void GetGlyph(GlyphRecord* glyph, std::uint32_t code) override;
  std::int32_t GetSize() const override { return size_; }
  std::int32_t GetWidthRate() const override { return width_rate_; }
  std::int32_t GetCellWidth() const override { return cell_width_; }
  std::int32_t GetCellHeight() const override { return cell_height_; }
  std::int32_t GetGlyphPitch() const override { return cell_width_; }
  std::int32_t GetCapacity() const { return static_cast<std::int32_t>(slots_.capacity()); }
  // The option as given at creation (all zero without one).
  void GetOption(FaceOption* option) const { *option = option_; }
  float GetAdjustWidth() const { return adjust_width_; }
  void SetExtraAdvance(std::int32_t upright, std::int32_t italic);
  // Index 0 upright, 1 italic; false for a larger index.
  bool GetExtraAdvance(std::int32_t* value, std::uint32_t index) const;
  // Stores the adjustment (16.16) and recomputes the adjust width.
  void SetAdjustment(std::int32_t adjustment);

 private:
  std::uint32_t Make(const char* face, std::int32_t size, std::int32_t width_rate,
                     std::uint32_t bold, std::uint32_t italic, const FaceOption* option,
                     std::int32_t capacity);
  bool FaceMatches(const char* face) const;
  void Rasterise(GlyphRecord* glyph, std::uint8_t* cell, std::uint32_t code);
  void RasteriseTextOut(std::uint8_t* cell, const std::u32string& text);
  void RasteriseOutline(std::uint8_t* cell, const std::u32string& text);

  bool created_ = false;
  std::int32_t size_ = 0;
  std::int32_t width_rate_ = 0;
  std::uint32_t bold_ = 0;
  std::uint32_t italic_ = 0;
  std::int32_t scale_x_ = 0x10000;
  std::int32_t scale_y_ = 0x10000;
  std::int32_t offset_x_ = 0;  // glyph offsets in cell pixels
  std::int32_t offset_y_ = 0;
  std::int32_t adjustment_ = 0;
  FaceOption option_;
  std::int32_t extra_upright_ = 0;
  std::int32_t extra_italic_ = 0;
  float adjust_width_ = 0;
  bool auto_fit_ = false;
  std::int32_t cell_width_ = 0;
  std::int32_t cell_height_ = 0;
  bool outline_mode_ = false;  // the settings at creation
  std::uint32_t level_ = 0;
  std::uint32_t shift_ = 0;
  std::int32_t surface_width_ = 0;
  std::int32_t surface_height_ = 0;
  std::int32_t font_height_ = 0;  // H
  std::unique_ptr<std::uint8_t[]> pool_;
  std::vector<GlyphRecord> entries_;
  RecentSlots slots_;
  std::vector<std::uint16_t> counts_;  // per cell pixel while rasterising
  std::unique_ptr<platform::Font> font_;
};

// The start-up probe: makes a default font of the default gothic face and rasterises "a"; when
// columns 2 to 5 of its rows 0 and 1 are all inked, the rasteriser cannot be trusted with
// supersampling and outline mode is chosen. 1 when text-out mode stays, 0 otherwise (also when
// the font cannot be made).
std::uint32_t ProbeGlyphRendering();

}  // namespace kve::fonts
