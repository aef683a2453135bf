/*
 * Draws one character into a reusable work image, then builds the pictures a record keeps of it,
 * with a shadow or outline if the style asks for one. PrepareCharacter gives a view into the work
 * image, so that view lasts only until the work image is used again. ComposeRecordImage copies the
 * glyph it is given into images the record owns, which do not depend on the work image.
 */
#include "text/layout/record_image.h"

#include <algorithm>
#include <cstring>

#include "graphics/compose.h"
#include "graphics/glyphs/glyph_drawing.h"
#include "text/layout/box_outline.h"
#include "text/messages/image_characters.h"

namespace kve::layout {
namespace {

std::uint32_t ShadowLevel(const messages::TextShadowStyle& style) {
  // The density is capped first so that the unsigned subtraction cannot wrap: 64 gives 192, and
  // 256 or more gives 0.
  return 256 - std::min<std::uint32_t>(style.density, 256);
}

// The glyph's coverage in the shadow colour.
bool MakeShadow(OwnedImage* shadow, const ImageDescriptor& glyph, std::uint32_t colour) {
  if (!shadow->Allocate(glyph.width, glyph.height, kPixel32)) return false;
  const ImageDescriptor& out = shadow->descriptor();
  for (std::uint32_t y = 0; y < glyph.height; ++y) {
    const std::uint8_t* in = glyph.Row(y);
    std::uint8_t* row = out.Row(y);
    for (std::uint32_t x = 0; x < glyph.width; ++x) {
      // The glyph's alpha goes in the top byte and the colour's own top byte is dropped: alpha
      // 0x80 with colour 0x102030 gives 0x80102030.
      const std::uint32_t pixel = std::uint32_t{in[4 * x + 3]} << 24 | (colour & 0xFFFFFF);
      std::memcpy(row + 4 * x, &pixel, 4);
    }
  }
  return true;
}

}  // namespace

ShadowExtras GetShadowExtras(const messages::TextShadowStyle& style, std::int32_t size) {
  const auto extra = [size](std::uint32_t percent) {
    // 10 percent of size 48 is 4 after rounding down. The result is at least 1, even for 0 percent
    // or a negative size, and the product is taken in 64 bits so that it cannot overflow.
    return std::max<std::int32_t>(
        1, static_cast<std::int32_t>(std::int64_t{percent} * std::max(size, 0) / 100));
  };
  return ShadowExtras{extra(style.x), extra(style.y)};
}

bool PrepareCharacter(PreparedCharacter* out, OwnedImage* work, std::uint32_t code, GlyphFont* font,
                      std::uint32_t colour, const BoxFont& box_font, bool glyph_fit) {
  out->image_char = messages::GetGlyphOrImageBox(&out->glyph, code, font);
  // The right and bottom edges are inclusive, so a right edge of 19 means 20 columns, and -1 means
  // none.
  const auto box_width = static_cast<std::uint32_t>(std::max(out->glyph.right + 1, 0));
  const auto box_height = static_cast<std::uint32_t>(std::max(out->glyph.bottom + 1, 0));
  const std::uint32_t width =
      out->image_char ? box_width : static_cast<std::uint32_t>(std::max(font->GetCellWidth(), 1));
  const std::uint32_t height =
      out->image_char ? box_height : static_cast<std::uint32_t>(std::max(font->GetCellHeight(), 1));
  // Only an image character can fail here, since font cells count as at least 1 by 1.
  if (width == 0 || height == 0) return false;
  // The work image only grows, each side on its own: 40 by 20 with a need of 30 by 30 becomes 40
  // by 30.
  if (work->empty() || work->width() < width || work->height() < height) {
    if (!work->Allocate(std::max(width, work->width()), std::max(height, work->height()),
                        kPixel32)) {
      return false;
    }
  }
  // The view borrows the work image's pixels and narrows only its own width and height.
  out->view = work->descriptor();
  out->view.width = width;
  out->view.height = height;
  // A reused work image still holds the previous character's ink.
  ClearRect(out->view, nullptr);
  messages::DrawGlyphOrImage(out->view, &out->glyph, code, font, colour);
  out->box = MeasureCharacterBox(out->glyph, out->image_char, box_font, glyph_fit);
  if (out->box.cropped) {
    CropGlyphColumns(&out->view, out->glyph);
  } else if (!out->image_char) {
    // The cell is two full advances wide; the image keeps the box and any ink past it.
    const std::int32_t used = std::max({out->box.width, out->box.ink_right, 1});
    out->view.width = std::min(out->view.width, static_cast<std::uint32_t>(used));
  }
  return true;
}

bool ComposeRecordImage(GlyphRecord* record, const ImageDescriptor& glyph,
                        const messages::TextShadowStyle& style, std::int32_t size) {
  // Both images are dropped first, so a record composed again in another mode keeps no old plain
  // image.
  record->image.Free();
  record->plain_image.Free();
  if (glyph.width == 0 || glyph.height == 0) return true;  // nothing inked, nothing to show
  const ShadowExtras extras = GetShadowExtras(style, size);
  const auto ox = static_cast<std::uint32_t>(extras.x);
  const auto oy = static_cast<std::uint32_t>(extras.y);
  switch (style.mode) {
    // A 20 by 20 glyph with extras 2 and 3 gives a 22 by 23 image: the shadow is laid first at (2,
    // 3), then the glyph over it at (0, 0).
    case 1: {
      OwnedImage shadow;
      if (!record->image.Allocate(glyph.width + ox, glyph.height + oy, kPixel32) ||
          !MakeShadow(&shadow, glyph, style.colour)) {
        return false;
      }
      ComposeAt(record->image.descriptor(), extras.x, extras.y, shadow.descriptor(),
                kComposeTransparent, ShadowLevel(style));
      ComposeAt(record->image.descriptor(), 0, 0, glyph, kComposeDraw, 0);
      return true;
    }
    // The outline needs room on all sides, so the same glyph gives 24 by 26 and sits at (2, 3).
    // The outline is drawn in an image of its own so that the shadow level applies to it and not
    // to the glyph.
    case 2: {
      OwnedImage outline;
      if (!record->image.Allocate(glyph.width + 2 * ox, glyph.height + 2 * oy, kPixel32) ||
          !outline.Allocate(glyph.width + 2 * ox, glyph.height + 2 * oy, kPixel32) ||
          !record->plain_image.Allocate(glyph.width, glyph.height, kPixel32)) {
        return false;
      }
      DrawBoxOutline(outline.descriptor(), glyph, extras.x, extras.y, style.colour);
      ComposeAt(record->image.descriptor(), 0, 0, outline.descriptor(), kComposeTransparent,
                ShadowLevel(style));
      ComposeAt(record->image.descriptor(), extras.x, extras.y, glyph, kComposeDraw, 0);
      // The glyph without its outline is kept as a second image.
      CopyRows(record->plain_image.descriptor(), glyph);
      return true;
    }
    // Any other mode keeps the bare glyph and leaves plain_image empty.
    default:
      if (!record->image.Allocate(glyph.width, glyph.height, kPixel32)) return false;
      CopyRows(record->image.descriptor(), glyph);
      return true;
  }
}

}  // namespace kve::layout
