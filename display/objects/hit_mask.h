// HitMask: the 1-bit mask that decides which points of a display object a hit test finds. It is
// built from a picture (a point is solid where the picture has content: a non-zero 16-bit value,
// colour in a 24-bit pixel, alpha in a 32-bit one, a non-zero mask byte) or left out, in which
// case the object's whole rectangle is solid; hit testing can also be switched off altogether.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/image_descriptor.h"

namespace kve {

class HitMask {
 public:
  // Frees the old mask; with an image, builds a mask of the image's size from its pixels
  // (formats 4 to 7 give a mask without solid points). Hit testing is enabled afterwards.
  void Set(const ImageDescriptor* image);
  // Frees the mask and switches hit testing off: nothing is ever hit.
  void Disable();

  bool IsEnabled() const { return enabled_ != 0; }
  bool HasMask() const { return has_mask_; }
  // Whether the point (at or right of and below the origin) is solid: always without a mask,
  // never outside the mask's size.
  bool IsSolid(std::uint32_t x, std::uint32_t y) const;
  // The mask's size; 0 x 0 without a mask.
  std::uint32_t GetWidth() const { return width_; }
  std::uint32_t GetHeight() const { return height_; }

 private:
  std::uint32_t enabled_ = 1;
  bool has_mask_ = false;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t row_bytes_ = 0;
  std::vector<std::uint8_t> bits_;
};

}  // namespace kve
