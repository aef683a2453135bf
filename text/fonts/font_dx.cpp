/*
 * Turns character codes into 8-bit coverage cells, held in a pool with one cell and one record per
 * slot. Create checks its arguments, Make fixes the geometry, allocates the pool and opens the
 * platform font, and a poor face match leads to one more round with the fallback face. GetGlyph
 * asks slots_ for the slot of a code and, on a miss, has Rasterise fill it, either by counting the
 * inked samples of a supersampled bitmap or by scaling the platform's grey glyphs. Make reads the
 * mode, level and shift once, so later changes to them reach only fonts created afterwards.
 */
#include "text/fonts/font_dx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "foundation/text/text_conversion.h"
#include "foundation/text/text_encoding.h"
#include "platform/fonts/font.h"
#include "platform/fonts/font_catalog.h"
#include "text/fonts/code_mapping.h"
#include "text/fonts/face_settings.h"
#include "text/fonts/font_table.h"
#include "text/fonts/rendering_settings.h"
#include "text/fonts/supersample_counts.h"

namespace kve::fonts {
namespace {

constexpr std::int32_t kMaxFaceBytes = 95;

// Metrics within 2^-14 of a whole pixel are that pixel.
float Snap(float value) {
  // Text widths are divided by the supersampling factor and may then be truncated to an integer,
  // so 7.99997 has to become 8 first or a blank would lose a column.
  const float whole = std::nearbyint(value);
  return std::fabs(value - whole) <= 1.0f / 16384.0f ? whole : value;
}

// The mixed conversion takes over when the first one gives nothing, so callers get a string either
// way.
std::u16string WideFace(const char* face) {
  auto wide = ToWideString(face);
  return wide ? *wide : MixedToWideString(face);
}

bool Contains(const std::vector<std::u16string>& names, const std::u16string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// round(sin(n pi / 2 / f^2) x 255) for n = 0 .. f^2, per supersampling shift.
const std::vector<std::uint8_t>& SineCoverage(std::uint32_t shift) {
  // Indexed by shift, so only 0 to 4 are valid; each table is built on first use. Shift 2 has 17
  // entries, and 8 inked samples of 16 give 180 where the linear curve gives 127.
  static std::array<std::vector<std::uint8_t>, 5> tables;
  std::vector<std::uint8_t>& table = tables[shift];
  if (table.empty()) {
    const std::uint32_t samples = 1u << (2 * shift);
    for (std::uint32_t n = 0; n <= samples; ++n) {
      const double angle = n * std::numbers::pi / 2 / samples;
      table.push_back(static_cast<std::uint8_t>(std::lround(std::sin(angle) * 255)));
    }
  }
  return table;
}

// A, B and C of a run of characters: the ink from the first one's start to the last one's end.
platform::AbcWidths TextAbc(platform::Font& font, const std::u32string& text) {
  // The pen adds up whole advances, so the three results always sum to the advance of the run. Two
  // dashes with A 1, B 8 and C 1 each put the ink from 1 to 19 and the pen at 20, which gives 1,
  // 18 and 1.
  float pen = 0;
  float ink_start = 0;
  float ink_end = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const platform::AbcWidths widths = font.GetAbcWidths(text[i]);
    if (i == 0) ink_start = pen + widths.a;
    ink_end = pen + widths.a + widths.b;
    pen += widths.a + widths.b + widths.c;
  }
  return {ink_start, ink_end - ink_start, pen - ink_end};
}

// Stands in for the pixels of a font without a pool, so that the pointer is not null.
std::uint8_t kEmptyCell = 0;

}  // namespace

std::uint32_t ValidateFaceOption(const FaceOption& option) {
  if (option.adjustment < -0x10000 || option.adjustment > 0x10000) return kFontBadAdjustment;
  // Scales and offsets that are all zero ask for auto fit in Make, so the range check on the
  // scales must not see them.
  if (option.scale_x == 0 && option.scale_y == 0 && option.offset_x == 0 && option.offset_y == 0) {
    return 0;
  }
  const auto outside = [](std::int32_t scale) { return scale < 0x10000 || scale > 0x20000; };
  // The values are 16.16, so a scale runs from 1.0 to 2.0. Only the horizontal scale may be zero
  // on its own; it then follows the vertical one.
  if ((option.scale_x != 0 && outside(option.scale_x)) || outside(option.scale_y)) {
    return kFontBadScale;
  }
  const std::int32_t scale_x = option.scale_x != 0 ? option.scale_x : option.scale_y;
  // The limit is 1 - 1 / scale in 16.16: a scale of 2.0 allows an offset up to 32768, half the
  // scaled size, while a scale of 1.0 allows none above zero.
  const std::int64_t limit_x = 65536 - (std::int64_t{1} << 32) / scale_x;
  const std::int64_t limit_y = 65536 - (std::int64_t{1} << 32) / option.scale_y;
  if (option.offset_x > limit_x || option.offset_y > limit_y) return kFontBadOffset;
  return 0;
}

CFontDx::CFontDx() = default;
CFontDx::~CFontDx() = default;

std::uint32_t CFontDx::Create(const char* face, std::int32_t size, std::int32_t width_rate,
                              std::uint32_t bold, std::uint32_t italic, const FaceOption* option,
                              std::int32_t capacity, bool fallback_allowed) {
  // Comes before the checks, so a refused call also leaves the font without its earlier cells.
  Release();
  if (capacity < 2) return kFontBadCacheSize;
  if (size < 4 || size > 200) return kFontBadSize;
  if (width_rate < 25 || width_rate > 200) return kFontBadWidthRate;
  if (face == nullptr || face[0] == '\0' || std::strlen(face) > kMaxFaceBytes) {
    return kFontNotCreated;
  }
  if (option != nullptr) {
    if (const std::uint32_t code = ValidateFaceOption(*option); code != 0) return code;
  }
  const std::uint32_t result = Make(face, size, width_rate, bold, italic, option, capacity);
  // A failed Make must return here, because FaceMatches uses font_.
  if (result != 0 || !fallback_allowed || FaceMatches(face)) return result;
  const std::string fallback = GetFallbackFace(face);
  // The second round passes false, so it cannot fall back again, and it drops the face option,
  // adjustment included.
  return Create(fallback.c_str(), size, width_rate, bold, italic, nullptr, capacity, false);
}

std::uint32_t CFontDx::CreateDefault(const char* face) {
  return Create(face, 16, 100, 0, 0, nullptr, 2, true);
}

// Emptying entries_ is what sends GetGlyph to its empty glyph; size, option and extra advances
// keep their values.
void CFontDx::Release() {
  created_ = false;
  font_.reset();
  pool_.reset();
  entries_.clear();
  slots_ = RecentSlots();
  counts_.clear();
  cell_width_ = cell_height_ = 0;
}

std::uint32_t CFontDx::Make(const char* face, std::int32_t size, std::int32_t width_rate,
                            std::uint32_t bold, std::uint32_t italic, const FaceOption* option,
                            std::int32_t capacity) {
  size_ = size;
  width_rate_ = width_rate;
  bold_ = bold;
  italic_ = italic;
  option_ = option != nullptr ? *option : FaceOption{};
  auto_fit_ = option != nullptr && option->scale_x == 0 && option->scale_y == 0 &&
              option->offset_x == 0 && option->offset_y == 0;
  const bool scaled = option != nullptr && !auto_fit_;
  scale_y_ = scaled ? option->scale_y : 0x10000;
  scale_x_ = scaled && option->scale_x != 0 ? option->scale_x : scale_y_;
  adjustment_ = option_.adjustment;
  outline_mode_ = IsOutlineMode();
  level_ = GetAntiAliasLevel();
  shift_ = SupersamplingShift();

  // Size 16 at width rate 100 gives a cell of 32 by 24 pixels.
  cell_width_ = size * width_rate * 2 / 100;
  cell_height_ = size * 3 / 2;
  const std::size_t cell_bytes = static_cast<std::size_t>(cell_width_) * cell_height_;
  // Each glyph is drawn into an image of its own size, so the surface is only a clipping area.
  surface_width_ = static_cast<std::int32_t>((std::int64_t{cell_width_} * scale_x_) >> 16)
                   << shift_;
  // Auto fit skips offset_y_ rows at the top of the surface, so the surface is made twice as high
  // as the cell to leave rows to read below them.
  surface_height_ = auto_fit_
                        ? (cell_height_ * 2) << shift_
                        : static_cast<std::int32_t>((std::int64_t{cell_height_} * scale_y_) >> 16)
                              << shift_;
  try {
    pool_.reset(new std::uint8_t[static_cast<std::size_t>(capacity) * cell_bytes]);
    entries_.assign(static_cast<std::size_t>(capacity), GlyphRecord{});
    slots_ = RecentSlots(static_cast<std::size_t>(capacity));
    counts_.assign(cell_bytes, 0);
  } catch (const std::bad_alloc&) {
    Release();
    return kFontNotCreated;
  }

  // Sizes are scaled first and then shifted, so they are whole multiples of the supersampling
  // factor. Size 16 at scale 1.0 and shift 2 gives a height of 64 and, at width rate 100, a width
  // of 32.
  font_height_ = static_cast<std::int32_t>((std::int64_t{size} * scale_y_) >> 16) << shift_;
  std::int32_t width = 0;
  if (!auto_fit_) {
    const std::int64_t cell = std::int64_t{size} * width_rate / 100;
    width = (static_cast<std::int32_t>((cell * scale_x_) >> 16) << shift_) / 2;
  }
  std::uint32_t pitch = 0;
  // A variable-pitch face drops the computed width. When the face is not found, pitch stays 0 and
  // the width is kept.
  if (UsesFacePitch() && GetFacePitchAndFamily(&pitch, face) != 0 && pitch == 2) width = 0;

  platform::FontRequest request;
  request.face = WideFace(face);
  request.height = auto_fit_ ? -font_height_ : font_height_;
  request.width = width;
  request.weight = bold != 0 ? 700 : 100;
  request.italic = italic != 0;
  request.charset = GetFaceCharset(face);
  request.pitch = pitch;
  font_ = platform::Font::Create(request);
  // The pool stays allocated on this failure, so GetGlyph still hands out blank cells that are
  // half the size wide.
  if (!font_) return kFontNotCreated;

  if (auto_fit_) {
    offset_x_ = 0;
    // Moves the baseline to about 7/8 of the height. With an ascent of 70, a height of 64 and
    // shift 2, (70 - 56) >> 2 skips 3 rows.
    offset_y_ = std::max(0, (font_->Ascent() - font_height_ * 7 / 8) >> shift_);
  } else {
    const std::int64_t cell_x = (std::int64_t{size} * scale_x_) >> 16;
    const std::int64_t cell_y = (std::int64_t{size} * scale_y_) >> 16;
    // Offsets are fractions of the scaled size: size 16 at scale 2.0 with an offset of 32768 moves
    // the glyph by 16 pixels.
    offset_x_ = static_cast<std::int32_t>((cell_x * option_.offset_x) >> 16);
    offset_y_ = static_cast<std::int32_t>((cell_y * option_.offset_y) >> 16);
  }
  SetAdjustment(adjustment_);
  created_ = true;
  return 0;
}

// Needs font_, so it may run only after Make has succeeded. The requested name is tried first and
// the alias second, each also through the names that the font configuration maps it to.
bool CFontDx::FaceMatches(const char* face) const {
  const auto names = font_->OutlineNames();
  if (!names) return false;
  const auto matches = [&](const std::u16string& name) {
    if (Contains(names->full_names, name) || Contains(names->family_names, name)) return true;
    for (const std::u16string& target : platform::FaceAliasTargets(name)) {
      if (Contains(names->family_names, target)) return true;
    }
    return false;
  };
  if (matches(WideFace(face))) return true;
  const FaceSettings* settings = GetFaceSettings(face);
  // Without an alias there is nothing to hold the face to, so even a match under another name is
  // accepted.
  if (settings == nullptr || !settings->alias) return true;
  return matches(WideFace(settings->alias->c_str()));
}

void CFontDx::SetExtraAdvance(std::int32_t upright, std::int32_t italic) {
  extra_upright_ = upright;
  extra_italic_ = italic;
}

bool CFontDx::GetExtraAdvance(std::int32_t* value, std::uint32_t index) const {
  if (index > 1) return false;
  *value = index == 0 ? extra_upright_ : extra_italic_;
  return true;
}

void CFontDx::SetAdjustment(std::int32_t adjustment) {
  adjustment_ = adjustment;
  // The shift takes supersampling out again, so the result is in cell pixels: a height of 16 with
  // an adjustment of 0x2000 gives 2. Make must set font_height_ before it calls this.
  adjust_width_ =
      static_cast<float>(font_height_ >> shift_) * static_cast<float>(adjustment) / 65536.0f;
}

// The record's pixels point into the pool, so they hold only until the slot goes to another code
// or the font is released.
void CFontDx::GetGlyph(GlyphRecord* glyph, std::uint32_t code) {
  if (entries_.empty()) {
    *glyph = GlyphRecord{};
    glyph->code = code;
    glyph->full_width = IsFullWidthCharCode(code);
    glyph->pixels = &kEmptyCell;
    return;
  }
  const RecentSlots::Lookup lookup = slots_.Find(code);
  GlyphRecord& entry = entries_[lookup.slot];
  if (!lookup.hit) {
    const std::size_t cell_bytes = static_cast<std::size_t>(cell_width_) * cell_height_;
    // Slot n owns the n-th run of cell_bytes in the pool, matching entries_[n].
    Rasterise(&entry, pool_.get() + lookup.slot * cell_bytes, code);
  }
  *glyph = entry;
}

void CFontDx::Rasterise(GlyphRecord* glyph, std::uint8_t* cell, std::uint32_t code) {
  glyph->code = code;
  glyph->full_width = IsFullWidthCharCode(code);
  glyph->pixels = cell;
  glyph->top = 0;
  glyph->bottom = cell_height_ - 1;
  glyph->wide = 0;
  // The slot may still hold another character, and both blanks and the outline path rely on
  // starting from zeros.
  std::memset(cell, 0, static_cast<std::size_t>(cell_width_) * cell_height_);
  // Codes that draw nothing are drawn as a space.
  const std::u32string mapped = MapGlyphCode(code, GlyphFontKind::kCoverage);
  const std::u32string text = mapped.empty() ? std::u32string(1, U' ') : mapped;
  if (!font_) {
    glyph->left = 0;
    glyph->right = size_ / 2 - 1;
    glyph->a = glyph->c = 0;
    glyph->b = static_cast<float>(size_ / 2);
    return;
  }
  const float f = static_cast<float>(1u << shift_);
  const platform::AbcWidths abc = TextAbc(*font_, text);
  // Blanks skip drawing and take their whole advance as B. An advance of 32 at shift 2 becomes 8
  // pixels, so right, which is inclusive, is 7.
  if (text == U" " || text == U"\u3000") {
    glyph->left = 0;
    glyph->right = static_cast<std::int32_t>(Snap((abc.a + abc.b + abc.c) / f)) - 1;
    glyph->a = glyph->c = 0;
    glyph->b = static_cast<float>(glyph->right + 1);
    return;
  }
  // Measured before drawing, while the face still holds the outline it just measured.
  const bool full_width_form = code >= 0xFF01 && code <= 0xFF5E;
  // Full-width forms count as wide whatever they measure; other full-width codes must be wider
  // than half the size, so at size 16 an extent of 40 at shift 2 passes as 10 > 8.
  glyph->wide = glyph->full_width != 0 &&
                (full_width_form || (font_->GetTextExtent(text) >> shift_) > size_ / 2);
  if (outline_mode_) {
    RasteriseOutline(cell, text);
  } else {
    RasteriseTextOut(cell, text);
  }
  // These starting bounds mean no ink yet: any inked column lies left of the one and right of the
  // other.
  glyph->left = cell_width_;
  glyph->right = -1;
  for (std::int32_t y = 0; y < cell_height_; ++y) {
    // Only the columns outside the bounds found so far can widen them.
    const std::uint8_t* row = cell + static_cast<std::size_t>(y) * cell_width_;
    for (std::int32_t x = 0; x < glyph->left; ++x) {
      if (row[x] != 0) glyph->left = x;
    }
    if (glyph->left == cell_width_) continue;  // an empty row, with none inked above it
    for (std::int32_t x = cell_width_ - 1; x > glyph->right; --x) {
      if (row[x] != 0) glyph->right = x;
    }
  }
  // Nothing was inked, so the bounds become those of a blank half the size wide, while A, B and C
  // still come from the font.
  if (glyph->right < 0) {
    glyph->left = 0;
    glyph->right = size_ / 2 - 1;
  }
  glyph->a = Snap(abc.a / f);
  glyph->b = Snap(abc.b / f);
  glyph->c = Snap(abc.c / f);
}

void CFontDx::RasteriseTextOut(std::uint8_t* cell, const std::u32string& text) {
  // Only the blocks that the cell reads, within the surface, are drawn.
  const platform::PixelWindow window{
      std::max(0, offset_x_ << shift_), std::max(0, offset_y_ << shift_),
      std::min(surface_width_, (offset_x_ + cell_width_) << shift_),
      std::min(surface_height_, (offset_y_ + cell_height_) << shift_)};
  const platform::BitImage image = font_->DrawText(text, window);
  // The counts are shared by all glyphs of the font and AddInkedCounts adds to them, so they must
  // start at zero.
  std::fill(counts_.begin(), counts_.end(), 0);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::int32_t surface_y = image.top + static_cast<std::int32_t>(y);
    if (surface_y < 0 || surface_y >= surface_height_) continue;
    // Each cell row collects 1 << shift_ surface rows. With shift 2 and an offset of 3, surface
    // rows 24 to 27 all land in cell row 3.
    const std::int32_t cell_y = (surface_y >> shift_) - offset_y_;
    if (cell_y < 0 || cell_y >= cell_height_) continue;
    const SupersampledRow row{image.bits.data() + static_cast<std::size_t>(y) * image.pitch,
                              image.width,
                              image.left,
                              shift_,
                              offset_x_,
                              surface_width_};
    AddInkedCounts(row, counts_.data() + static_cast<std::size_t>(cell_y) * cell_width_,
                   cell_width_);
  }
  const std::size_t cell_bytes = counts_.size();
  if (GetGlyphAlphaCurve() == AlphaCurve::kSine) {
    const std::vector<std::uint8_t>& sine = SineCoverage(shift_);
    for (std::size_t i = 0; i < cell_bytes; ++i) cell[i] = sine[counts_[i]];
  } else {
    for (std::size_t i = 0; i < cell_bytes; ++i) {
      // A full count is 1 << (2 * shift_), which maps to exactly 255; at shift 2, 8 of 16 samples
      // give 2040 >> 4 = 127.
      cell[i] = static_cast<std::uint8_t>((counts_[i] * 255u) >> (2 * shift_));
    }
  }
}

