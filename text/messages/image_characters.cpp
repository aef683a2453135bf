/*
 * Keeps a table of images that stand in for characters of a private code range, and measures and
 * draws them in place of font glyphs. The setters cut rectangles out of bitmaps into images owned
 * by the table, so later drawing does not go back to the bitmap. Measuring and drawing look the
 * code up first and fall back to the font when no image is registered. A message switch decides
 * whether an image keeps its own size or is scaled to the font's, and both paths read it so that
 * box and picture agree.
 */
#include "text/messages/image_characters.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "graphics/compose.h"
#include "graphics/geometry/affine_blit.h"
#include "graphics/glyphs/glyph_drawing.h"
#include "graphics/graphic_mngr.h"
#include "graphics/kernels/shrink_kernels.h"
#include "text/layout/box_outline.h"
#include "text/layout/owned_image.h"
#include "text/messages/message_settings.h"

namespace kve::messages {
namespace {

constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kBitmapMissing = 0x80000002;
constexpr std::uint32_t kFirstImageCode = 0xF001;
constexpr std::uint32_t kLastImageCode = 0xF7FF;
constexpr std::uint32_t kUtf16Flag = 0x80000000;

// Keyed by the UTF-16 code with bit 31 set.
std::map<std::uint32_t, layout::OwnedImage> images;

bool IsImageCode(std::uint32_t unit) { return unit >= kFirstImageCode && unit <= kLastImageCode; }

// Null when there is no graphics manager as well as when the manager has no descriptor for the
// number; callers report both as a missing bitmap.
const ImageDescriptor* BitmapOf(std::uint32_t number) {
  DCGraphicMngr* manager = GetGraphicMngr();
  return manager != nullptr ? manager->GetDescriptorPtr(static_cast<std::int32_t>(number))
                            : nullptr;
}

// A new image of the rectangle of the bitmap, in its format; the part outside the bitmap clear.
bool CutImage(layout::OwnedImage* image, const ImageDescriptor& bitmap, std::int32_t x,
              std::int32_t y, std::int32_t width, std::int32_t height) {
  if (!image->Allocate(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                       bitmap.format)) {
    return false;
  }
  // Clips in 64 bits so that x + width cannot overflow. With x = -4, width 24 and a bitmap 100
  // wide, left is 0 and right is 20, and the pixels land in columns 4 to 23 of the new image.
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + width, bitmap.width);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + height, bitmap.height);
  // A rectangle wholly outside the bitmap still succeeds and gives a clear image of the requested
  // size.
  if (left >= right || top >= bottom) return true;
  // Clipping changes the descriptor, so it works on a copy; the rectangle's edges are inclusive,
  // hence the - 1 on right and bottom.
  ImageDescriptor source = bitmap;
  ClipDescriptorToRect(
      &source,
      PixelRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                static_cast<std::int32_t>(right - 1), static_cast<std::int32_t>(bottom - 1)});
  ImageDescriptor destination = image->descriptor();
  ClipDescriptorToRect(&destination, PixelRect{static_cast<std::int32_t>(left - x),
                                               static_cast<std::int32_t>(top - y),
                                               static_cast<std::int32_t>(right - x - 1),
                                               static_cast<std::int32_t>(bottom - y - 1)});
  CopyRows(destination, source);
  return true;
}

// An 8-bit image as coverage in the colour, in the target's format (as a glyph is drawn).
void DrawCoverage(const ImageDescriptor& target, const ImageDescriptor& mask,
                  std::uint32_t colour) {
  const std::uint32_t width = std::min(target.width, mask.width);
  const std::uint32_t height = std::min(target.height, mask.height);
  const std::uint32_t channels[3] = {colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF};
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = mask.Row(y);
    std::uint8_t* out = target.Row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t v = in[x];
      // A 32-bit target takes the coverage as alpha beside the unchanged colour. A 24-bit one has
      // its channels multiplied by it: coverage 128 on channel 255 gives 127. It also steps four
      // bytes per pixel, and the fourth is set to 0.
      if (target.format == kPixel32) {
        const std::uint32_t pixel = v << 24 | (colour & 0xFFFFFF);
        std::memcpy(out + 4 * x, &pixel, 4);
      } else if (target.format == kPixel24) {
        for (int c = 0; c < 3; ++c)
          out[4 * x + c] = static_cast<std::uint8_t>(v * channels[c] >> 8);
        out[4 * x + 3] = 0;
      }
    }
  }
}

// The image at the target's top-left as it is.
void DrawImageAsIs(const ImageDescriptor& target, const ImageDescriptor& image,
                   std::uint32_t colour) {
  // An 8-bit image holds no colour of its own, so on a deeper target it is tinted like a glyph;
  // other combinations go through the general conversion.
  if (image.format == kPixel8 && target.format != kPixel8) {
    DrawCoverage(target, image, colour);
  } else {
    CopyConvertPixels(target, image, colour);
  }
}

