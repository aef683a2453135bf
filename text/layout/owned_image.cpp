/*
 * Replaces the pixels of an image; the old ones go first, so a failed allocation leaves none.
 */
#include "text/layout/owned_image.h"

namespace kve::layout {

bool OwnedImage::Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t format) {
  FreeImage(&image_);
  if (AllocImage(&image_, width, height, format) == 0) {
    image_ = {};
    return false;
  }
  ClearRect(image_, nullptr);
  return true;
}

}  // namespace kve::layout
