/*
 * Builds the record image of one character for vertical writing. The code point is looked up in
 * three lists that decide between a quarter turn, a shift and no change. PrepareVerticalRecord
 * then prepares the glyph, turns it if its box is square, hands the shift back to the caller and
 * composes the image with its shadow. It returns false when preparation, allocation or composition
 * fails.
 */
#include "text/vertical/vertical_characters.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "text/layout/record_image.h"

namespace kve::vertical {
namespace {

constexpr std::array<std::uint16_t, 36> kRotated = {
    0x300C, 0x300D, 0x300E, 0x300F, 0x3010, 0x3011, 0x300A, 0x300B, 0x3014, 0x3015, 0xFF1C, 0xFF1E,
    0x226A, 0x226B, 0x3008, 0x3009, 0xFF08, 0xFF09, 0xFF5B, 0xFF5D, 0xFF3B, 0xFF3D, 0xFF1D, 0x2252,
    0xFF0D, 0x00F7, 0xFF0F, 0xFF5C, 0x2025, 0x2026, 0x2015, 0x2500, 0xFF5E, 0x30FC, 0xFF1A, 0xFF1B};
constexpr std::array<std::uint16_t, 4> kStops = {0xFF0C, 0xFF0E, 0x3001, 0x3002};
constexpr std::array<std::uint16_t, 18> kSmallKana = {
    0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087,
    0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7};

template <std::size_t N>
bool Holds(const std::array<std::uint16_t, N>& list, std::uint32_t code) {
  // The comparison is made in 32 bits, so a code above 0xFFFF matches no entry: 0x1300C is not
  // taken for 0x300C.
  return std::find(list.begin(), list.end(), code) != list.end();
}

// The square top-left of the source turned a quarter clockwise into the target.
void RotateClockwise(const ImageDescriptor& target, const ImageDescriptor& source,
                     std::uint32_t side) {
  for (std::uint32_t y = 0; y < side; ++y) {
    std::uint8_t* row = target.Row(y);
    for (std::uint32_t x = 0; x < side; ++x) {
      // Target (x, y) comes from source column y, row side - 1 - x. With side 24, the source's
      // top-left pixel lands at x 23, y 0, the top right. Pixels are 4 bytes.
      std::memcpy(row + 4 * x, source.Row(side - 1 - x) + 4 * y, 4);
    }
  }
}

}  // namespace

VerticalTreatment GetVerticalTreatment(std::uint32_t code) {
  if (Holds(kRotated, code)) return {true, 0};
  if (Holds(kStops, code)) return {false, 67};
  if (Holds(kSmallKana, code)) return {false, 20};
  return {};
}

// The shift is a percentage of the font size, to the right and equally far up, rounded down: size
// 24 at 67 percent gives (16, -16), at 20 percent (4, -4). The shifts are not written when
// preparation or the rotation's allocation fails.
bool PrepareVerticalRecord(layout::GlyphRecord* record, std::int32_t* shift_x,
                           std::int32_t* shift_y, layout::OwnedImage* work, std::uint32_t code,
                           GlyphFont* font, std::uint32_t colour,
                           const messages::TextShadowStyle& style, std::uint32_t type) {
  const std::int32_t size = font->GetSize();
  const layout::BoxFont box_font = layout::MakeBoxFont(*font, false, false);
  layout::PreparedCharacter character;
  if (!layout::PrepareCharacter(&character, work, code, font, colour, box_font, false)) {
    return false;
  }
  const VerticalTreatment treatment = GetVerticalTreatment(code);
  ImageDescriptor glyph = character.view;
  // Cuts the view to the character's box. The lower limit of 1 keeps a zero or negative width from
  // becoming an empty or huge unsigned one.
  glyph.width = std::min<std::uint32_t>(
      glyph.width, static_cast<std::uint32_t>(std::max(character.box.width, 1)));
  // Declared outside the block because glyph refers to its pixels until the record image is
  // composed.
  layout::OwnedImage rotated;
  const bool square =
      character.box.width == size && (!character.image_char || character.glyph.bottom + 1 == size);
  // Characters whose box is not a full square stay unturned, such as one 12 wide at size 24. The
  // height test keeps the rotation, which reads size rows, inside the source.
  if (treatment.rotate && square && glyph.height >= static_cast<std::uint32_t>(size)) {
    if (!rotated.Allocate(static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size),
                          kPixel32)) {
      return false;
    }
    RotateClockwise(rotated.descriptor(), glyph, static_cast<std::uint32_t>(size));
    glyph = rotated.descriptor();
  }
  *shift_x = size * treatment.shift_percent / 100;
  *shift_y = -*shift_x;
  // AlignColumns needs the shifted type to tell a character standing right of its column from the
  // start of a new one. Types other than a plain character, such as a reading, are kept.
  record->type = treatment.shift_percent != 0 && type == layout::kRecordCharacter
                     ? layout::kRecordShifted
                     : type;
  record->font_size = static_cast<std::uint32_t>(size);
  messages::TextShadowStyle drop = style;
  if (drop.mode != 0) drop.mode = 1;  // both shadow modes give a drop shadow here
  return layout::ComposeRecordImage(record, glyph, drop, size);
}

}  // namespace kve::vertical