// Metrics are used here without taking off shift_, so this path relies on the shift being 0 in
// outline mode.
void CFontDx::RasteriseOutline(std::uint8_t* cell, const std::u32string& text) {
  const platform::GreyLevels levels = level_ == 0   ? platform::GreyLevels::k5
                                      : level_ == 1 ? platform::GreyLevels::k17
                                                    : platform::GreyLevels::k65;
  // Must match the chosen levels, so that the highest one gives 255: with five levels, 4 * 255 >>
  // 2.
  const std::uint32_t level_shift = level_ == 0 ? 2 : level_ == 1 ? 4 : 6;
  std::int32_t pen = 0;
  std::int32_t first_origin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const platform::GreyGlyph grey = font_->GetGreyGlyph(text[i], levels);
    if (i == 0) first_origin = grey.origin_x;
    // An image of at most one pixel each way is not drawn, but the pen still moves on below.
    if (grey.width >= 2 || grey.height >= 2) {
      // The first character starts at offset_x_ without its own origin, and later ones are placed
      // relative to it.
      const std::int32_t column = offset_x_ + (i == 0 ? 0 : pen + grey.origin_x - first_origin);
      // The baseline row less the height above it: an ascent of 14 and an origin of 12 start at
      // row 2. A glyph reaching above the cell is moved down to row 0, not cut.
      const std::int32_t row = std::max(0, font_->Ascent() - offset_y_ - grey.origin_y);
      for (std::uint32_t y = 0; y < grey.height; ++y) {
        const std::int32_t cell_y = row + static_cast<std::int32_t>(y);
        if (cell_y >= cell_height_) break;
        for (std::uint32_t x = 0; x < grey.width; ++x) {
          const std::int32_t cell_x = column + static_cast<std::int32_t>(x);
          // Skips instead of stopping, since a column left of the cell can be followed by columns
          // inside it.
          if (cell_x < 0 || cell_x >= cell_width_) continue;
          const auto value = static_cast<std::uint8_t>(
              (grey.levels[static_cast<std::size_t>(y) * grey.width + x] * 255u) >> level_shift);
          std::uint8_t& target = cell[static_cast<std::size_t>(cell_y) * cell_width_ + cell_x];
          // Keeps the darker value where characters of a run overlap, so a later one cannot erase
          // an earlier one.
          target = std::max(target, value);
        }
      }
    }
    pen += font_->GetTextExtent(std::u32string(1, text[i]));
  }
}

std::uint32_t ProbeGlyphRendering() {
  const std::u16string gothic(DefaultGothicFace());
  const auto face = ToMultiByteString(gothic.c_str(), kEncodingUnspecified);
  CFontDx font;
  if (!face || font.CreateDefault(face->c_str()) != 0) return 0;
  GlyphRecord glyph;
  font.GetGlyph(&glyph, 'a');
  for (std::int32_t y = 0; y < 2; ++y) {
    for (std::int32_t x = 2; x <= 5; ++x) {
      // A single empty pixel is enough to keep text-out mode. The default font's cell is 32 by 24,
      // so these positions lie inside it.
      if (glyph.pixels[y * font.GetGlyphPitch() + x] == 0) return 1;
    }
  }
  // The probe font keeps the mode it was made with; the change takes effect for fonts created from
  // here on.
  DisableAntiAlias();
  return 0;
}

}  // namespace kve::fonts
