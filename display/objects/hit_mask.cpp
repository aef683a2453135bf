/*
 * Turns a picture into one bit per pixel and answers whether a point is solid from those bits. Set
 * starts from an empty, enabled state each time, and Disable builds on it before switching off.
 * IsSolid does not look at the enabled flag, so callers have to ask IsEnabled themselves.
 */
#include "display/objects/hit_mask.h"

#include <cstring>

namespace kve {
namespace {

bool HasContent(const std::uint8_t* pixel, std::uint32_t format) {
  switch (format) {
    case kPixel555: {
      std::uint16_t v;
      std::memcpy(&v, pixel, 2);
      return v != 0;
    }
    case kPixel24: {
      std::uint32_t v;
      std::memcpy(&v, pixel, 4);
      return (v & 0xFFFFFF) != 0;
    }
    case kPixel32:
      return pixel[3] != 0;
    case kPixel8:
      return pixel[0] != 0;
    default:
      return false;
  }
}

}  // namespace

void HitMask::Set(const ImageDescriptor* image) {
  bits_.clear();
  has_mask_ = false;
  width_ = height_ = row_bytes_ = 0;
  enabled_ = 1;
  if (image == nullptr) return;
  // Set even for an image without pixels, which therefore gives a mask with no solid point rather
  // than a solid rectangle.
  has_mask_ = true;
  width_ = image->width;
  height_ = image->height;
  // Rows are padded to whole bytes: width 10 takes 2 bytes, and x = 10 would need a third bit in
  // the second.
  row_bytes_ = (width_ + 7) >> 3;
  bits_.assign(static_cast<std::size_t>(row_bytes_) * height_, 0);
  if (image->pixels == nullptr || bits_.empty()) return;
  const std::uint32_t bytes = image->bytes_per_pixel;
  for (std::uint32_t y = 0; y < height_; ++y) {
    const std::uint8_t* row = image->Row(y);
    std::uint8_t* out = &bits_[static_cast<std::size_t>(y) * row_bytes_];
    for (std::uint32_t x = 0; x < width_; ++x) {
      if (HasContent(row + static_cast<std::size_t>(x) * bytes, image->format))
        out[x >> 3] |= static_cast<std::uint8_t>(1u << (x & 7));
    }
  }
}

void HitMask::Disable() {
  Set(nullptr);
  enabled_ = 0;
}

bool HitMask::IsSolid(std::uint32_t x, std::uint32_t y) const {
  if (!has_mask_) return true;
  if (x >= width_ || y >= height_) return false;
  return (bits_[static_cast<std::size_t>(y) * row_bytes_ + (x >> 3)] >> (x & 7)) & 1;
}

}  // namespace kve