// The size an image character takes when image characters are scaled to the character box.
struct ScaledSize {
  std::uint32_t width;  // of the drawn image
  std::uint32_t box_width;
  std::uint32_t height;
};

// The drawn width rounds down and the box width rounds to nearest: size 25 at rate 50 draws 12
// pixels in a box of 13. Negative sizes and rates count as 0.
ScaledSize ScaledSizeFor(const GlyphFont& font) {
  const std::int64_t size = std::max(font.GetSize(), 0);
  const std::int64_t rate = std::max(font.GetWidthRate(), 0);
  return ScaledSize{static_cast<std::uint32_t>(size * rate / 100),
                    static_cast<std::uint32_t>((size * rate + 50) / 100),
                    static_cast<std::uint32_t>(size)};
}

bool ScaleImageChars() { return GetMessageFunction(kSwitchScaleImageChars) != 0; }

// The image stretched into the target's top-left (width x height), through 32-bit pixels.
void DrawScaledImage(const ImageDescriptor& target, const ImageDescriptor& image,
                     std::uint32_t width, std::uint32_t height, std::uint32_t colour) {
  if (width == 0 || height == 0) return;
  layout::OwnedImage source;
  if (!source.Allocate(image.width, image.height, kPixel32)) return;
  DrawImageAsIs(source.descriptor(), image, colour);
  // One halving first when the image shrinks to less than half in either direction.
  layout::OwnedImage half;
  // An image 100 wide drawn at 40 is halved to 50 first, since 80 is less than 100. Odd sides
  // round up, and an image with a side of 1 is not halved.
  if ((2 * width < image.width || 2 * height < image.height) && image.width >= 2 &&
      image.height >= 2 && half.Allocate((image.width + 1) / 2, (image.height + 1) / 2, kPixel32)) {
    HalveImage(half.descriptor(), source.descriptor());
  }
  const ImageDescriptor& from = half.empty() ? source.descriptor() : half.descriptor();
  // Scales are 16.16 fixed point, taken from the image actually used: 30 pixels from 20 give
  // 98304, which is 1.5. The shift is done in 64 bits so that large widths do not overflow.
  const auto scale_x = static_cast<std::uint32_t>((std::uint64_t{width} << 16) / from.width);
  const auto scale_y = static_cast<std::uint32_t>((std::uint64_t{height} << 16) / from.height);
  layout::OwnedImage scaled;
  if (!scaled.Allocate(width, height, kPixel32)) return;
  AffineBlit(scaled.descriptor(), 0, 0, from, 0, 0, 0, scale_x, scale_y, 0, true, false);
  CopyConvertPixels(target, scaled.descriptor(), colour);
}

// Right and bottom are inclusive: a width of 24 gives right 23, and a width of 0 gives -1.
void SetImageBox(GlyphRecord* box, std::uint32_t code, std::uint32_t width, std::uint32_t height) {
  *box = GlyphRecord{};
  box->code = code;
  box->full_width = 1;
  box->right = static_cast<std::int32_t>(width) - 1;
  box->bottom = static_cast<std::int32_t>(height) - 1;
  box->b = static_cast<float>(width);
  box->wide = 1;
}

}  // namespace

std::uint32_t SetMessageImageChar(std::uint32_t code, std::uint32_t bitmap, std::int32_t x,
                                  std::int32_t y, std::int32_t width, std::int32_t height) {
  // Codes 0xFF01 to 0xFFFF fold onto the image range by their low byte, so 0xFF21 becomes 0xF021;
  // other codes just lose bit 31.
  const std::uint32_t unit =
      code >= 0xFF01 && code <= 0xFFFF ? 0xF000 | (code & 0xFF) : code & ~kUtf16Flag;
  if (!IsImageCode(unit)) return 0x80000006;
  const std::uint32_t key = unit | kUtf16Flag;
  // This bitmap number removes the image. It is tested before the lookup because no bitmap is
  // needed, and removing an unregistered code also succeeds.
  if (bitmap == 0xFFFFFFFF) {
    images.erase(key);
    return kOk;
  }
  const ImageDescriptor* source = BitmapOf(bitmap);
  if (source == nullptr) return kBitmapMissing;
  // The cut goes into a local image and is moved into the table after it succeeds, so a failure
  // leaves the code's earlier image in place.
  layout::OwnedImage image;
  if (width <= 0 || height <= 0 || !CutImage(&image, *source, x, y, width, height)) {
    return 0x80000007;
  }
  images[key] = std::move(image);
  return kOk;
}

// Splits the bitmap into count equal columns for consecutive codes from 0xF001. Codes beyond count
// keep their images; a count of 0 empties the table.
std::uint32_t SetMessageImageChars(std::uint32_t count, std::uint32_t bitmap) {
  if (count > 255) return 0x80000001;
  if (count == 0) {
    images.clear();
    return kOk;
  }
  const ImageDescriptor* source = BitmapOf(bitmap);
  if (source == nullptr) return kBitmapMissing;
  // The columns must divide the width exactly: 96 pixels for 4 characters give columns of 24, and
  // code 0xF003 starts at x = 48.
  if (source->width % count != 0) return 0x80000003;
  const auto column = static_cast<std::int32_t>(source->width / count);
  for (std::uint32_t i = 0; i < count; ++i) {
    layout::OwnedImage image;
    if (CutImage(&image, *source, static_cast<std::int32_t>(i) * column, 0, column,
                 static_cast<std::int32_t>(source->height))) {
      images[(kFirstImageCode + i) | kUtf16Flag] = std::move(image);
    }
  }
  return kOk;
}

void ClearMessageImageChars() { images.clear(); }

// Accepts the code with or without bit 31 but does not fold 0xFF01 to 0xFFFF as the setter does.
// The pointer leads into the table, so it must not be kept across a call that replaces or removes
// this code's image.
const ImageDescriptor* FindImageChar(std::uint32_t code) {
  const std::uint32_t unit = code & ~kUtf16Flag;
  if (!IsImageCode(unit)) return nullptr;
  const auto it = images.find(unit | kUtf16Flag);
  return it != images.end() ? &it->second.descriptor() : nullptr;
}

// The registered image's own width, even when the scaling switch is on; 0 means no image.
std::uint32_t GetImageCharWidth(std::uint32_t code) {
  const ImageDescriptor* image = FindImageChar(code);
  return image != nullptr ? image->width : 0;
}

std::uint32_t GetImageCharHeight(std::uint32_t code) {
  const ImageDescriptor* image = FindImageChar(code);
  return image != nullptr ? image->height : 0;
}

// A registered image wins over the font's glyph. The result tells the caller which of the two
// filled the box, and the font is still needed for the size when images are scaled.
bool GetGlyphOrImageBox(GlyphRecord* box, std::uint32_t code, GlyphFont* font) {
  const ImageDescriptor* image = FindImageChar(code);
  if (image == nullptr) {
    font->GetGlyph(box, code);
    return false;
  }
  if (ScaleImageChars()) {
    const ScaledSize scaled = ScaledSizeFor(*font);
    SetImageBox(box, code, scaled.box_width, scaled.height);
  } else {
    SetImageBox(box, code, image->width, image->height);
  }
  return true;
}

bool DrawGlyphOrImage(const ImageDescriptor& target, GlyphRecord* box, std::uint32_t code,
                      GlyphFont* font, std::uint32_t colour) {
  const ImageDescriptor* image = FindImageChar(code);
  if (image == nullptr) {
    DrawGlyph(target, box, code, font, colour);
    return false;
  }
  // Fills the box by the same rule as measuring, so layout and drawing agree on it even where the
  // scaled picture is a pixel narrower than its box.
  GetGlyphOrImageBox(box, code, font);
  if (ScaleImageChars()) {
    const ScaledSize scaled = ScaledSizeFor(*font);
    DrawScaledImage(target, *image, scaled.width, scaled.height, colour);
  } else {
    DrawImageAsIs(target, *image, colour);
  }
  return true;
}

void DrawOutlinedGlyphOrImage(const ImageDescriptor& target, std::uint32_t code, GlyphFont* font,
                              std::int32_t radius_x, std::int32_t radius_y, std::uint32_t colour) {
  if (FindImageChar(code) == nullptr) {
    DrawOutlinedGlyph(target, code, font, radius_x, radius_y, colour);
    return;
  }
  // An image has no font outline, so it is drawn into a temporary 32-bit image of its box size and
  // the outline is made from those pixels. The + 1 turns inclusive edges back into sizes; if the
  // allocation fails, nothing is drawn.
  GlyphRecord box;
  GetGlyphOrImageBox(&box, code, font);
  layout::OwnedImage drawn;
  if (!drawn.Allocate(static_cast<std::uint32_t>(box.right + 1),
                      static_cast<std::uint32_t>(box.bottom + 1), kPixel32)) {
    return;
  }
  DrawGlyphOrImage(drawn.descriptor(), &box, code, font, colour);
  layout::DrawBoxOutline(target, drawn.descriptor(), radius_x, radius_y, colour);
}

}  // namespace kve::messages
